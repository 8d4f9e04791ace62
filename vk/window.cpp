#include "vk/vk.hpp"

#include <algorithm>
#include <string_view>

#include "mox/moxdialg.hpp"
#include "platform/win/win.hpp"

using namespace win;

namespace vk {
namespace {

constexpr std::string_view hint_text = "Click on 'Copy Text' to send text to clipboard.";

// What a screen reader calls the windows whose caption does not tell them apart, or that show
// a text of their own.
struct spoken_name {
    std::int16_t id;
    std::string_view name;
};

constexpr spoken_name spoken_names[] = {
    {id_lshift, "Left Shift"},
    {id_rshift, "Right Shift"},
    {id_textarea, "Composed text"},
};

// The edit-control group in the order its members are hidden and shown.
constexpr std::int16_t edit_group[] = {id_down, id_up,       id_left, id_right,
                                       id_edit, id_position, id_size};

// The fixed place of each group member relative to the group's origin.
struct group_place {
    std::int16_t id;
    std::int16_t x, y, w, l;
};
constexpr group_place arrow_places[] = {{id_up, 34, 0, 0, 0},
                                        {id_down, 34, 55, 0, 0},
                                        {id_left, 0, 34, 0, 0},
                                        {id_right, 55, 34, 0, 0}};
constexpr group_place radio_places[] = {{id_position, 0, 100, 75, 15}, {id_size, 0, 120, 75, 15}};
constexpr std::int16_t edit_button_w = 75;
constexpr std::int16_t edit_button_l = 20;

bool in_edit_group(std::int16_t id) {
    return std::find(std::begin(edit_group), std::end(edit_group), id) != std::end(edit_group);
}

// Marks on screen what the arrows act on (the target, or every member of the group), or takes
// that mark away.
void mark_target(bool on) {
    // The target is read from the state, so an old mark must be taken away before `move_key` or
    // `move_edit` changes.
    const state& s = app();
    if (s.move_edit) {
        for (std::int16_t id : edit_group) HighlightWindow(GetDlgItem(keyboard(), id), on);
    } else {
        HighlightWindow(GetDlgItem(keyboard(), s.move_key), on);
    }
}

void show_edit_group(bool show) {
    for (std::int16_t id : edit_group)
        ShowWindow(GetDlgItem(keyboard(), id), show ? SW_SHOW : SW_HIDE);
    // The caption changes together with the group, so it names what the next click does.
    SetDlgItemText(keyboard(), id_hide, show ? "Hide Edit Controls" : "Show Edit Controls");
}

void place(std::int16_t id, int px, int py) {
    SetWindowPos(GetDlgItem(keyboard(), id), HWND_TOP, px, py, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void resize(std::int16_t id, int width, int height) {
    SetWindowPos(GetDlgItem(keyboard(), id), HWND_TOP, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER);
}

// Shrinking by one pixel and growing back makes the control repaint itself at its new place.
void nudge(std::int16_t id) {
    if (const std::optional<key_box> box = box_of(id)) {
        resize(id, *box->w - 1, *box->l);
        resize(id, *box->w, *box->l);
    }
}

void shift_entry(std::int16_t id, std::int16_t dx, std::int16_t dy) {
    if (const std::optional<key_box> box = box_of(id)) {
        *box->x = wrap16(*box->x + dx);
        *box->y = wrap16(*box->y + dy);
    }
}

// `editx` and `edity` stay as they are; the move adds up in the members' table entries. The entry
// of `id_edit` is a place in the window, the others are offsets from the origin. With `editx` 200
// and a move of 5, `id_edit` goes from 200 to 205, and `id_left` from offset 0 to 5, which also
// puts it at 205.
void move_group(std::int16_t dx, std::int16_t dy) {
    state& s = app();
    shift_entry(id_edit, dx, dy);
    place(id_edit, s.x[id_edit], s.y[id_edit]);
    nudge(id_edit);
    UpdateWindow(keyboard());
    for (std::int16_t id : {id_size, id_position}) {
        shift_entry(id, dx, dy);
        place(id, s.editx + s.x[id], s.edity + s.y[id]);
        nudge(id);
        UpdateWindow(keyboard());
    }
    // The arrows are not nudged: that would give them the table's sizes, which `constr_keyb1` does
    // not set for them.
    for (std::int16_t id : {id_up, id_down, id_left, id_right}) {
        shift_entry(id, dx, dy);
        place(id, s.editx + s.x[id], s.edity + s.y[id]);
        UpdateWindow(GetDlgItem(keyboard(), id));
    }
}

// Returns the box from the window's corner to the far edges of the controls it will show.
RECT shown_controls_box() {
    const state& s = app();
    RECT box{};
    const auto hold = [&box](int x, int y, int w, int h) {
        if (w <= 0 || h <= 0) return;
        box.right = std::max(box.right, x + w);
        box.bottom = std::max(box.bottom, y + h);
    };
    for (std::int16_t id = 10; id < table_size; ++id)
        if (!s.button_meaning[id].empty() || id == id_copy || id == id_textarea ||
            (id == id_hide && s.allow_edit != 0))
            hold(s.x[id], s.y[id], s.w[id], s.l[id]);
    for (const extra_key& key : s.extra.keys) hold(key.x, key.y, key.w, key.l);
    if (s.hide_edit == 0) hold(s.editx, s.edity, edit_group_width, edit_group_height);
    return box;
}

// A window that its file makes too small to be seen is shown large enough to hold, in its
// frame, the controls it shows, and never smaller than the smallest window. The file keeps its
// own size unless the user changes it, as the saved value is the file's while the window stays
// as shown.
void fit_unseen_window() {
    state& s = app();
    RECT needed = shown_controls_box();
    // Turns the box from a client area into a window size. The frame can make `left` and `top`
    // negative, so the sizes below are differences.
    AdjustWindowRect(&needed, static_cast<DWORD>(GetWindowLong(keyboard(), GWL_STYLE)), FALSE);
    // A size of at least `smallest` is kept even if the controls do not fit. Below a `smallest` of
    // 60, a needed 500 gives 500, 20 gives 60 and 20000 gives 16384.
    const auto at_least = [](std::int16_t& size, int smallest, int holding) {
        if (size < smallest) size = wrap16(std::clamp(holding, smallest, size_limit));
    };
    at_least(s.w[id_main], smallest_window_width, needed.right - needed.left);
    at_least(s.l[id_main], smallest_window_height, needed.bottom - needed.top);
}

} // namespace

HWND dialog_window(std::int16_t winid) {
    return winid >= 0 && winid < 1000 ? mox::runner().hWnd_mox_dialog_id[winid] : HWND{};
}

HWND keyboard() {
    return dialog_window(dialog_keyboard);
}

void choose_target(std::int16_t id) {
    state& s = app();
    s.move_key = id;
    s.move_edit = in_edit_group(id) ? 1 : 0;
    s.get_next_key_id = 0;
    enable_keys(false);
    mark_target(true);
}

void edit_command() {
    state& s = app();
    if (s.edit_first_time == 2) {
        click();
        MessageBox(keyboard(),
                   "To edit a button first click on it, then use the edit controls to change its "
                   "size & possition. To edit a different button click on 'edit' again.",
                   "Edit Mode", MB_OK);
    } else if (s.edit_first_time == 1) {
        click();
        MessageBox(keyboard(), "Click on a new button to edit it", "Edit Mode", MB_OK);
    }
    // While the next command chooses, no target is marked.
    mark_target(false);
    s.get_next_key_id = 1;
    enable_keys(true);
    if (s.edit_first_time > 0) --s.edit_first_time;
}

void arrow_command(std::int16_t id) {
    state& s = app();
    // With neither radio button checked, as `constr_keyb1` leaves them, the arrows move.
    const bool sizing =
        SendMessage(GetDlgItem(keyboard(), id_size), BM_GETCHECK, 0, 0) == BST_CHECKED;
    const std::int16_t step = sizing ? s.size_change : s.direction_jump;
    // Coordinates grow to the right and down: with a step of 5 the left arrow gives `dx` -5, which
    // moves the target left or makes it narrower.
    const int dx = id == id_right ? step : id == id_left ? -step : 0;
    const int dy = id == id_down ? step : id == id_up ? -step : 0;
    if (sizing)
        size_button(wrap16(dx), wrap16(dy));
    else
        move_button(wrap16(dx), wrap16(dy));
}

void hide_command() {
    // The down arrow stands for the whole group, whose members are shown and hidden together.
    show_edit_group(!IsWindowVisible(GetDlgItem(keyboard(), id_down)));
}

int constr_keyb1() {
    state& s = app();
    const HWND kbd = keyboard();
    const HINSTANCE inst = mox::runner().hInst2;
    fit_unseen_window();
    SetWindowPos(kbd, HWND_TOP, s.x[id_main], s.y[id_main], s.w[id_main], s.l[id_main], 0);

    for (const group_place& p : arrow_places) {
        s.x[p.id] = p.x;
        s.y[p.id] = p.y;
    }
    for (const group_place& p : radio_places) {
        s.x[p.id] = p.x;
        s.y[p.id] = p.y;
        s.w[p.id] = p.w;
        s.l[p.id] = p.l;
    }
    s.x[id_edit] = s.editx;
    s.y[id_edit] = wrap16(s.edity + edit_button_offset);
    s.w[id_edit] = edit_button_w;
    s.l[id_edit] = edit_button_l;

    constexpr DWORD child = WS_CHILD | WS_VISIBLE;
    for (const group_place& p : arrow_places)
        CreateWindow("BorBtn", "", child | WS_CLIPSIBLINGS | WS_BORDER, s.editx + p.x,
                     s.edity + p.y, 0, 0, kbd, p.id, inst);
    CreateWindow("BUTTON", "Position", child | WS_CLIPSIBLINGS | BS_AUTORADIOBUTTON,
                 s.editx + s.x[id_position], s.edity + s.y[id_position], 75, 15, kbd, id_position,
                 inst);
    CreateWindow("BUTTON", "Size", child | WS_CLIPSIBLINGS | BS_AUTORADIOBUTTON,
                 s.editx + s.x[id_size], s.edity + s.y[id_size], 75, 15, kbd, id_size, inst);
    CreateWindow("BUTTON", "Edit", child | WS_CLIPSIBLINGS | BS_PUSHBUTTON, s.x[id_edit],
                 s.y[id_edit], edit_button_w, edit_button_l, kbd, id_edit, inst);
    CreateWindow("BUTTON", "Hide Edit Controls", child | WS_CLIPSIBLINGS | BS_PUSHBUTTON,
                 s.x[id_hide], s.y[id_hide], s.w[id_hide], s.l[id_hide], kbd, id_hide, inst);

    if (s.allow_edit == 0) ShowWindow(GetDlgItem(kbd, id_hide), SW_HIDE);
    if (s.hide_edit) show_edit_group(false);

    for (std::int16_t i = 10; i < table_size; ++i)
        if (!s.button_meaning[i].empty())
            CreateWindow("BUTTON", s.button_meaning[i],
                         child | BS_PUSHBUTTON | (s.extra.repeats[i] ? BS_AUTOREPEAT : 0), s.x[i],
                         s.y[i], s.w[i], s.l[i], kbd, i, inst);
    create_extra_keys();
    CreateWindow("BUTTON", "Copy Text", child | BS_PUSHBUTTON, s.x[id_copy], s.y[id_copy],
                 s.w[id_copy], s.l[id_copy], kbd, id_copy, inst);
    CreateWindow("BorStatic", hint_text, child | WS_BORDER | 0x10C0, s.x[id_textarea],
                 s.y[id_textarea], s.w[id_textarea], s.l[id_textarea], kbd, id_textarea, inst);
    for (const spoken_name& n : spoken_names) SetAccessibleName(GetDlgItem(kbd, n.id), n.name);
    create_suggestion_row();
    s.text.clear();
    return 0;
}

void move_button(std::int16_t newx, std::int16_t newy) {
    const state& s = app();
    const std::int16_t k = s.move_key;
    if (s.move_edit) {
        move_group(newx, newy);
        return;
    }
    const std::optional<key_box> box = box_of(k);
    if (!box) return;
    shift_entry(k, newx, newy);
    place(k, *box->x, *box->y);
    nudge(k);
    UpdateWindow(keyboard());
}

void size_button(std::int16_t neww, std::int16_t newl) {
    state& s = app();
    const std::int16_t k = s.move_key;
    const std::optional<key_box> box = box_of(k);
    if (!box) return;
    *box->l = wrap16(*box->l + newl);
    *box->w = wrap16(*box->w + neww);
    if (in_edit_group(k)) return;
    resize(k, *box->w, *box->l);
}

} // namespace vk
