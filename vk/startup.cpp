#include "vk/vk.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>

#include "mox/charropp.hpp"
#include "mox/moxdialg.hpp"
#include "platform/rtl/cp1252.hpp"
#include "platform/rtl/rtl.hpp"
#include "platform/win/win.hpp"

using namespace win;

namespace vk {
namespace {

// Whether the open file `handle` is a key map file: the window's section is what makes one, as
// without it there is nothing to show. The file is read from its start and left there.
bool holds_layout(int handle) {
    std::string text;
    const bool layout = read_key_map(handle, text) == 0 &&
                        mox::get_label_end_pos_of_string(text, 0, app().section[id_main]) >= 0;
    rtl::lseek(handle, 0, SEEK_SET);
    return layout;
}

// Whether the layout may replace its file: at once while the file holds what this keyboard read,
// else only when the user, told that another program saved it since, says so. Enter and the
// close box keep the other version.
bool may_replace_layout() {
    if (!changed_since_read()) return true;
    return MessageBox(keyboard(),
                      shown_ini_file() +
                          " has been saved by another program, perhaps another keyboard, since "
                          "this keyboard opened it.\n\nReplace that version with this keyboard's "
                          "layout? No keeps it.",
                      "Save", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
}

// A companion file that cannot be read leaves the layout without extra keys, and one with
// problems gives what it can: either way the user is told, once, before the keyboard shows.
void read_extra_keys_of_layout() {
    const state& s = app();
    std::string told;
    if (read_companion() != 0) {
        told = "Unable to read file " + rtl::utf8_to_cp1252(companion_of(s.ini_file)) +
               ": the keyboard has no extra keys";
    } else {
        constexpr std::size_t shown_problems = 10;
        const std::vector<extra_problem>& problems = s.extra.problems;
        const std::string file =
            s.ini_file_as_given ? rtl::utf8_to_cp1252(s.extra.file) : s.extra.file;
        for (std::size_t i = 0; i < problems.size() && i < shown_problems; ++i)
            told +=
                file + ":" + std::to_string(problems[i].line) + ": " + problems[i].message + "\n";
        if (problems.size() > shown_problems)
            told += "and " + std::to_string(problems.size() - shown_problems) + " more\n";
    }
    if (!told.empty()) MessageBox(HWND{}, told, "Extra keys", MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

int WinMain(HINSTANCE hInst, HINSTANCE, const char* lpCmdLine, int) {
    state& s = app();
    mox::runner_state& r = mox::runner();
    r.hInst2 = hInst;
    r.constructor = constructor;
    r.window_keycode_modules = window_keycode_modules;
    r.destructor = destructor;
    getdata();
    if (lpCmdLine && *lpCmdLine) {
        s.ini_file = lpCmdLine;
        s.ini_file_as_given = true;
    } else {
        mox::MoxDialog(dialog_file_choice);
        if (s.new_file) mox::MoxDialog(dialog_new_file);
    }
    // A layout the command line names is the whole of what the user asked for: when it cannot
    // be opened, the keyboard could not start.
    const int not_opened = lpCmdLine && *lpCmdLine ? 1 : 0;
    s.handle = rtl::open(s.ini_file, O_RDONLY | rtl::O_TEXT | ini_file_naming());
    if (s.handle < 0) {
        if (not_opened) s.not_opened = "cannot be opened (" + rtl::error_text(errno) + ")";
        MessageBox(HWND{}, "Unable to open file " + shown_ini_file(), "Error", MB_OK);
        return not_opened;
    }
    if (!holds_layout(s.handle)) {
        rtl::close(s.handle);
        s.handle = -1;
        if (not_opened) s.not_opened = "is not a key map file: it has no [main] section";
        MessageBox(HWND{}, "Not a key map file " + shown_ini_file(), "Error", MB_OK);
        return not_opened;
    }
    init();
    rtl::close(s.handle);
    s.handle = -1;
    read_extra_keys_of_layout();
    mox::mox_dialog(dialog_keyboard);
    ShowWindow(keyboard(), SW_HIDE);
    return 0;
}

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

int window_keycode_modules(std::int16_t winid, std::int16_t code) {
    state& s = app();
    switch (winid) {
    case dialog_keyboard:
        s.return_code = wrap16(keyboard_command(code));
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
    save_learnt_words();
    if (app().allow_edit == 0) {
        DestroyWindow(keyboard());
        return 0;
    }
    click();
    const int answer = MessageBox(keyboard(), save_question, "Save", MB_YESNO | MB_ICONQUESTION);
    // A question of Yes and No is left this way only through the way back to the keyboard that
    // the access methods offer on it.
    if (answer == IDCANCEL) return mox::dialog_goes_on;
    if (answer != IDNO && may_replace_layout()) write_data();
    return 0;
}

int get_file_constr() {
    const HWND dialog = dialog_window(dialog_file_choice);
    CreateWindow("LISTBOX", "Key map files", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 23, 10, 105, 180,
                 dialog, id_file_list, mox::runner().hInst2);
    DlgDirList(dialog, "*.KMF", id_file_list, 0, DDL_READWRITE);
    return 0;
}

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

// A new key map file starts as a copy of this one.
constexpr std::string_view layout_template = "DEFAULT.KMF";

// Control characters: C0, DEL, and the five bytes Windows-1252 leaves undefined, which stand for
// the C1 control characters of the same numbers.
bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F ||
           byte == 0x90 || byte == 0x9D;
}

// A blank as the name field holds it: a space or a no-break space.
bool is_blank(char c) {
    return c == ' ' || c == '\xA0';
}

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
    return rtl::access(name, 0) == 0;
}

// The refusal of a name that an entry of the layouts folder has.
std::string taken(const std::string& name) {
    return "The file " + name + " exists already: choose another name.";
}

// Returns why `name` cannot name a new key map file, or empty when it can: a DOS name of 1 to 8
// characters and ".KMF", in the layouts folder, that no file has yet.
std::string refusal_of(const std::string& name) {
    // The screen puts this byte where the user typed a character Windows-1252 cannot hold.
    if (name.find(rtl::cp1252_substitute) != std::string::npos)
        return "The name may only hold characters of the Windows-1252 character set.";
    if (std::any_of(name.begin(), name.end(), is_control))
        return "The name may not hold control characters.";
    if (name.find_first_of("/\\") != std::string::npos)
        return "The name may not hold \"/\" or \"\\\": the file goes into the layouts folder.";
    if (name == "." || name == "..") return "\".\" and \"..\" name folders, not files.";
    if (name.size() >= name_field_capacity - 1)
        return "The name must have 1 to 8 characters before \".KMF\".";
    if (!ends_with_ignoring_case(name, key_map_extension)) return "The name must end in \".KMF\".";
    const std::string_view stem = std::string_view(name).substr(0, name.size() - 4);
    if (stem.empty() || stem.size() > stem_limit)
        return "The name must have 1 to 8 characters before \".KMF\".";
    if (stem.find('.') != std::string_view::npos)
        return "The name may only hold the one dot before \"KMF\".";
    // Such a name would show in the list as ".KMF" alone.
    if (std::all_of(stem.begin(), stem.end(), is_blank))
        return "The name must have a character other than a blank before \".KMF\".";
    if (entry_exists(name)) return taken(name);
    return {};
}

// Returns 0 with the whole file `name` in `bytes`, or -1 with errno set.
int read_whole(std::string_view name, std::string& bytes) {
    const int handle = rtl::open(name, O_RDONLY | rtl::O_BINARY);
    if (handle < 0) return -1;
    char piece[4096];
    int got;
    while ((got = rtl::read(handle, piece, sizeof piece)) > 0)
        bytes.append(piece, static_cast<std::size_t>(got));
    const int error = errno;
    rtl::close(handle);
    errno = error;
    return got == 0 ? 0 : -1;
}

// Returns 0 after making `name` a new file holding a copy of the template, or -1 with errno set
// and no file of that name left: EEXIST when an entry of that name appeared after the check
// (created exclusively, the new file follows no link planted under its name).
int create_layout(const std::string& name) {
    std::string bytes;
    if (read_whole(layout_template, bytes) != 0) return -1;
    return rtl::create_file(name, bytes, rtl::O_BINARY);
}

} // namespace

int get_save_kek(std::int16_t id) {
    state& s = app();
    if (id != id_save) return 1;
    const HWND dialog = dialog_window(dialog_new_file);
    const std::string name = GetDlgItemText(dialog, id_new_name, name_field_capacity);
    std::string why = refusal_of(name);
    if (why.empty() && s.after_name_check) s.after_name_check(name);
    if (why.empty() && create_layout(name) != 0)
        why = errno == EEXIST ? taken(name) : "Unable to create file " + name;
    if (!why.empty()) {
        MessageBox(dialog, why, "Error", MB_OK | MB_ICONEXCLAMATION);
        return 1;
    }
    s.ini_file = name;
    return 0;
}

int loading() {
    return init();
}

} // namespace vk
