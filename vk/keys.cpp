#include "vk/vk.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

#include "mox/moxdialg.hpp"
#include "platform/rtl/cp1252.hpp"
#include "platform/win/win.hpp"

using namespace win;

namespace vk {
namespace {

// Identifiers index the state's arrays in getdata, so a new one must lie within their size.
// Captions are Windows-1252 bytes, and an ampersand is doubled because a single one in a button
// caption marks the next letter as its access key.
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
    // Plain output, shifted output, and whether Caps Lock acts on the key; only the letters set
    // the last.
    key_output out;
};

// Found by searching for the identifier, so gaps do no harm. An ampersand stands single here, as
// this is text to type and not a caption.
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

state& app() {
    return the_state;
}

std::span<const key_row> key_table() {
    return key_rows;
}

// Captions are cleared first so that an identifier without a row ends up with an empty one.
void getdata() {
    state& s = app();
    for (auto& caption : s.button_meaning) caption.clear();
    for (const key_row& row : key_rows) {
        s.section[row.id] = row.section;
        s.button_meaning[row.id] = row.caption;
    }
}

// Returns null for a key that composes nothing, such as Shift or Back Space; callers test for
// that. Otherwise the pointer leads into the constant table and stays valid for the whole run.
const key_output* output_of(std::int16_t id) {
    const auto* row = std::find_if(std::begin(output_rows), std::end(output_rows),
                                   [id](const output_row& r) { return r.id == id; });
    return row == std::end(output_rows) ? nullptr : &row->out;
}

bool on_layout(std::int16_t id) {
    const state& s = app();
    return id >= 10 && id < table_size && !s.button_meaning[id].empty() && s.w[id] > 0 &&
           s.l[id] > 0;
}

std::vector<std::int16_t> keys_typing(char c, bool caps) {
    const std::int16_t shift = on_layout(id_lshift) ? id_lshift : id_rshift;
    for (const output_row& row : output_rows) {
        if (!on_layout(row.id) || row.out.plain.size() != 1) continue;
        const bool shifted_by_caps = caps && row.out.caps;
        if (row.out.plain[0] == c && !shifted_by_caps) return {row.id};
        if (row.out.shifted[0] == c) {
            if (shifted_by_caps) return {row.id};
            if (on_layout(shift)) return {shift, row.id};
        }
    }
    return {};
}

namespace {

constexpr std::string_view click_sound = "KEYHIT.WAV";
constexpr std::string_view caps_on = "Caps Lock x";
constexpr std::string_view caps_off = "Caps Lock  ";

// The text area is read back with this capacity before every append, which is what keeps the
// composed text short.
constexpr int text_area_capacity = 500;

} // namespace

void click() {
    if (!app().row.quiet) sndPlaySound(click_sound, SND_ASYNC);
}

namespace {

void set_caps_caption(bool on) {
    SetDlgItemText(keyboard(), id_capsl, on ? caps_on : caps_off);
}

void hold_key(std::int16_t id, bool held) {
    SendMessage(GetDlgItem(keyboard(), id), BM_SETCHECK, held ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Caps Lock on and Shift armed for the next key are states of their keys as well, for whoever
// does not see the mark in the Caps Lock caption (which stands for either).
void hold_latched_keys() {
    const state& s = app();
    hold_key(id_capsl, s.cap != 0);
    hold_key(id_lshift, s.shift > 1);
    hold_key(id_rshift, s.shift > 1);
    show_modifiers();
}

// Whether a key composes its shifted output now: under Shift, or under Caps Lock when Caps Lock
// acts on it (`capint`).
bool composes_shifted(std::int16_t capint) {
    // With Caps Lock on, the A key gives "A" but the 1 key still gives "1"; under Shift it gives
    // "!". Shift and Caps Lock together do not cancel each other.
    const state& s = app();
    return s.shift != 0 || (s.cap != 0 && capint != 0);
}

void send_key(WORD virtual_key, WORD character) {
    // With KEYEVENTF_UNICODE the scan code field carries a UTF-16 unit and the virtual key must be
    // 0, so callers pass one of the two arguments as 0.
    const DWORD kind = character ? KEYEVENTF_UNICODE : 0;
    const INPUT press[] = {
        {.ki = {.wVk = virtual_key, .wScan = character, .dwFlags = kind}},
        {.ki = {.wVk = virtual_key, .wScan = character, .dwFlags = kind | KEYEVENTF_KEYUP}}};
    // Press and release go in one call so that no other input can fall between them.
    SendInput(2, press, sizeof(INPUT));
}

// The character a Windows-1252 byte stands for, as UTF-16 (each of them fits in one unit).
WORD utf16_of(char byte) {
    const std::string utf8 = rtl::cp1252_to_utf8(std::string_view(&byte, 1));
    // Through unsigned char, since a plain char above 0x7F may be negative and would spoil the
    // shifts below.
    const auto unit = [&utf8](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    if (utf8.size() == 1) return unit(0);
    // For example, byte A3 is C2 A3 in UTF-8: 02 shifted left by 6 is 80, and with 23 that makes
    // 00A3.
    if (utf8.size() == 2) return static_cast<WORD>((unit(0) & 0x1F) << 6 | (unit(1) & 0x3F));
    // For example, byte 80 is E2 82 AC in UTF-8: 2000, 0080 and 002C join to 20AC.
    return static_cast<WORD>((unit(0) & 0x0F) << 12 | (unit(1) & 0x3F) << 6 | (unit(2) & 0x3F));
}

// With typing on, key `id` also reaches the program that has the input focus: Enter, Tab and
// Back Space as those keys (Tab composes spaces, which that program may not want), every other
// typing key as the characters it composes now.
void type_into_focus(std::int16_t id) {
    if (!app().type_into_focus) return;
    // Enter and Tab must return before the table lookup, where they would be sent as a line feed
    // and five spaces. Back Space has no row there and would send nothing.
    if (id == id_enter) return send_key(static_cast<WORD>(VK_RETURN), 0);
    if (id == id_tab) return send_key(static_cast<WORD>(VK_TAB), 0);
    if (id == id_bckspc) return send_key(VK_BACK, 0);
    if (const key_output* out = output_of(id))
        for (char c : composes_shifted(out->caps) ? out->shifted : out->plain)
            send_key(0, utf16_of(c));
}

void shift_command() {
    state& s = app();
    // A second Shift press in a row arrives here with 1 left and cancels, clearing Caps Lock too.
    // After a shifted key the countdown reaches 0 before this test, so Shift arms afresh.
    if (s.shift != 0) {
        s.shift = 0;
        s.cap = 0;
        set_caps_caption(false);
    } else {
        // Two, because key_set_one takes one off before it composes. Shift, A, B runs 2, then 1
        // for "A", then 0 for "b".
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

void back_space_command() {
    state& s = app();
    // pop_back needs a text that is not empty. One character goes per press, so a Tab takes five
    // to remove.
    if (!s.text.empty()) s.text.pop_back();
    SetDlgItemText(keyboard(), id_textarea, s.text);
    click();
}

void about_command() {
    click();
    MessageBox(keyboard(), "     Quillomar Virtual Keyboard V1.3.\n\n", "About...", MB_OK);
}

} // namespace

void clear_command() {
    app().text.clear();
    SetDlgItemText(keyboard(), id_textarea, "");
}

int print_char(std::string_view key_cap, std::string_view key, std::int16_t capint) {
    state& s = app();
    // Once a first key has been printed, the text area is read back before appending, so that
    // changes made in it directly are kept. Until then the text in the state is used.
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

int key_set_one(std::int16_t id) {
    state& s = app();
    if (s.get_next_key_id) {
        choose_target(id);
        return 1;
    }
    if (id == id_edit) edit_command();
    if (id == id_right || id == id_down || id == id_left || id == id_up) arrow_command(id);
    if (id == id_hide) hide_command();
    // Control, Alt and Super leave an armed Shift for the key they go with.
    if (s.shift != 0 && !is_modifier_key(id)) {
        --s.shift;
        s.cap = 0;
        set_caps_caption(false);
    }
    // A key sent with a modifier (or one of the extra keys) composes nothing else.
    const bool sent_as_key = modified_key_command(id);
    if (!sent_as_key) type_into_focus(id);
    if (const key_output* out = output_of(id); out && !sent_as_key)
        print_char(out->shifted, out->plain, out->caps);
    if (id == id_rshift || id == id_lshift) shift_command();
    if (id == id_capsl) caps_lock_command();
    if (id == id_bckspc && !sent_as_key) back_space_command();
    if (id == id_about) about_command();
    if (id == id_clear) clear_command();
    SetDlgItemText(keyboard(), id_copy, "Copy Text");
    if (id == id_copy) {
        mox::copy_string_to_clipboard(s.text);
        SetDlgItemText(keyboard(), id_copy, "Copied");
    }
    hold_latched_keys();
    return 1;
}

} // namespace vk
