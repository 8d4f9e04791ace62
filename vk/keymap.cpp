#include "vk/vk.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "mox/charropp.hpp"
#include "mox/mox.hpp"
#include "platform/rtl/cp1252.hpp"
#include "platform/rtl/rtl.hpp"
#include "platform/win/win.hpp"

using namespace win;

namespace vk {
namespace {

// A key map file is read up to the label routines' text limit; what lies beyond is ignored.
constexpr unsigned key_map_limit = 64 * 1024;

} // namespace

// A place may be negative, down to -place_limit, unlike a size, which stops at 0.
std::int16_t shown_place(std::int16_t stored) {
    return static_cast<std::int16_t>(std::clamp<int>(stored, -place_limit, place_limit));
}

std::int16_t shown_size(std::int16_t stored) {
    return static_cast<std::int16_t>(std::clamp<int>(stored, 0, size_limit));
}

namespace {

// The value to save: the file's own (`read`) while the value is still what was shown of it, so
// that a value the user left alone is written back as it was read, also one beyond a bound.
int saved(int now, int shown, std::int16_t read) {
    // For example, a width of -5 in the file is shown as 0. While it is still 0, -5 is written
    // back; once it has become 7, 7 is written.
    return now == shown ? read : now;
}

// The order in which the key sections are written.
constexpr std::int16_t section_order[] = {
    38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    20, 21, 22, 23, 24, 25, 26, 28, 35, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58,
    59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 76, 77, 78, 75,
};

std::int16_t number_in(std::string_view text, std::string_view section, std::string_view label) {
    return mox::char_to_int(mox::get_variable_of_label_in_section_of_string(text, section, label));
}

} // namespace

// Returns -1, with an empty text, only when the very first read fails. A failure after some bytes
// have arrived ends the text there and still counts as success.
int read_key_map(int handle, std::string& text) {
    text.assign(key_map_limit, '\0');
    std::size_t used = 0;
    // One read may deliver less than was asked for, so reading goes on until the end of the file
    // or the limit.
    while (used < text.size()) {
        const int got = rtl::read(handle, text.data() + used, text.size() - used);
        if (got < 0 && used == 0) {
            text.clear();
            return -1;
        }
        if (got <= 0) break;
        used += static_cast<std::size_t>(got);
    }
    text.resize(used);
    // The text ends at its first NUL byte. c_str() supplies a terminator, so strlen also stops
    // when the file fills the whole limit.
    text.resize(std::strlen(text.c_str()));
    return 0;
}

namespace {

void append_number(std::string& text, std::string_view label, int value) {
    text += label;
    text += mox::int_to_char(value, 0);
}

std::string layout_text() {
    const state& s = app();
    std::string text = "\n//Quillomar Virtual Keyboard Key Map File.\n\n[edit controls]\n\n";
    // The state saved is whether the id_down button is visible at this moment, not the value of
    // hide_edit.
    text += IsWindowVisible(GetDlgItem(keyboard(), id_down)) ? "initial_state=SHOW"
                                                             : "initial_state=HIDE";
    text += "\n";
    text += s.allow_edit ? "allow_edit=TRUE" : "allow_edit=FALSE";
    append_number(text, "\nx=", saved(s.x[id_edit], shown_place(s.read.editx), s.read.editx));
    // The table holds the button's place with edit_button_offset added, so the offset comes off
    // before the comparison; otherwise an untouched value would look changed.
    append_number(
        text,
        "\ny=", saved(s.y[id_edit] - edit_button_offset, shown_place(s.read.edity), s.read.edity));
    append_number(text, "\ndirection_jump=", s.direction_jump);
    append_number(text, "\nsize_change=", s.size_change);
    RECT frame;
    GetWindowRect(keyboard(), &frame);
    // The main window is measured where it now stands and compared with the table's entry. Its
    // width is a difference of edges: left 100 and right 740 give w=640.
    append_number(text, "\n\n[main]\n\nx=", saved(frame.left, s.x[id_main], s.read.x[id_main]));
    append_number(text, "\ny=", saved(frame.top, s.y[id_main], s.read.y[id_main]));
    append_number(text, "\nw=", saved(frame.right - frame.left, s.w[id_main], s.read.w[id_main]));
    append_number(text, "\nh=", saved(frame.bottom - frame.top, s.l[id_main], s.read.l[id_main]));
    // The main section is not in this order, having been written above, nor are the identifiers
    // whose section name is only "[]".
    for (std::int16_t id : section_order) {
        text += "\n\n";
        text += s.section[id];
        text += "\n";
        append_number(text, "\nx=", saved(s.x[id], shown_place(s.read.x[id]), s.read.x[id]));
        append_number(text, "\ny=", saved(s.y[id], shown_place(s.read.y[id]), s.read.y[id]));
        append_number(text, "\nw=", saved(s.w[id], shown_size(s.read.w[id]), s.read.w[id]));
        append_number(text, "\nh=", saved(s.l[id], shown_size(s.read.l[id]), s.read.l[id]));
    }
    return text;
}

} // namespace

int init() {
    state& s = app();
    std::string text;
    const int result = read_key_map(s.handle, text);
    s.ini_text = text;
    for (std::int16_t i = 10; i < table_size; ++i) {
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
    if (mox::get_variable_of_label_in_section_of_string(text, edit_section, "initial_state=") !=
        "HIDE")
        s.hide_edit = 0;
    if (mox::get_variable_of_label_in_section_of_string(text, edit_section, "allow_edit=") !=
        "TRUE") {
        s.allow_edit = 0;
        s.hide_edit = 1;
    }
    if (s.new_file) {
        s.allow_edit = 1;
        s.hide_edit = 0;
    }
    return result;
}

int ini_file_naming() {
    return app().ini_file_as_given ? rtl::O_HOST_NAME : 0;
}

// A name kept as given is UTF-8 and is converted to Windows-1252 for the message; any other is
// shown as it stands.
std::string shown_ini_file() {
    const state& s = app();
    return s.ini_file_as_given ? rtl::utf8_to_cp1252(s.ini_file) : s.ini_file;
}

bool changed_since_read() {
    const state& s = app();
    const int handle = rtl::open(s.ini_file, O_RDONLY | rtl::O_TEXT | ini_file_naming());
    if (handle < 0) return false;
    std::string now;
    const bool read = read_key_map(handle, now) == 0;
    rtl::close(handle);
    return read && now != s.ini_text;
}

int write_data() {
    const state& s = app();
    if (rtl::replace_file(s.ini_file, layout_text(), rtl::O_TEXT | ini_file_naming()) == 0)
        return write_companion();
    MessageBox(keyboard(), "Unable to save file " + shown_ini_file(), "Error", MB_OK);
    return -1;
}

} // namespace vk
