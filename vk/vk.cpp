/*
 * Runs an on-screen keyboard whose key places and sizes come from a key map file. The functions
 * share one state object, reached through app(), which holds the layout table, the composed text
 * and the Shift, Caps Lock and edit modes. Start-up fills the section names, picks and checks a
 * file, reads it into the table and then shows the keyboard dialog, whose windows are built from
 * that table. Each command then goes through one dispatcher, which types, edits the layout or
 * copies text. On closing, an editable layout can be written back from the table and the window's
 * actual frame.
 */
#include "vk/vk.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "mox/charropp.hpp"
#include "mox/mox.hpp"
#include "mox/moxdialg.hpp"
#include "platform/rtl/cp1252.hpp"
#include "platform/rtl/rtl.hpp"
#include "platform/win/win.hpp"

using namespace win;

namespace vk {
namespace {

// Ties each identifier to its section in the key map file and to its button caption. A row with an
// empty caption gets no button from the general loop in constr_keyb1; the copy button and the text
// area are made there separately. The caption of 7 doubles its ampersand because Windows takes a
// single one as a mnemonic mark, while the key itself composes just one. Bytes above 0x7F are
// Windows-1252.
constexpr key_row key_rows[] = {
    {10, "[k]", "K"},
    {11, "[l]", "L"},
    {12, "[m]", "M"},
    {13, "[n]", "N"},
    {14, "[o]", "O"},
    {15, "[p]", "P"},
    {16, "[q]", "Q"},
    {17, "[r]", "R"},
    {18, "[s]", "S"},
    {19, "[t]", "T"},
    {20, "[u]", "U"},
    {21, "[v]", "V"},
    {22, "[w]", "W"},
    {23, "[x]", "X"},
    {24, "[y]", "Y"},
    {25, "[z]", "Z"},
    {26, "[rshift]", "Shift"},
    {27, "[main]", ""},
    {28, "[copy]", ""},
    {29, "[]", ""},
    {30, "[]", ""},
    {31, "[]", ""},
    {32, "[]", ""},
    {33, "[]", ""},
    {34, "[]", ""},
    {35, "[hide]", ""},
    {36, "[]", ""},
    {37, "[]", ""},
    {38, "[a]", "A"},
    {39, "[b]", "B"},
    {40, "[c]", "C"},
    {41, "[d]", "D"},
    {42, "[e]", "E"},
    {43, "[f]", "F"},
    {44, "[g]", "G"},
    {45, "[h]", "H"},
    {46, "[i]", "I"},
    {47, "[j]", "J"},
    {48, "[textarea]", ""},
    {49, "[enter]", "Enter"},
    {50, "[lsquareb]", "[  {"},
    {51, "[rsquareb]", "]  }"},
    {52, "[tab]", "Tab"},
    {53, "[capsl]", "Caps Lock"},
    {54, "[apost]", "'  @"},
    {55, "[colon]", ";  :"},
    {56, "[ocb]", "`  \xAC"},
    {57, "[1]", "1  !"},
    {58, "[2]", "2  \""},
    {59, "[3]", "3  \xA3"},
    {60, "[4]", "4  $"},
    {61, "[5]", "5  %"},
    {62, "[6]", "6  ^"},
    {63, "[8]", "8  *"},
    {64, "[0]", "0  )"},
    {65, "[minus]", "-  _"},
    {66, "[equals]", "=  +"},
    {67, "[bckspc]", "Back Space"},
    {68, "[lshift]", "Shift"},
    {69, "[bslash]", "\\  |"},
    {70, "[comma]", ",  <"},
    {71, "[period]", ".  >"},
    {72, "[fslash]", "/  ?"},
    {73, "[#]", "#  ~"},
    {74, "[space]", "Space Bar"},
    {75, "[about]", "About"},
    {76, "[7]", "7  &&"},
    {77, "[9]", "9  ("},
    {78, "[clear]", "Clear String"},
};

// What each typing key appends, by identifier; identifiers without output are absent.
struct output_row {
    std::int16_t id;
    key_output out;
};

// The flag is set for the letters alone, so Caps Lock turns identifier 38 from "a" into "A" but
// leaves 57 at "1", which needs Shift to become "!". Tab composes five spaces, so it takes five
// presses of Back Space to undo.
constexpr output_row output_rows[] = {
    {10, {"k", "K", true}}, {11, {"l", "L", true}}, {12, {"m", "M", true}},
    {13, {"n", "N", true}}, {14, {"o", "O", true}}, {15, {"p", "P", true}},
    {16, {"q", "Q", true}}, {17, {"r", "R", true}}, {18, {"s", "S", true}},
    {19, {"t", "T", true}}, {20, {"u", "U", true}}, {21, {"v", "V", true}},
    {22, {"w", "W", true}}, {23, {"x", "X", true}}, {24, {"y", "Y", true}},
    {25, {"z", "Z", true}}, {38, {"a", "A", true}}, {39, {"b", "B", true}},
    {40, {"c", "C", true}}, {41, {"d", "D", true}}, {42, {"e", "E", true}},
    {43, {"f", "F", true}}, {44, {"g", "G", true}}, {45, {"h", "H", true}},
    {46, {"i", "I", true}}, {47, {"j", "J", true}}, {49, {"\n", "\n"}},
    {50, {"[", "{"}},       {51, {"]", "}"}},       {52, {"     ", "     "}},
    {54, {"'", "@"}},       {55, {";", ":"}},       {56, {"`", "\xAC"}},
    {57, {"1", "!"}},       {58, {"2", "\""}},      {59, {"3", "\xA3"}},
    {60, {"4", "$"}},       {61, {"5", "%"}},       {62, {"6", "^"}},
    {63, {"8", "*"}},       {64, {"0", ")"}},       {65, {"-", "_"}},
    {66, {"=", "+"}},       {69, {"\\", "|"}},      {70, {",", "<"}},
    {71, {".", ">"}},       {72, {"/", "?"}},       {73, {"#", "~"}},
    {74, {" ", " "}},       {76, {"7", "&"}},       {77, {"9", "("}},
};

// The run's keyboard state.
state the_state;

} // namespace

// Everything here works on this one object, so a change made through the returned reference is
// seen by all the other functions at once.
state& app() {
    return the_state;
}

std::span<const key_row> key_table() {
    return key_rows;
}

// Has to run before holds_layout and init, which find their values by the section names stored
// here. Captions are cleared first so that an identifier without a row stays empty and
// constr_keyb1 makes no button for it.
void getdata() {
    state& s = app();
    for (auto& caption : s.button_meaning) caption.clear();
    for (const key_row& row : key_rows) {
        s.section[row.id] = row.section;
        s.button_meaning[row.id] = row.caption;
    }
}

// The result points into the constant table, so it stays valid for the whole run. It is null for
// keys that compose nothing, such as Shift or Copy, and callers test for that.
const key_output* output_of(std::int16_t id) {
    const auto* row = std::find_if(std::begin(output_rows), std::end(output_rows),
                                   [id](const output_row& r) { return r.id == id; });
    return row == std::end(output_rows) ? nullptr : &row->out;
}

namespace {

constexpr std::string_view click_sound = "KEYHIT.WAV";
// The key's own caption shows the state: a trailing x means on. Shift borrows the same mark while
// it is pending.
constexpr std::string_view caps_on = "Caps Lock x";
constexpr std::string_view caps_off = "Caps Lock  ";
constexpr std::string_view hint_text = "Click on 'Copy Text' to send text to clipboard.";

// The text area is read back with this capacity before every append, which is what keeps the
// composed text short.
constexpr int text_area_capacity = 500;

// A key map file is read up to the label routines' text limit; what lies beyond is ignored.
constexpr unsigned key_map_limit = 64 * 1024;

// What a screen can show, which the places and sizes read from a file are kept within before
// any window is made: no place further than 16384 pixels from the screen's origin either way, no
// size above 16384 pixels, so that a place plus a size stays inside the 16-bit coordinates of the
// X11 protocol and a window that big is still drawn scaled down to its screen. A size of 0 is a
// key the layout leaves out, and a negative one shows nothing either.
constexpr int place_limit = 16384;
constexpr int size_limit = 16384;

} // namespace

// A stored 20000 becomes 16384 and -20000 becomes -16384. The clamp is done in int because the
// limits are int and both sides must have one type.
std::int16_t shown_place(std::int16_t stored) {
    return static_cast<std::int16_t>(std::clamp<int>(stored, -place_limit, place_limit));
}

// A stored -5 becomes 0, so a negative size never reaches window creation.
std::int16_t shown_size(std::int16_t stored) {
    return static_cast<std::int16_t>(std::clamp<int>(stored, 0, size_limit));
}

namespace {

// The value to save: the file's own while the table still holds what the reader showed of it,
// so that a value the user left alone is written back as it was read, also one beyond a bound.
int saved(int now, std::int16_t read, std::int16_t (*shown)(std::int16_t)) {
    // With a width of 20000 in the file, the table holds 16384; if it still does, 20000 is written
    // back. Once the user has shrunk it to 16380, the two differ and 16380 is written.
    return now == shown(read) ? read : now;
}

// The "Edit" button sits this far below the edit-control group's origin.
constexpr int edit_button_offset = 140;

// The order in which the key sections are written.
constexpr std::int16_t section_order[] = {
    38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    20, 21, 22, 23, 24, 25, 26, 28, 35, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58,
    59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 76, 77, 78, 75,
};

// The edit-control group in the order its members are hidden and shown.
constexpr std::int16_t edit_group[] = {id_down, id_up,       id_left, id_right,
                                       id_edit, id_position, id_size};

// The fixed place of each group member relative to the group's origin.
struct group_place {
    std::int16_t id;
    std::int16_t x, y, w, l;
};
// The four arrows form a cross around the group's origin. Their zero sizes are not copied into the
// table, unlike those of the radio buttons.
constexpr group_place arrow_places[] = {{id_up, 34, 0, 0, 0},
                                        {id_down, 34, 55, 0, 0},
                                        {id_left, 0, 34, 0, 0},
                                        {id_right, 55, 34, 0, 0}};
// These sit below the arrows at 100 and 120, and the Edit button follows at 140, so a change of
// spacing must keep edit_button_offset in step.
constexpr group_place radio_places[] = {{id_position, 0, 100, 75, 15}, {id_size, 0, 120, 75, 15}};
constexpr std::int16_t edit_button_w = 75;
constexpr std::int16_t edit_button_l = 20;

// Keeps the low 16 bits, so an out-of-range sum wraps instead of stopping at the limit: 32767 + 1
// gives -32768.
std::int16_t wrap16(int value) {
    return static_cast<std::int16_t>(value);
}

// Guards every use of the edit target as an index into the layout arrays.
bool in_table(std::int16_t id) {
    return id >= 0 && id < table_size;
}

bool in_edit_group(std::int16_t id) {
    return std::find(std::begin(edit_group), std::end(edit_group), id) != std::end(edit_group);
}

// Identifiers outside 0 to 999 give a null window instead of reading past the runner's array.
HWND dialog_window(std::int16_t winid) {
    return winid >= 0 && winid < 1000 ? mox::runner().hWnd_mox_dialog_id[winid] : HWND{};
}

HWND keyboard() {
    return dialog_window(dialog_keyboard);
}

// SND_ASYNC returns at once, so typing does not wait for the sound to end.
void click() {
    sndPlaySound(click_sound, SND_ASYNC);
}

void set_caps_caption(bool on) {
    SetDlgItemText(keyboard(), id_capsl, on ? caps_on : caps_off);
}

// ---- Typing ---------------------------------------------------------------------------------

// Whether a key composes its shifted output now: under Shift, or under Caps Lock when Caps Lock
// acts on it (`capint`).
bool composes_shifted(std::int16_t capint) {
    // Shift and Caps Lock do not cancel each other: with both on, a letter is still composed
    // shifted.
    const state& s = app();
    return s.shift != 0 || (s.cap != 0 && capint != 0);
}

// Exactly one of the two arguments is meant to be non-zero. A character selects KEYEVENTF_UNICODE,
// where the scan code field carries the UTF-16 unit and the virtual key must be 0.
void send_key(WORD virtual_key, WORD character) {
    const DWORD kind = character ? KEYEVENTF_UNICODE : 0;
    const INPUT press[] = {
        {.ki = {.wVk = virtual_key, .wScan = character, .dwFlags = kind}},
        {.ki = {.wVk = virtual_key, .wScan = character, .dwFlags = kind | KEYEVENTF_KEYUP}}};
    // Press and release go in one call, so no other input can come between them.
    SendInput(2, press, sizeof(INPUT));
}

// The character a Windows-1252 byte stands for, as UTF-16 (each of them fits in one unit).
WORD utf16_of(char byte) {
    // Goes through UTF-8 and puts the code point together again by hand. The pound sign, byte
    // 0xA3, becomes C2 A3 and then (2 << 6) | 0x23, which is 0xA3 again.
    const std::string utf8 = rtl::cp1252_to_utf8(std::string_view(&byte, 1));
    // Without the unsigned cast, bytes from 0x80 up could be sign-extended and spoil the shifts
    // and masks.
    const auto unit = [&utf8](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    if (utf8.size() == 1) return unit(0);
    if (utf8.size() == 2) return static_cast<WORD>((unit(0) & 0x1F) << 6 | (unit(1) & 0x3F));
    // Three bytes are the longest case: the euro sign, byte 0x80, is E2 82 AC in UTF-8 and comes
    // out as 0x20AC.
    return static_cast<WORD>((unit(0) & 0x0F) << 12 | (unit(1) & 0x3F) << 6 | (unit(2) & 0x3F));
}

// With typing on, key `id` also reaches the program that has the input focus: Enter, Tab and
// Back Space as those keys (Tab composes spaces, which that program may not want), every other
// typing key as the characters it composes now.
void type_into_focus(std::int16_t id) {
    if (!app().type_into_focus) return;
    // These three are dealt with before the table lookup: Enter and Tab have rows there and would
    // be sent as characters, while Back Space has none and would send nothing.
    if (id == id_enter) return send_key(static_cast<WORD>(VK_RETURN), 0);
    if (id == id_tab) return send_key(static_cast<WORD>(VK_TAB), 0);
    if (id == id_bckspc) return send_key(VK_BACK, 0);
    if (const key_output* out = output_of(id))
        for (char c : composes_shifted(out->caps) ? out->shifted : out->plain)
            send_key(0, utf16_of(c));
}

// Shift lasts for one command. It is set to 2 because key_set_one counts it down before typing:
// the next key sees 1 and is shifted, the one after sees 0. A second Shift straight after the
// first arrives here with 1 and cancels it.
void shift_command() {
    state& s = app();
    if (s.shift != 0) {
        s.shift = 0;
        s.cap = 0;
        set_caps_caption(false);
    } else {
        s.shift = 2;
        set_caps_caption(true);
    }
    click();
}

void caps_lock_command() {
    state& s = app();
    s.cap = s.cap ? 0 : 1;
    set_caps_caption(s.cap == 1);
    click();
}

// Works on the kept text and does not read the text area back first. Pressed before anything is
// typed, it leaves the text empty and clears the hint off the screen.
void back_space_command() {
    state& s = app();
    if (!s.text.empty()) s.text.pop_back();
    SetDlgItemText(keyboard(), id_textarea, s.text);
    click();
}

void about_command() {
    click();
    MessageBox(keyboard(), "     Quillomar Virtual Keyboard V1.3.\n\n", "About...", MB_OK);
}

// Both copies have to be emptied: print_char reads the window back before it appends, while Back
// Space and Copy use the kept text.
void clear_command() {
    app().text.clear();
    SetDlgItemText(keyboard(), id_textarea, "");
}

// ---- Edit mode ------------------------------------------------------------------------------

// Marks on screen what the arrows act on (the target, or every member of the group), or takes
// that mark away.
void mark_target(bool on) {
    // Finds what to mark from the current target, so a mark must be taken away before
    // choose_target changes move_key and move_edit; otherwise the old target would stay marked.
    const state& s = app();
    if (s.move_edit) {
        for (std::int16_t id : edit_group) HighlightWindow(GetDlgItem(keyboard(), id), on);
    } else {
        HighlightWindow(GetDlgItem(keyboard(), s.move_key), on);
    }
}

// Picking any one member of the edit group selects the whole group for moving. Clearing
// get_next_key_id ends the choice, so the next click acts as a normal command again.
void choose_target(std::int16_t id) {
    state& s = app();
    s.move_key = id;
    s.move_edit = in_edit_group(id) ? 1 : 0;
    s.get_next_key_id = 0;
    mark_target(true);
}

void edit_command() {
    state& s = app();
    // The counter makes the help fade out: 2 shows the long explanation, 1 the short reminder, and
    // 0 nothing.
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
    // From here the next command does not act: key_set_one hands its identifier to choose_target
    // as the new target.
    s.get_next_key_id = 1;
    if (s.edit_first_time > 0) --s.edit_first_time;
}

void arrow_command(std::int16_t id) {
    state& s = app();
    // With neither radio button checked, which is how they are created, the arrows move the
    // target.
    const bool sizing =
        SendMessage(GetDlgItem(keyboard(), id_size), BM_GETCHECK, 0, 0) == BST_CHECKED;
    const std::int16_t step = sizing ? s.size_change : s.direction_jump;
    // Screen y grows downwards, so Down is positive. With a direction_jump of 5, Left gives (-5,
    // 0); when sizing with a size_change of 2, Up takes 2 off the height and Right adds 2 to the
    // width.
    const int dx = id == id_right ? step : id == id_left ? -step : 0;
    const int dy = id == id_down ? step : id == id_up ? -step : 0;
    if (sizing)
        size_button(wrap16(dx), wrap16(dy));
    else
        move_button(wrap16(dx), wrap16(dy));
}

void show_edit_group(bool show) {
    for (std::int16_t id : edit_group)
        ShowWindow(GetDlgItem(keyboard(), id), show ? SW_SHOW : SW_HIDE);
    // The caption names what the next click will do, not the present state.
    SetDlgItemText(keyboard(), id_hide, show ? "Hide Edit Controls" : "Show Edit Controls");
}

void hide_command() {
    // The Down button stands for the whole group, and its window is asked directly, so no separate
    // flag has to be kept in step.
    show_edit_group(!IsWindowVisible(GetDlgItem(keyboard(), id_down)));
}

// SWP_NOSIZE makes Windows ignore the two zeros, so the size is kept; resize does the reverse with
// SWP_NOMOVE.
void place(std::int16_t id, int px, int py) {
    SetWindowPos(GetDlgItem(keyboard(), id), HWND_TOP, px, py, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void resize(std::int16_t id, int width, int height) {
    SetWindowPos(GetDlgItem(keyboard(), id), HWND_TOP, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER);
}

// Shrinking by one pixel and growing back makes the control repaint itself at its new place.
void nudge(std::int16_t id) {
    // Takes the size from the table, so that must match the window. constr_keyb1 sets it for Edit
    // and the two radio buttons but not for the arrows, which move_group does not nudge.
    const state& s = app();
    resize(id, s.w[id] - 1, s.l[id]);
    resize(id, s.w[id], s.l[id]);
}

void shift_entry(std::int16_t id, std::int16_t dx, std::int16_t dy) {
    state& s = app();
    s.x[id] = wrap16(s.x[id] + dx);
    s.y[id] = wrap16(s.y[id] + dy);
}

// The Edit button's entry is an absolute place, while the others are relative to editx and edity,
// which must stay unchanged here or the move would count twice. With an origin of (100, 50), Edit
// is at (100, 190) and Size at (0, 120) in the table, (100, 170) on screen. A move by 5 to the
// right brings both to 105 on screen.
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
    for (std::int16_t id : {id_up, id_down, id_left, id_right}) {
        shift_entry(id, dx, dy);
        place(id, s.editx + s.x[id], s.edity + s.y[id]);
        UpdateWindow(GetDlgItem(keyboard(), id));
    }
}

// ---- Key map file ---------------------------------------------------------------------------

std::int16_t number_in(std::string_view text, std::string_view section, std::string_view label) {
    return mox::char_to_int(mox::get_variable_of_label_in_section_of_string(text, section, label));
}

} // namespace

// Reads from the handle's current position, so callers must have it at the file's start. An empty
// file counts as success with empty text.
int read_key_map(int handle, std::string& text) {
    text.assign(key_map_limit, '\0');
    std::size_t used = 0;
    // One read may return fewer bytes than asked for, so reading goes on until the end, an error
    // or the limit.
    while (used < text.size()) {
        const int got = rtl::read(handle, text.data() + used, text.size() - used);
        // Only a failure before any byte has arrived is reported. A later one ends the loop, and
        // what was read so far is used.
        if (got < 0 && used == 0) {
            text.clear();
            return -1;
        }
        if (got <= 0) break;
        used += static_cast<std::size_t>(got);
    }
    text.resize(used);
    // Cuts the text at the first NUL byte, so whatever follows one is ignored.
    text.resize(std::strlen(text.c_str()));
    return 0;
}

namespace {

void append_number(std::string& text, std::string_view label, int value) {
    text += label;
    text += mox::int_to_char(value, 0);
}

// The sections and labels written here are the ones init looks up; renaming one means changing
// both. The window must still exist, since part of the answer comes from it.
std::string layout_text() {
    const state& s = app();
    std::string text = "\n//Quillomar Virtual Keyboard Key Map File.\n\n[edit controls]\n\n";
    // IsWindowVisible is also false when a parent is hidden, so this has to run while the keyboard
    // is still on screen, or the state would always be saved as HIDE.
    text += IsWindowVisible(GetDlgItem(keyboard(), id_down)) ? "initial_state=SHOW"
                                                             : "initial_state=HIDE";
    text += "\n";
    text += s.allow_edit ? "allow_edit=TRUE" : "allow_edit=FALSE";
    // The group's origin is worked back from the Edit button, whose entry follows every move. An
    // Edit button at (105, 190) gives x=105 and y=190-140=50.
    append_number(text, "\nx=", saved(s.x[id_edit], s.read.editx, shown_place));
    append_number(text,
                  "\ny=", saved(s.y[id_edit] - edit_button_offset, s.read.edity, shown_place));
    append_number(text, "\ndirection_jump=", s.direction_jump);
    append_number(text, "\nsize_change=", s.size_change);
    // The user can drag the window itself, which does not change the table, so its place and size
    // come from the real frame. These are outer screen coordinates, the same kind SetWindowPos is
    // given in constr_keyb1.
    RECT frame;
    GetWindowRect(keyboard(), &frame);
    append_number(text, "\n\n[main]\n\nx=", saved(frame.left, s.read.x[id_main], shown_place));
    append_number(text, "\ny=", saved(frame.top, s.read.y[id_main], shown_place));
    append_number(text, "\nw=", saved(frame.right - frame.left, s.read.w[id_main], shown_size));
    append_number(text, "\nh=", saved(frame.bottom - frame.top, s.read.l[id_main], shown_size));
    // The main window is not in this order because it was written just above. The table's l is the
    // height, stored under the label h.
    for (std::int16_t id : section_order) {
        text += "\n\n";
        text += s.section[id];
        text += "\n";
        append_number(text, "\nx=", saved(s.x[id], s.read.x[id], shown_place));
        append_number(text, "\ny=", saved(s.y[id], s.read.y[id], shown_place));
        append_number(text, "\nw=", saved(s.w[id], s.read.w[id], shown_size));
        append_number(text, "\nh=", saved(s.l[id], s.read.l[id], shown_size));
    }
    return text;
}

} // namespace

int print_char(std::string_view key_cap, std::string_view key, std::int16_t capint) {
    state& s = app();
    // Until the first key is typed the area shows the hint, which must not become part of the
    // text. Afterwards the area is read back, which cuts a long text to the capacity.
    if (s.first_time == 0) s.text = GetDlgItemText(keyboard(), id_textarea, text_area_capacity);
    if (composes_shifted(capint))
        s.text += key_cap;
    else
        s.text += key;
    SetDlgItemText(keyboard(), id_textarea, s.text);
    click();
    s.first_time = 0;
    return 1;
}

// Handles every command of the keyboard window, and the order of the steps matters. The edit
// commands come first, then the Shift countdown, then typing, then the keys that change the typing
// state.
int key_set_one(std::int16_t id) {
    state& s = app();
    // While a target is being chosen, the click is used up here: nothing is typed, and a pending
    // Shift is not counted down.
    if (s.get_next_key_id) {
        choose_target(id);
        return 1;
    }
    if (id == id_edit) edit_command();
    if (id == id_right || id == id_down || id == id_left || id == id_up) arrow_command(id);
    if (id == id_hide) hide_command();
    // Must come before both typing steps, so that the focused program and the text area get the
    // same case, and before shift_command, which would otherwise have its fresh 2 lowered at once.
    // A pending Shift also ends Caps Lock.
    if (s.shift != 0) {
        --s.shift;
        s.cap = 0;
        set_caps_caption(false);
    }
    type_into_focus(id);
    if (const key_output* out = output_of(id)) print_char(out->shifted, out->plain, out->caps);
    if (id == id_rshift || id == id_lshift) shift_command();
    if (id == id_capsl) caps_lock_command();
    if (id == id_bckspc) back_space_command();
    if (id == id_about) about_command();
    if (id == id_clear) clear_command();
    // Runs for every command, so "Copied" stays only until the next one.
    SetDlgItemText(keyboard(), id_copy, "Copy Text");
    if (id == id_copy) {
        // Copies the kept text, not what the area shows, so the hint never reaches the clipboard.
        mox::copy_string_to_clipboard(s.text);
        SetDlgItemText(keyboard(), id_copy, "Copied");
    }
    return 1;
}

// Needs the section names from getdata and an open s.handle at the file's start. If the read
// fails, the table is still filled, from empty text, and the failure is only returned.
int init() {
    state& s = app();
    std::string text;
    const int result = read_key_map(s.handle, text);
    for (std::int16_t i = 10; i < table_size; ++i) {
        // Each value is kept twice: as read in s.read, and bounded in the table that the windows
        // use. saved() compares the two to tell whether the user changed it.
        s.x[i] = shown_place(s.read.x[i] = number_in(text, s.section[i], "x="));
        s.y[i] = shown_place(s.read.y[i] = number_in(text, s.section[i], "y="));
        s.l[i] = shown_size(s.read.l[i] = number_in(text, s.section[i], "h="));
        s.w[i] = shown_size(s.read.w[i] = number_in(text, s.section[i], "w="));
    }
    constexpr std::string_view edit_section = "[edit controls]";
    s.editx = shown_place(s.read.editx = number_in(text, edit_section, "x="));
    s.edity = shown_place(s.read.edity = number_in(text, edit_section, "y="));
    s.direction_jump = number_in(text, edit_section, "direction_jump=");
    s.size_change = number_in(text, edit_section, "size_change=");
    // Only the exact word HIDE leaves the controls hidden; another value or a missing label shows
    // them.
    if (mox::get_variable_of_label_in_section_of_string(text, edit_section, "initial_state=") !=
        "HIDE")
        s.hide_edit = 0;
    // Comes after initial_state because it overrides it: without the exact word TRUE there is no
    // editing, and the controls are hidden whatever was read above.
    if (mox::get_variable_of_label_in_section_of_string(text, edit_section, "allow_edit=") !=
        "TRUE") {
        s.allow_edit = 0;
        s.hide_edit = 1;
    }
    // A layout just created is there to be edited, so this comes last and overrides what the
    // copied file says.
    if (s.new_file) {
        s.allow_edit = 1;
        s.hide_edit = 0;
    }
    return result;
}

// Returns 0, or -1 after telling the user. The text is taken from live windows, so this must be
// called before the keyboard is destroyed.
int write_data() {
    const state& s = app();
    if (rtl::replace_file(s.ini_file, layout_text(), rtl::O_TEXT) == 0) return 0;
    MessageBox(keyboard(), "Unable to save file " + s.ini_file, "Error", MB_OK);
    return -1;
}

// Needs the table that init filled. It overwrites the edit group's entries with fixed places, then
// makes the windows; each child gets its table index as its identifier, which is how a click finds
// its way back to the table.
int constr_keyb1() {
    state& s = app();
    const HWND kbd = keyboard();
    const HINSTANCE inst = mox::runner().hInst2;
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
    // Unlike the other members, Edit is stored as an absolute place. move_group and layout_text
    // rely on this.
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

    // Without editing, the button that could bring the controls back is hidden too.
    if (s.allow_edit == 0) ShowWindow(GetDlgItem(kbd, id_hide), SW_HIDE);
    // Comes after the group and the Hide button are made, because it finds these windows by
    // identifier.
    if (s.hide_edit) show_edit_group(false);

    for (std::int16_t i = 10; i < table_size; ++i)
        if (!s.button_meaning[i].empty())
            CreateWindow("BUTTON", s.button_meaning[i], child | BS_PUSHBUTTON, s.x[i], s.y[i],
                         s.w[i], s.l[i], kbd, i, inst);
    // The copy button and the text area have no caption in the table, so the loop above skips
    // them.
    CreateWindow("BUTTON", "Copy Text", child | BS_PUSHBUTTON, s.x[id_copy], s.y[id_copy],
                 s.w[id_copy], s.l[id_copy], kbd, id_copy, inst);
    CreateWindow("BorStatic", hint_text, child | WS_BORDER | 0x10C0, s.x[id_textarea],
                 s.y[id_textarea], s.w[id_textarea], s.l[id_textarea], kbd, id_textarea, inst);
    // The area starts with the hint, but the composed text starts empty.
    s.text.clear();
    return 0;
}

// Both arguments are distances, not places. A group move is handled first because it works on all
// its members, whatever move_key is.
void move_button(std::int16_t newx, std::int16_t newy) {
    const state& s = app();
    const std::int16_t k = s.move_key;
    if (s.move_edit) {
        move_group(newx, newy);
        return;
    }
    if (!in_table(k)) return;
    // The table is changed first and the window follows it, so what is saved agrees with what is
    // shown.
    shift_entry(k, newx, newy);
    place(k, s.x[k], s.y[k]);
    nudge(k);
    UpdateWindow(keyboard());
}

// Both arguments are differences: a width of 40 with -2 becomes 38. A target outside the table
// changes nothing.
void size_button(std::int16_t neww, std::int16_t newl) {
    state& s = app();
    const std::int16_t k = s.move_key;
    if (!in_table(k)) return;
    s.l[k] = wrap16(s.l[k] + newl);
    s.w[k] = wrap16(s.w[k] + neww);
    if (in_edit_group(k)) return;
    resize(k, s.w[k], s.l[k]);
}

// ---- Start-up and the dialog hooks ------------------------------------------------------------

namespace {

// Whether the open file `handle` is a key map file: the window's section is what makes one, as
// without it there is nothing to show. The file is read from its start and left there.
bool holds_layout(int handle) {
    std::string text;
    const bool layout = read_key_map(handle, text) == 0 &&
                        mox::get_label_end_pos_of_string(text, 0, app().section[id_main]) >= 0;
    // init reads through this same handle from where it stands; without the rewind it would find
    // the end of the file and fill the table from empty text.
    rtl::lseek(handle, 0, SEEK_SET);
    return layout;
}

} // namespace

int WinMain(HINSTANCE hInst, HINSTANCE, const char* lpCmdLine, int) {
    state& s = app();
    mox::runner_state& r = mox::runner();
    // The instance and the three hooks are set before the first dialog runs, because the file list
    // is made through constructor and its buttons are answered through window_keycode_modules.
    r.hInst2 = hInst;
    r.constructor = constructor;
    r.window_keycode_modules = window_keycode_modules;
    r.destructor = destructor;
    getdata();
    // A name on the command line is taken as it is, and both dialogs are skipped.
    if (lpCmdLine && *lpCmdLine) {
        s.ini_file = lpCmdLine;
    } else {
        mox::MoxDialog(dialog_file_choice);
        if (s.new_file) mox::MoxDialog(dialog_new_file);
    }
    s.handle = rtl::open(s.ini_file, O_RDONLY | rtl::O_TEXT);
    if (s.handle < 0) {
        MessageBox(HWND{}, "Unable to open file " + s.ini_file, "Error", MB_OK);
        return 0;
    }
    if (!holds_layout(s.handle)) {
        rtl::close(s.handle);
        s.handle = -1;
        MessageBox(HWND{}, "Not a key map file " + s.ini_file, "Error", MB_OK);
        return 0;
    }
    // The table holds all the keyboard needs, so the file is closed before the dialog opens;
    // saving goes by name instead.
    init();
    rtl::close(s.handle);
    s.handle = -1;
    mox::mox_dialog(dialog_keyboard);
    // With editing allowed, destructor does not destroy the keyboard window, so it is taken off
    // the screen here.
    ShowWindow(keyboard(), SW_HIDE);
    return 0;
}

// The return value says whether the dialog has a set-up step here; the step's own result goes to
// s.return_code. The new file dialog has none and takes the default.
int constructor(std::int16_t winid) {
    state& s = app();
    switch (winid) {
    case dialog_loading:
        s.return_code = wrap16(loading());
        return 1;
    case dialog_keyboard:
        s.return_code = wrap16(constr_keyb1());
        return 1;
    case dialog_file_choice:
        s.return_code = wrap16(get_file_constr());
        return 1;
    default:
        return 0;
    }
}

// Passes a command to its dialog's handler and returns the handler's answer, which is also left in
// s.return_code. An unknown dialog gets 0.
int window_keycode_modules(std::int16_t winid, std::int16_t code) {
    state& s = app();
    switch (winid) {
    case dialog_keyboard:
        s.return_code = wrap16(key_set_one(code));
        break;
    case dialog_file_choice:
        s.return_code = wrap16(get_file_kek(code));
        break;
    case dialog_new_file:
        s.return_code = wrap16(get_save_kek(code));
        break;
    default:
        s.return_code = 0;
        break;
    }
    return s.return_code;
}

int destructor(std::int16_t mbid) {
    if (mbid != dialog_keyboard) {
        DestroyWindow(dialog_window(mbid));
        return 0;
    }
    // Without editing there is nothing to save, so the window goes away without a question.
    if (app().allow_edit == 0) {
        DestroyWindow(keyboard());
        return 0;
    }
    click();
    // Asked whether or not anything was moved; every answer except No saves.
    if (MessageBox(keyboard(), "Save new button configuration?", "Save",
                   MB_YESNO | MB_ICONQUESTION) != IDNO)
        write_data();
    return 0;
}

int get_file_constr() {
    const HWND dialog = dialog_window(dialog_file_choice);
    // The list box has to exist before DlgDirList, which fills it by its identifier.
    CreateWindow("LISTBOX", "Key map files", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 23, 10, 105, 180,
                 dialog, id_file_list, mox::runner().hInst2);
    DlgDirList(dialog, "*.KMF", id_file_list, 0, DDL_READWRITE);
    return 0;
}

// Returns 0 once the user has settled on a file or on making a new one, and 1 otherwise.
int get_file_kek(std::int16_t id) {
    state& s = app();
    const HWND dialog = dialog_window(dialog_file_choice);
    if (id == id_open) {
        std::string selected;
        DlgDirSelect(dialog, selected, id_file_list);
        if (!selected.empty()) {
            s.ini_file = selected;
            return 0;
        }
        MessageBox(dialog, "Please select a file", "Error", MB_OK | MB_ICONEXCLAMATION);
        return 1;
    }
    if (id == id_new) {
        // The name is not asked for here: WinMain sees the flag and runs the second dialog. The
        // flag also makes init turn editing on.
        s.new_file = 1;
        return 0;
    }
    return 1;
}

namespace {

// The name field is read this far: a name that the read cuts is too long to be taken anyway.
constexpr int name_field_capacity = 256;

constexpr std::string_view key_map_extension = ".KMF";
constexpr std::size_t stem_limit = 8;

// The length test comes first, so the comparison cannot start before the text's beginning. Only A
// to Z are folded, so ".kmf" matches ".KMF" while accented letters must match exactly.
bool ends_with_ignoring_case(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) {
                          const auto lower = [](char c) {
                              return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                          };
                          return lower(a) == lower(b);
                      });
}

// Whether the layouts folder holds an entry of that name as the run-time finds names (ignoring
// case): a file, a folder or a link, also one that leads nowhere.
bool entry_exists(const std::string& name) {
    // Mode 0 asks only whether the entry exists, not whether it can be read or written.
    return rtl::access(name, 0) == 0;
}

// Returns why `name` cannot name a new key map file, or empty when it can: a DOS name of 1 to 8
// characters and ".KMF", in the layouts folder, that no file has yet.
std::string refusal_of(const std::string& name) {
    // The screen puts this byte where the user typed a character Windows-1252 cannot hold.
    if (name.find(rtl::cp1252_substitute) != std::string::npos)
        return "The name may only hold characters of the Windows-1252 character set.";
    // The cast keeps accented letters out of this test: as a signed char, 0xE9 would be negative
    // and so below 0x20.
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return "The name may not hold control characters.";
    if (name.find_first_of("/\\") != std::string::npos)
        return "The name may not hold \"/\" or \"\\\": the file goes into the layouts folder.";
    if (name == "." || name == "..") return "\".\" and \"..\" name folders, not files.";
    // A name of 255 characters or more may have been cut by the read, so it is refused before its
    // ending is looked at.
    if (name.size() >= name_field_capacity - 1)
        return "The name must have 1 to 8 characters before \".KMF\".";
    if (!ends_with_ignoring_case(name, key_map_extension)) return "The name must end in \".KMF\".";
    // The 4 is the length of ".KMF", which the check above has proved present. "AB.KMF" leaves
    // "AB", and ".KMF" alone leaves an empty stem, refused next.
    const std::string_view stem = std::string_view(name).substr(0, name.size() - 4);
    if (stem.empty() || stem.size() > stem_limit)
        return "The name must have 1 to 8 characters before \".KMF\".";
    // "A.B.KMF" has the stem "A.B" and is refused here.
    if (stem.find('.') != std::string_view::npos)
        return "The name may only hold the one dot before \"KMF\".";
    // Comes last, so the disk is asked only about a name whose form has passed.
    if (entry_exists(name)) return "The file " + name + " exists already: choose another name.";
    return {};
}

} // namespace

// Returns 0 when a name was accepted, and 1 for another command or a refused name, after telling
// the user why.
int get_save_kek(std::int16_t id) {
    state& s = app();
    if (id != id_save) return 1;
    const HWND dialog = dialog_window(dialog_new_file);
    const std::string name = GetDlgItemText(dialog, id_new_name, name_field_capacity);
    if (const std::string why = refusal_of(name); !why.empty()) {
        MessageBox(dialog, why, "Error", MB_OK | MB_ICONEXCLAMATION);
        return 1;
    }
    s.ini_file = name;
    // WinMain opens s.ini_file right after this dialog, so a new layout starts from the default
    // one and is read like any other file.
    mox::copy("DEFAULT.KMF", s.ini_file);
    return 0;
}

// Reads through s.handle, so the key map file must be open and at its start when the loading
// dialog is constructed.
int loading() {
    return init();
}

} // namespace vk
