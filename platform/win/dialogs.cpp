#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <system_error>

#include "platform/rtl/rtl.hpp"
#include "platform/win/state.hpp"
#include "platform/win/win.hpp"

namespace win {
namespace {

using detail::live;

// Dialog units as pixels, each value converted on its own and rounded down.
RECT dlu_rect(base_units units, int x, int y, int cx, int cy) {
    const auto across = [&](int v) { return v * units.x / 4; };
    const auto down = [&](int v) { return v * units.y / 8; };
    return {across(x), down(y), across(x) + across(cx), down(y) + down(cy)};
}

// What a window manager's title bar takes beside the caption: the window's icon and its buttons.
constexpr int title_bar_room = 120;

// The least base unit across that makes `cx` dialog units at least `pixels` wide.
int units_across(int pixels, int cx) {
    return (4 * pixels + cx - 1) / cx;
}

// The base units of the font `dialog` is drawn in, widened where a static text of its template
// would not fit its rectangle in that font, or its caption would not fit its title bar: the
// templates were laid out for a font whose texts are narrower for their average character
// width than most.
base_units units_of(const window_record& dialog, const dialog_template& t) {
    driver* d = detail::sys().screen;
    if (!d) return {};
    base_units units = d->dialog_base_units(dialog);
    for (const dialog_item_template& item : t.items)
        if (item.class_name == "STATIC" && item.cx > 0)
            units.x =
                std::max(units.x, units_across(d->static_text_width(dialog, item.text), item.cx));
    const int caption =
        (t.style & WS_CAPTION) == WS_CAPTION ? d->caption_width(dialog, t.caption) : 0;
    if (caption > 0 && t.cx > 0)
        units.x = std::max(units.x, units_across(caption + title_bar_room, t.cx));
    return units;
}

// A "BorBtn" of a template keeps the template's size (the dialog is laid out around it); only
// the run-time ones made with CreateWindow take their picture's size.
void add_control(HWND dialog, HINSTANCE instance, base_units units,
                 const dialog_item_template& item) {
    window_record control{.parent = dialog,
                          .instance = instance,
                          .class_name = std::string(item.class_name),
                          .text = std::string(item.text),
                          .style = item.style,
                          .id = item.id,
                          .rect = dlu_rect(units, item.x, item.y, item.cx, item.cy),
                          .visible = (item.style & WS_VISIBLE) != 0};
    if (control.class_name == "BorBtn" && FindBitmap(instance, 1000 + item.id))
        control.bitmap_id = 1000 + item.id;
    detail::add_window(std::move(control));
}

} // namespace

HWND CreateDialog(HINSTANCE instance, int template_id, HWND owner, DialogProc proc) {
    const dialog_template* t = FindDialogTemplate(instance, template_id);
    if (!t || (owner && !live(owner))) return HWND{};
    window_record record{.instance = instance,
                         .class_name =
                             t->class_name.empty() ? "#32770" : std::string(t->class_name),
                         .text = std::string(t->caption),
                         .style = t->style,
                         .id = template_id,
                         .rect_is_client = true,
                         .proc = proc,
                         .font_name = std::string(t->font_name),
                         .font_points = t->font_points};
    const base_units units = units_of(record, *t);
    record.rect = dlu_rect(units, t->x, t->y, t->cx, t->cy);
    HWND dialog = detail::add_window(std::move(record));
    for (const dialog_item_template& item : t->items) add_control(dialog, instance, units, item);
    if (proc) proc(dialog, WM_INITDIALOG, 0, 0);
    if (t->style & WS_VISIBLE) ShowWindow(dialog, SW_SHOW);
    return dialog;
}

// A box whose owner is gone still appears, without an owner.
int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT style) {
    if (!live(owner)) owner = HWND{};
    if (driver* d = detail::sys().screen) return d->message_box(owner, text, caption, style);
    return (style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
}

BOOL DlgDirList(HWND dialog, std::string_view path_spec, int list_id, int static_id, UINT) {
    HWND list = GetDlgItem(dialog, list_id);
    if (!live(list) || live(list)->class_name != "LISTBOX") return FALSE;
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    rtl::ffblk found;
    for (int done = rtl::findfirst(path_spec, &found, rtl::FA_NORMAL); done == 0;
         done = rtl::findnext(&found))
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(found.ff_name.c_str()));
    if (static_id != 0) {
        std::error_code error;
        SetDlgItemText(dialog, static_id, std::filesystem::current_path(error).string());
    }
    return TRUE;
}

BOOL DlgDirSelect(HWND dialog, std::string& selection, int list_id) {
    selection.clear();
    HWND list = GetDlgItem(dialog, list_id);
    LRESULT index = SendMessage(list, LB_GETCURSEL, 0, 0);
    LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (index == LB_ERR || length == LB_ERR) return FALSE;
    std::string entry(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index),
                reinterpret_cast<LPARAM>(entry.data()));
    entry.resize(static_cast<std::size_t>(length));
    selection = std::move(entry);
    return FALSE;
}

} // namespace win
