// The user's settings: one table of every setting, read at start from a plain INI file that the
// program never writes, and overridden by the command line. What they say reaches the rest of the
// program as the plain values of `settings`; nothing below app/ knows the file exists.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace app {

// Every setting's value for one run. Made by the routines below, which start from the defaults
// of the table.
struct settings {
    bool type{};
    bool on_top{};
    bool zoom{};
    int dwell{}; // milliseconds; 0: off, as for the other times
    int dwell_tolerance{};
    int dwell_repeat{};
    int scan{};
    std::string switch_key{};  // an X keysym's name
    std::string step_switch{}; // empty: none
    int switch_debounce{};
};

// A member of struct settings, as a row of the table names it (declared through this alias,
// which clang-format 14 and 19 lay out alike).
template <typename T>
using settings_member = T settings::*;

// A setting that is on or off: true/false, yes/no, on/off or 1/0 in the file; --NAME turns it
// on and --no-NAME off. One that follows another takes that one's value unless it is given
// itself.
struct switch_kind {
    settings_member<bool> member;
    settings_member<bool> follows = nullptr;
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

// One row of the table: a setting's place in the file, what it holds, its default as the file
// would write it, and one line of help. Its options are --NAME=VALUE, and --NAME and --no-NAME
// where the kind has them, the name written with '-' for '_'.
struct setting {
    std::string_view section;
    std::string_view name;
    std::variant<switch_kind, number_kind, key_kind> kind;
    std::string_view by_default;
    std::string_view help;
};

// Returns every setting, in the order --help lists them.
std::span<const setting> all_settings();

// Returns the setting whose option is `option` (without its leading "--"), or null.
const setting* setting_of_option(std::string_view option);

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
// file, adds one problem and is not waited for.
settings load_settings(const std::string& path, bool named, std::span<const assignment> overrides,
                       std::vector<std::string>& problems);

// Returns the program's folder below the base folder that the environment variable `variable`
// names (XDG_CONFIG_HOME, XDG_STATE_HOME), or below `in_home` in the home folder when that is not
// set to an absolute path: "$XDG_CONFIG_HOME/quillomar-vk".
std::string program_folder(const char* variable, std::string_view in_home);

// Returns where the settings file lies: $XDG_CONFIG_HOME/quillomar-vk/quillomar-vk.conf.
std::string settings_path();

} // namespace app
