// The user's settings: one table of every setting, read at start from a plain INI file that the
// program never writes, and overridden by the command line. What they say reaches the rest of the
// program as the plain values of `settings`; nothing below app/ knows the file exists.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/qt/access/choices.hpp"

namespace app {

// Every setting's value for one run, each with its default; the access methods' settings are
// theirs, with their own defaults. Made by the routines below.
struct settings {
    bool type = false;
    bool on_top = false;
    bool zoom = false;
    bool auto_show = false;
    bool tray = false;
    std::string dock{};    // "bottom" or "top"; empty: not docked
    int predict_words = 0; // suggestions in the row above the layout; 0: no row
    bool learn_words = true;
    win::qt::access::settings access{};
};

// Where a row of the table keeps its value: a member of struct settings, or of the access
// methods' settings it holds.
// (The pointers are declared through aliases, which clang-format 14 and 19 lay out alike.)
template <typename T>
using own_member = T settings::*;
template <typename T>
using access_member = T win::qt::access::settings::*;

template <typename T>
struct settings_member {
    own_member<T> own = nullptr;
    access_member<T> access = nullptr;

    constexpr settings_member() = default;
    constexpr settings_member(own_member<T> member) : own(member) {}
    constexpr settings_member(access_member<T> member) : access(member) {}

    T& of(settings& values) const { return own ? values.*own : values.access.*access; }
    const T& of(const settings& values) const { return own ? values.*own : values.access.*access; }
    explicit operator bool() const { return own || access; }
    friend bool operator==(const settings_member&, const settings_member&) = default;
};

// A setting that is on or off: true/false, yes/no, on/off or 1/0 in the file; --NAME turns it
// on and --no-NAME off. One that follows another takes that one's value unless it is given
// itself.
struct switch_kind {
    settings_member<bool> member;
    settings_member<bool> follows = {};
};

// A whole number from `low` to `high`, in `unit` (shown as the option's value, e.g. MS); with
// `may_be_off`, the word "off" (and --no-NAME) gives 0, which the setting's user reads as off.
// With `bare`, --NAME alone gives that value; else the option needs one.
struct number_kind {
    settings_member<int> member;
    int low;
    int high;
    std::string_view unit;
    bool may_be_off = false;
    std::string_view bare = {};
};

// A key named by its X keysym ("F12"). A key that types text (letters, digits, punctuation,
// space, Return, Tab, Back Space) or is a modifier or lock key cannot be one: it would take away
// what the keyboard types. With `may_be_off`, "off" (and --no-NAME) gives none, the empty text.
struct key_kind {
    settings_member<std::string> member;
    bool may_be_off = false;
};

// One of a few words, each in `words` ("bottom|top"), shown as the option's value; "off" (and
// --no-NAME) gives the empty text.
struct word_kind {
    settings_member<std::string> member;
    std::string_view words;
};

// One row of the table: a setting's place in the file, what it holds, and one line of help. Its
// options are --NAME=VALUE, and --NAME and --no-NAME where the kind has them, the name written
// with '-' for '_'. Its default is its member's.
struct setting {
    std::string_view section;
    std::string_view name;
    std::variant<switch_kind, number_kind, key_kind, word_kind> kind;
    std::string_view help;
    std::string_view option = {}; // the options' name where it is not the setting's
};

// Returns every setting, in the order --help lists them.
std::span<const setting> all_settings();

// Returns the setting whose option is `option` (without its leading "--"), or null.
const setting* setting_of_option(std::string_view option);

// Returns `row`'s default as the file would write it ("F12", "off", "false").
std::string default_text(const setting& row);

// Returns the name of `row`'s options, without the leading "--" ("on-top").
std::string option_name(const setting& row);

// One value given on the command line, as the file would give it.
struct assignment {
    const setting* row;
    std::string value;
};

// Returns an empty text after storing `value` in `row`'s member of `into`, or, leaving `into`
// as it was, what is wrong with it ("takes true or false").
std::string assign(const setting& row, std::string_view value, settings& into);

// Returns the settings that `text`, the contents of the settings file `file`, gives and then
// `overrides` change. Each line of the text that cannot be used adds to `problems` one line
// naming the file, the line number and what is wrong, and changes nothing. A step switch that
// the file and the options together make the switch key itself is left off, with one line more.
settings settings_from(std::string_view text, std::string_view file,
                       std::span<const assignment> overrides, std::vector<std::string>& problems);

// Returns the settings of the file at `path`, then of `overrides`, as settings_from() does; a
// file that is not there gives the defaults, and says so in `problems` only when `named` (the
// user asked for it by --settings). A file that cannot be read, such as one that is not a regular
// file, adds one problem and is not waited for. Beyond 20 problems, one more tells how many
// there are besides.
settings load_settings(const std::string& path, bool named, std::span<const assignment> overrides,
                       std::vector<std::string>& problems);

// Returns the program's folder below the base folder that the environment variable `variable`
// names (XDG_CONFIG_HOME, XDG_STATE_HOME), or below `in_home` in the home folder when that is not
// set to an absolute path: "$XDG_CONFIG_HOME/quillomar-vk".
std::string program_folder(const char* variable, std::string_view in_home);

// Returns where the settings file lies: $XDG_CONFIG_HOME/quillomar-vk/quillomar-vk.conf.
std::string settings_path();

} // namespace app
