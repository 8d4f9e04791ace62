/*
 * Keeps a table of window records by handle and answers the window calls from it, so the records,
 * not the screen, are the state the program sees. A call that changes a window finds its record
 * with `live`, updates it and then passes the change to the driver through `notify`. The `user_`
 * functions bring changes the other way and send no notice. A second table maps a parent and
 * control id to a handle; `add_window` and `forget_window` keep it in step with the records.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>

#include "platform/win/state.hpp"
#include "platform/win/win.hpp"

namespace win {
namespace detail {
namespace {

system_state the_system;

// Records carry these exact spellings, so later code can compare `class_name` with plain ==.
constexpr std::array<std::string_view, 6> control_classes = {"BUTTON",  "STATIC", "EDIT",
                                                             "LISTBOX", "BorBtn", "BorStatic"};

bool same_name(std::string_view a, std::string_view b) {
    // The parameters are unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 127 can be.
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Window classes are matched ignoring case; the record keeps the spelling of the table.
const std::string_view* control_class(std::string_view name) {
    auto it = std::ranges::find_if(control_classes,
                                   [&](std::string_view known) { return same_name(known, name); });
    return it == control_classes.end() ? nullptr : &*it;
}

// Children of `hwnd`, deepest first, so they can be removed before their parents.
void collect_descendants(HWND hwnd, std::vector<HWND>& out) {
    for (auto& [value, record] : the_system.windows)
        if (record.parent == hwnd) collect_descendants(record.hwnd, out);
    // The window itself comes last, after everything below it, so the list is never empty.
    out.push_back(hwnd);
}

// Removes the record, and hands its control id to a later sibling that shares it, if any.
void forget_window(HWND hwnd) {
    // The record is moved out first because its parent and id are still needed once the table
    // entry is gone.
    const window_record record = std::move(the_system.windows.at(hwnd.value));
    the_system.windows.erase(hwnd.value);
    const auto key = std::pair{record.parent.value, record.id};
    auto entry = the_system.controls.find(key);
    // When siblings share an id, the entry may belong to another of them and must then stay.
    if (entry == the_system.controls.end() || entry->second != hwnd.value) return;
    the_system.controls.erase(entry);
    for (auto& [value, other] : the_system.windows)
        if (other.parent == record.parent && other.id == record.id) {
            // With handles 8 and 9 both using id 5 and the entry naming 8, destroying 8 makes id 5
            // find 9.
            the_system.controls.emplace(key, value);
            return;
        }
}

// A dialog laid out from its template grows to hold a control made in it later that reaches
// past its client area: such controls are placed in pixels, the dialog in dialog units.
void grow_to_hold(window_record& dialog, const RECT& child) {
    RECT& r = dialog.rect;
    // The child's rectangle counts from the dialog's corner, so a dialog spanning 100 to 300 with
    // a child ending at 250 grows to 350. The left and top edges stay put.
    const RECT grown{r.left, r.top, std::max(r.right, r.left + child.right),
                     std::max(r.bottom, r.top + child.bottom)};
    if (grown == r) return;
    r = grown;
    notify(&driver::moved, dialog);
}

} // namespace

system_state& sys() {
    return the_system;
}

std::uint32_t next_handle() {
    return ++the_system.last_handle;
}

// Returns null for a handle with no record. The pointer leads into the table and is dead once
// `forget_window` erases the record.
window_record* live(HWND hwnd) {
    auto it = the_system.windows.find(hwnd.value);
    return it == the_system.windows.end() ? nullptr : &it->second;
}

bool is_push_button(const window_record& record) {
    if (record.class_name == "BorBtn") return true;
    // The low four bits of a button's style hold its kind; the other bits are flags and must be
    // masked off before comparing.
    DWORD kind = record.style & 0x0F;
    return record.class_name == "BUTTON" && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON);
}

bool is_button(const window_record& record) {
    return is_push_button(record) ||
           (record.class_name == "BUTTON" && (record.style & 0x0F) == BS_AUTORADIOBUTTON);
}

// A window counts as within itself. The walk ends at the first parent handle without a record, so
// a dead `hwnd` gives false.
bool is_within(HWND hwnd, HWND ancestor) {
    for (const window_record* r = live(hwnd); r; r = live(r->parent))
        if (r->hwnd == ancestor) return true;
    return false;
}

// Lets the driver act on the record before its text or rectangle is read; callers use it in place
// of the bare record.
window_record& refreshed(window_record& record) {
    notify(&driver::refresh, record);
    return record;
}

HWND add_window(window_record record) {
    record.hwnd = HWND{next_handle()};
    auto [it, inserted] = the_system.windows.emplace(record.hwnd.value, std::move(record));
    // emplace leaves an existing entry alone, so the first control with an id keeps it while it
    // lives. Both tables are filled before the driver hears of the window.
    if (it->second.parent)
        the_system.controls.emplace(std::pair{it->second.parent.value, it->second.id},
                                    it->second.hwnd.value);
    notify(&driver::created, it->second);
    return it->second.hwnd;
}

} // namespace detail

using namespace detail;

void install_driver(driver* d) {
    sys().screen = d;
}

void reset() {
    system_state& s = sys();
    // Handles go on counting from the old value, so one kept from before the reset cannot name a
    // new window. The driver stays installed and gets no notices for the dropped windows.
    s = system_state{.screen = s.screen, .last_handle = s.last_handle};
}

const window_record* find_record(HWND hwnd) {
    return live(hwnd);
}

std::vector<HWND> all_windows() {
    std::vector<HWND> out;
    for (auto& [value, record] : sys().windows) out.push_back(record.hwnd);
    return out;
}

void user_set_text(HWND edit, std::string text) {
    if (window_record* r = live(edit)) r->text = std::move(text);
}

void user_select(HWND list, int index) {
    // An index outside the list is stored as -1: with three items, 2 is kept and 3 becomes -1.
    if (window_record* r = live(list))
        r->selection = index >= 0 && index < static_cast<int>(r->items.size()) ? index : -1;
}

void user_moved(HWND window, RECT rect) {
    if (window_record* r = live(window)) {
        r->rect = rect;
        // The rectangle given here is the frame's, so a template's client rectangle no longer
        // applies.
        r->rect_is_client = false;
    }
}

HWND CreateWindow(std::string_view class_name, std::string_view text, DWORD style, int x, int y,
                  int width, int height, HWND parent, int id, HINSTANCE instance) {
    const std::string_view* known = control_class(class_name);
    // An unknown class or a dead parent fails before anything is recorded or the driver is told.
    if (!known || (parent && !live(parent))) return HWND{};
    window_record record{.parent = parent,
                         .instance = instance,
                         .class_name = std::string(*known),
                         .text = std::string(text),
                         .style = style,
                         .id = id,
                         .rect = {x, y, x + width, y + height},
                         .visible = (style & WS_VISIBLE) != 0};
    if (record.class_name == "BorBtn") {
        // The picture's size replaces the width and height passed in. A button with id 1 looks for
        // bitmap 1001.
        if (const bitmap_resource* picture = FindBitmap(instance, 1000 + id)) {
            bitmap_size size = BitmapSize(*picture);
            record.bitmap_id = picture->id;
            record.rect = {x, y, x + size.width, y + size.height};
        }
    }
    // This follows the bitmap lookup because the dialog must hold the final size, and it precedes
    // `add_window` so the dialog has grown when the driver hears of the control.
    if (window_record* dialog = live(parent); dialog && dialog->rect_is_client)
        grow_to_hold(*dialog, record.rect);
    return add_window(std::move(record));
}

BOOL DestroyWindow(HWND hwnd) {
    if (!live(hwnd)) return FALSE;
    std::vector<HWND> doomed;
    // The handles are gathered first because erasing records while walking the table would upset
    // the walk.
    collect_descendants(hwnd, doomed);
    for (HWND h : doomed) {
        // The notice goes out while the record still exists, so the driver can still look the
        // window up.
        notify(&driver::destroyed, h);
        forget_window(h);
    }
    return TRUE;
}

BOOL ShowWindow(HWND hwnd, int command) {
    window_record* r = live(hwnd);
    if (!r) return FALSE;
    bool was_visible = r->visible;
    r->visible = command != SW_HIDE;
    if (r->visible != was_visible) notify(&driver::shown, *r);
    // The result is the earlier visibility, not success, so FALSE may mean hidden before or no
    // such window.
    return was_visible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    const window_record* r = live(hwnd);
    if (!r) return FALSE;
    // A window shows only if all its ancestors do: a visible control in a hidden dialog gives
    // FALSE.
    for (; r; r = live(r->parent))
        if (!r->visible) return FALSE;
    return TRUE;
}

BOOL HighlightWindow(HWND hwnd, BOOL mark) {
    window_record* r = live(hwnd);
    if (!r) return FALSE;
    if (r->marked != (mark != FALSE)) {
        r->marked = mark != FALSE;
        notify(&driver::mark_changed, *r);
    }
    return TRUE;
}

BOOL SetSpaceAbove(HWND hwnd, int pixels) {
    window_record* r = live(hwnd);
    // Only top-level windows can have this space; a control is refused.
    if (!r || r->parent) return FALSE;
    if (r->space_above == pixels) return TRUE;
    r->space_above = pixels;
    notify(&driver::moved, *r);
    // Its controls stand where they stood in the window's client area, which has grown above.
    for (HWND child : all_windows())
        if (window_record* c = live(child); c && c->parent == hwnd) notify(&driver::moved, *c);
    return TRUE;
}

BOOL SetAccessibleName(HWND hwnd, std::string_view name) {
    window_record* r = live(hwnd);
    if (!r) return FALSE;
    if (r->name != name) {
        r->name = std::string(name);
        notify(&driver::name_changed, *r);
    }
    return TRUE;
}

BOOL SetAccessibleDescription(HWND hwnd, std::string_view description) {
    window_record* r = live(hwnd);
    if (!r) return FALSE;
    if (r->description != description) {
        r->description = std::string(description);
        // Descriptions and groups share the notice used for names, so the driver has to look at
        // all three when it arrives.
        notify(&driver::name_changed, *r);
    }
    return TRUE;
}

BOOL SetAccessibleGroup(HWND hwnd, std::string_view group) {
    window_record* r = live(hwnd);
    if (!r || !r->parent) return FALSE;
    if (r->group != group) {
        r->group = std::string(group);
        notify(&driver::name_changed, *r);
    }
    return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    window_record* r = live(hwnd);
    if (!r) return FALSE;
    const BOOL was = (r->style & WS_DISABLED) == 0;
    if (was != (enable != FALSE)) {
        // The style bit is the only store of this state, so `GetWindowLong` reports it too.
        r->style = enable ? r->style & ~WS_DISABLED : r->style | WS_DISABLED;
        notify(&driver::enabled_changed, *r);
    }
    return was;
}

BOOL IsWindowEnabled(HWND hwnd) {
    const window_record* r = live(hwnd);
    return r && (r->style & WS_DISABLED) == 0;
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int width, int height, UINT flags) {
    window_record* r = live(hwnd);
    if (!r) return FALSE;
    // The refresh comes before `old` is copied, so the comparison below starts from current
    // values.
    RECT& rect = refreshed(*r).rect;
    RECT old = rect;
    // Placing works on the frame; a size the call leaves alone stays what the record holds.
    const bool was_client =
        r->rect_is_client && (flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE);
    if (was_client) r->rect_is_client = false;
    // Moving keeps the size: {10, 10, 110, 60} moved to 50, 20 becomes {50, 20, 150, 70}.
    if (!(flags & SWP_NOMOVE)) rect = {x, y, x + old.right - old.left, y + old.bottom - old.top};
    // This builds on the corner set just above, so the move has to come first.
    if (!(flags & SWP_NOSIZE)) rect = {rect.left, rect.top, rect.left + width, rect.top + height};
    // A switch from client to frame is reported even with equal numbers, since they now mean
    // another area.
    if (rect != old || was_client) notify(&driver::moved, *r);
    if ((flags & SWP_SHOWWINDOW) && !r->visible) {
        r->visible = true;
        notify(&driver::shown, *r);
    }
    return TRUE;
}

// A child's client area is taken to begin at its parent's corner: the layer knows no frame
// sizes, and the program reads only top-level rectangles.
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    window_record* r = live(hwnd);
    if (!r || !rect) return FALSE;
    RECT own = refreshed(*r).rect;
    RECT origin;
    // Offsets add up through the ancestors: a control at 10, 20 in a dialog at 100, 50 is reported
    // at 110, 70. `*rect` is written only on success.
    if (r->parent && !GetWindowRect(r->parent, &origin)) return FALSE;
    *rect = {own.left + origin.left, own.top + origin.top, own.right + origin.left,
             own.bottom + origin.top};
    return TRUE;
}

LONG GetWindowLong(HWND hwnd, int index) {
    const window_record* r = live(hwnd);
    return r && index == GWL_STYLE ? static_cast<LONG>(r->style) : 0;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL) {
    if (!rect) return FALSE;
    driver* d = sys().screen;
    if (!d) return TRUE;
    // The margins push each edge outwards: with 4 at the left and 24 at the top, a corner at 0, 0
    // becomes -4, -24. Without a driver the rectangle stays as it was.
    const RECT frame = d->frame_margins(style);
    *rect = {rect->left - frame.left, rect->top - frame.top, rect->right + frame.right,
             rect->bottom + frame.bottom};
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    if (!live(hwnd)) return FALSE;
    notify(&driver::repaint, hwnd);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT*, const void*, UINT) {
    // A null handle is let through and handed to the driver as it is; only a non-null handle
    // without a record fails.
    if (hwnd && !live(hwnd)) return FALSE;
    notify(&driver::repaint, hwnd);
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    if (!live(dialog)) return HWND{};
    // Only direct children are found, since the key holds the immediate parent.
    const auto entry = sys().controls.find(std::pair{dialog.value, id});
    return entry == sys().controls.end() ? HWND{} : HWND{entry->second};
}

std::string GetDlgItemText(HWND dialog, int id, int capacity) {
    window_record* r = live(GetDlgItem(dialog, id));
    // A capacity of 0 has to stop here: less one, it would turn into a huge unsigned length below.
    if (!r || capacity < 1) return {};
    const std::string& text = refreshed(*r).text;
    // The capacity counts a terminating zero, so 10 allows nine characters and 1 gives an empty
    // string.
    return text.substr(0, std::min<std::size_t>(text.size(), capacity - 1));
}

BOOL SetDlgItemText(HWND dialog, int id, std::string_view text) {
    window_record* r = live(GetDlgItem(dialog, id));
    if (!r) return FALSE;
    // Text ends at its first zero byte, as a C string would; without one, find returns npos and
    // all of it is kept.
    r->text = std::string(text.substr(0, text.find('\0')));
    notify(&driver::text_changed, *r);
    return TRUE;
}

} // namespace win
