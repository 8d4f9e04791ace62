/*
 * Holds the table of settings and turns the text of a settings file and the command line's values
 * into one `settings`. Each value goes through assign, which picks by the row's kind the function
 * that checks the text and writes the member, or says why not and writes nothing. load_settings
 * reads the file; settings_from feeds its lines and then the overrides to a draft, which remembers
 * the rows that were given. Only when all are in does the draft's finished settle the switches
 * that follow another. Wrong lines become messages in `problems` and do not stop the reading.
 */
#include "app/settings.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <system_error>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "platform/rtl/rtl.hpp"

namespace app {
namespace {

using access_settings = win::qt::access::settings;

// Adding a setting is one member with its default (of `settings`, or of the access methods'
// settings for one of theirs) and one row here; README and the manual page hold the same table
// for the user.
constexpr setting table[] = {
    {"typing", "type", switch_kind{&settings::type, &settings::auto_show},
     "also type each key into the program that has the input focus: on X11 through the X Test "
     "extension; on Wayland through the compositor's virtual keyboard (sway, labwc, Wayfire, "
     "Hyprland, river), else through the desktop portal (GNOME, KDE Plasma), whose desktop may "
     "first ask to allow remote interaction. The keyboard then stays on top and never takes the "
     "focus; Enter, Tab and Back Space type those keys"},
    {"window", "on_top", switch_kind{&settings::on_top, &settings::type},
     "keep the keyboard window above other windows (on by default with --type)"},
    {"window", "zoom", switch_kind{&settings::zoom},
     "draw the keys larger or smaller as the window is resized, and open each layout at the "
     "size it was given last"},
    {"window", "auto_show", switch_kind{&settings::auto_show},
     "keep the keyboard hidden until a text field of any program has the focus, as the "
     "desktop's accessibility tells it, and hide it half a second after the focus has gone "
     "elsewhere; turns the desktop's accessibility on, and typing into programs unless --no-type "
     "is given. It opens the layout it had last"},
    {"window", "tray", switch_kind{&settings::tray},
     "show an icon in the desktop's status area, whose click shows or hides the keyboard and "
     "whose menu has Show/Hide and Quit (always with --auto-show)"},
    {"window", "dock", word_kind{&settings::dock, "bottom|top"},
     "stand at the bottom or top edge of the screen, as wide as the screen with the keys drawn "
     "to that width, without a frame, and keep that strip free of other windows where the "
     "window manager allows"},
    {"predict", "words", number_kind{&settings::predict_words, 1, 8, "N", true, "5"},
     "show a row of N word suggestions above the layout (5 when not given): while a word is "
     "typed the likeliest words that begin with its letters, after a space the likeliest next "
     "words; choosing one types the rest of it and a space",
     "predict"},
    {"predict", "learn", switch_kind{&settings::learn_words},
     "learn the words typed, with the word before each, so that they are suggested too",
     "learn-words"},
    {"access", "dwell", number_kind{&access_settings::dwell, 200, 5000, "MS", true, "1000"},
     "press a key, button, radio button or list entry of any window by resting the pointer on "
     "it for MS milliseconds (1000 when not given); a bar fills on it meanwhile. Each window "
     "then has a band with \"Close\", the keyboard's also \"Pause\""},
    {"access", "dwell_tolerance", number_kind{&access_settings::dwell_tolerance, 1, 100, "PIXELS"},
     "how far the resting pointer may stray before the dwell starts over"},
    {"access", "dwell_repeat", number_kind{&access_settings::dwell_repeat, 200, 5000, "MS", true},
     "press again every MS milliseconds while the pointer stays on a control (off: only once it "
     "has left and come back)"},
    {"access", "scan", number_kind{&access_settings::scan, 300, 5000, "MS", true, "1000"},
     "switch scanning: highlight the keyboard's rows, then the keys of the chosen row, or a "
     "dialog's controls, one every MS milliseconds (1000 when not given); the switch key or any "
     "mouse button on a window of the keyboard chooses. Three rounds without a press stop it "
     "until the next press. Each window then has a band with \"Close\""},
    {"access", "switch", key_kind{&access_settings::switch_key},
     "the switch key, named by its X keysym; it is taken from every program while the keyboard "
     "scans"},
    {"access", "step_switch", key_kind{&access_settings::step_switch, true},
     "a second switch key that moves the highlight on; scanning then waits for it instead of "
     "the time"},
    {"access", "switch_debounce", number_kind{&access_settings::switch_debounce, 0, 1000, "MS"},
     "a switch press this soon after the one before is ignored"},
};

// More than any settings file holds; a larger one, or one that never ends, is not read on.
constexpr std::size_t most_read = 64 * 1024;

// The problems of one file said one by one; only their number is told of the rest.
constexpr std::size_t most_told = 20;

// Overloads for std::visit, one lambda per kind of setting.
template <class... Ways>
struct each_kind : Ways... {
    using Ways::operator()...;
};
// Clang 14 deduces the lambdas' types only from a guide.
template <class... Ways>
each_kind(Ways...) -> each_kind<Ways...>;

using rtl::same_ignoring_case;

// Returns a view into `text`, empty when it holds only spaces and tabs. In "  a b " the first
// other character is at 2 and the last at 4, so 3 characters are kept. A '\r' is not trimmed;
// settings_from takes it off.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Returns 1 or 0 for a word that says on or off, else -1.
int switch_word(std::string_view word) {
    // The whole word has to match, in either case of letters: "Yes" is on, while "y" and an empty
    // word give -1.
    for (std::string_view on : {"true", "yes", "on", "1"})
        if (same_ignoring_case(word, on)) return 1;
    for (std::string_view off : {"false", "no", "off", "0"})
        if (same_ignoring_case(word, off)) return 0;
    return -1;
}

std::string assign_switch(const switch_kind& kind, std::string_view value, settings& into) {
    const int on = switch_word(value);
    // The assign functions return the rest of a sentence; callers put the setting's name in front,
    // as in "zoom takes true or false".
    if (on < 0) return "takes true or false";
    kind.member.of(into) = on == 1;
    return {};
}

std::string assign_number(const number_kind& kind, std::string_view value, settings& into) {
    const std::string range = std::to_string(kind.low) + " to " + std::to_string(kind.high);
    // For dwell_repeat this reads "takes a whole number from 200 to 5000, or off".
    const std::string expected = "takes a whole number from " + range +
                                 (kind.may_be_off ? std::string(", or off") : std::string());
    // Off is stored as 0, so a row that may be off needs a `low` above 0, or the two could not be
    // told apart. The digit "0" is then refused as out of range: for dwell only "off" turns it
    // off.
    if (kind.may_be_off && same_ignoring_case(value, "off")) {
        kind.member.of(into) = 0;
        return {};
    }
    int number = 0;
    // from_chars stops at the first character that is no digit, so `end` has to be compared as
    // well: "500ms" would otherwise pass as 500. A number too large for an int comes back as an
    // error.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size())
        return expected;
    if (number < kind.low || number > kind.high) return expected;
    kind.member.of(into) = number;
    return {};
}

// Returns why the key named `name` cannot be a switch, or empty when it can.
std::string switch_refusal(std::string_view name) {
    // Xlib needs a text that ends in a zero byte, which a view into a line does not have.
    const std::string named(name);
    const KeySym sym = XStringToKeysym(named.c_str());
    if (sym == NoSymbol)
        return "takes the name of an X keysym, and no key is named '" + named + "'";
    // A switch key is taken from every program, so a key needed for typing cannot serve. Keysyms
    // of Latin-1 characters equal their codes ('a' is 0x61), and those made from Unicode lie above
    // 0x1000000. Function keys lie between: F12 is 0xFFC9 and passes.
    const bool types = (sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF) ||
                       sym >= 0x1000000 || sym == XK_Return || sym == XK_Tab ||
                       sym == XK_BackSpace || sym == XK_KP_Enter || sym == XK_KP_Tab ||
                       sym == XK_KP_Space;
    if (types) return "cannot be '" + named + "', a key that types text";
    // IsModifierKey covers Shift, Control, Num Lock and the like, but not Scroll Lock, so that one
    // is named here.
    if (IsModifierKey(sym) || sym == XK_Scroll_Lock)
        return "cannot be '" + named + "', a modifier or lock key";
    return {};
}

// Returns true when `a` and `b` name the same key ("F12" and "F12", or a name and its alias).
bool same_key(const std::string& a, const std::string& b) {
    // Keysyms are compared because a key can have two names: "Prior" and "Page_Up" are the same
    // key. Two unknown names would also compare equal, as both give NoSymbol, but assign_key
    // stores no such name.
    return XStringToKeysym(a.c_str()) == XStringToKeysym(b.c_str());
}

std::string assign_key(const key_kind& kind, std::string_view value, settings& into) {
    // Off is stored as an empty name. Where a row may not be off, "off" goes on to be looked up as
    // a key's name and is refused.
    if (kind.may_be_off && same_ignoring_case(value, "off")) {
        kind.member.of(into).clear();
        return {};
    }
    if (std::string refusal = switch_refusal(value); !refusal.empty()) return refusal;
    kind.member.of(into) = std::string(value);
    return {};
}

std::string assign_word(const word_kind& kind, std::string_view value, settings& into) {
    if (same_ignoring_case(value, "off")) {
        kind.member.of(into).clear();
        return {};
    }
    // Takes the words between the bars one by one. For "bottom|top" the first bar is at 6, so
    // "bottom" is tried and 7 characters go; then no bar is left and "top" is tried whole.
    for (std::string_view words = kind.words; !words.empty();) {
        const auto bar = std::min(words.find('|'), words.size());
        if (same_ignoring_case(value, words.substr(0, bar))) {
            // The table's spelling is stored, not the user's, so "TOP" becomes "top" and readers
            // of the member need not ignore case.
            kind.member.of(into) = std::string(words.substr(0, bar));
            return {};
        }
        // There is no bar after the last word, and removing more than the view holds is undefined.
        words.remove_prefix(std::min(bar + 1, words.size()));
    }
    std::string named(kind.words);
    std::replace(named.begin(), named.end(), '|', ',');
    return "takes one of " + named + " or off";
}

// Returns `row`'s value in `values`, as the file would write it.
std::string value_text(const setting& row, const settings& values) {
    // The reverse of assign: an empty text or a 0 that stands for off is written "off" again.
    // std::visit needs one return type from all four lambdas, hence the explicit std::string.
    return std::visit(
        each_kind{
            [&](const switch_kind& k) {
                return std::string(k.member.of(values) ? "true" : "false");
            },
            [&](const number_kind& k) {
                // Without may_be_off a 0 is a plain number: switch_debounce shows "0".
                return k.may_be_off && k.member.of(values) == 0
                           ? std::string("off")
                           : std::to_string(k.member.of(values));
            },
            [&](const key_kind& k) {
                return k.member.of(values).empty() ? std::string("off") : k.member.of(values);
            },
            [&](const word_kind& k) {
                return k.member.of(values).empty() ? std::string("off") : k.member.of(values);
            },
        },
        row.kind);
}

// Section and name must match exactly, case included, unlike the words that values are made of.
// The pointer leads into the table itself, which draft relies on.
const setting* find_setting(std::string_view section, std::string_view name) {
    for (const setting& row : table)
        if (row.section == section && row.name == name) return &row;
    return nullptr;
}

bool section_exists(std::string_view section) {
    return std::any_of(std::begin(table), std::end(table),
                       [section](const setting& row) { return row.section == section; });
}

// Returns what is wrong with `name` in `section`, which holds no such setting.
std::string unknown_setting(std::string_view section, std::string_view name) {
    // A known name in the wrong place is the likelier slip, so it is looked for first: zoom under
    // [access], or before any section, is told that it belongs in [window].
    for (const setting& row : table)
        if (row.name == name)
            return "'" + std::string(name) + "' belongs in [" + std::string(row.section) + "]";
    if (section.empty()) return "'" + std::string(name) + "' comes before any [section]";
    return "[" + std::string(section) + "] has no setting '" + std::string(name) + "'";
}

// The settings being made: their values, which of them the user gave (a setting that follows
// another does so only when not given itself), and where: the file's "FILE:LINE" that is being
// read, empty for the command line.
struct draft {
    settings values{};
    // `given` and `given_at` run parallel to the table: entry i belongs to table[i].
    std::vector<bool> given = std::vector<bool>(std::size(table));
    std::vector<std::string> given_at = std::vector<std::string>(std::size(table));
    std::string place;

    // A refused value changes nothing: an earlier good one stays, and a row without one still
    // counts as not given. When a setting is given twice, the later good value wins.
    std::string give(const setting& row, std::string_view value) {
        std::string problem = assign(row, value, values);
        if (!problem.empty()) return problem;
        // The index comes from the row's address, so `row` must be an element of `table`, not a
        // copy of one.
        const auto i = static_cast<std::size_t>(&row - table);
        given[i] = true;
        given_at[i] = place;
        return {};
    }

    // Returns what `row` now holds, as a message names it.
    std::string held(const setting& row) const {
        const auto* kind = std::get_if<switch_kind>(&row.kind);
        // A switch that follows another is settled only in finished, so its present value may not
        // be the final one. The message then names the switch it follows: a wrong on_top "follows
        // type".
        if (kind && kind->follows && !given[static_cast<std::size_t>(&row - table)]) {
            for (const setting& other : table) {
                const auto* followed = std::get_if<switch_kind>(&other.kind);
                if (followed && followed->member == kind->follows)
                    return "follows " + std::string(other.name);
            }
        }
        return "stays " + value_text(row, values);
    }

    // Returns the settings as made; a step switch that is the switch key itself (which would
    // then only ever select, and the highlight never move) is left off, saying so in `problems`.
    settings finished(std::vector<std::string>& problems) {
        // The order of the rows matters: a switch must stand above those that follow it, unless
        // the one followed follows nothing itself. With auto_show alone given, type takes its
        // value first and on_top then takes type's. With type also given as off, type keeps that
        // and on_top is off too.
        for (std::size_t i = 0; i < std::size(table); ++i) {
            const auto* kind = std::get_if<switch_kind>(&table[i].kind);
            if (kind && kind->follows && !given[i])
                kind->member.of(values) = kind->follows.of(values);
        }
        const setting* step = find_setting("access", "step_switch");
        access_settings& access = values.access;
        // Checked only now because either key may come from the file or the command line, in any
        // order.
        if (!access.step_switch.empty() && same_key(access.step_switch, access.switch_key)) {
            // Empty when the command line gave the key; the message then starts without a place.
            const std::string& at = given_at[static_cast<std::size_t>(step - table)];
            problems.push_back((at.empty() ? "" : at + ": ") + "step_switch " + access.step_switch +
                               " is the switch key as well; it stays off");
            access.step_switch.clear();
        }
        return values;
    }
};

// Reads one line of the file into `into`; returns what is wrong with it, or an empty text.
// `section` is the section the line lies in, changed by a section's header.
std::string read_line(std::string_view line, std::string& section, bool& section_known,
                      draft& into) {
    line = trimmed(line);
    // Comments are whole lines only. A '#' further on belongs to the value, so "zoom = true # big"
    // is refused.
    if (line.empty() || line[0] == '#' || line[0] == ';') return {};
    if (line[0] == '[') {
        if (line.back() != ']') return "a section's name ends in ']'";
        // Cuts the two brackets off: "[window]" has 8 characters and leaves 6. Spaces inside the
        // brackets are dropped as well.
        section = std::string(trimmed(line.substr(1, line.size() - 2)));
        section_known = section_exists(section);
        if (!section_known) return "unknown section [" + section + "]; its lines are not read";
        return {};
    }
    // The lines of a section already named unknown are not named again.
    if (!section_known) return {};
    // The first '=' ends the name; any later one is part of the value.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return "not a setting (NAME = VALUE) nor a [section]";
    const std::string_view name = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    const setting* row = find_setting(section, name);
    if (!row) return unknown_setting(section, name);
    const std::string problem = into.give(*row, value);
    if (problem.empty()) return {};
    // give has changed nothing here, so held tells the value from before: after a good "zoom =
    // true", a line "zoom = maybe" ends in "it stays true".
    return std::string(name) + " " + problem + "; it " + into.held(*row);
}

} // namespace

// The span views the static table, so pointers to its rows stay valid while the program runs.
std::span<const setting> all_settings() {
    return table;
}

std::string default_text(const setting& row) {
    // These settings have not been through finished, so a switch that follows another shows its
    // own default.
    return value_text(row, settings{});
}

std::string option_name(const setting& row) {
    // A row's own option name goes before its name in the file: `words` is --predict, while
    // dwell_tolerance becomes --dwell-tolerance.
    std::string name(row.option.empty() ? row.name : row.option);
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

// Takes the name without its dashes. Option names have to differ between rows, as the first match
// is returned.
const setting* setting_of_option(std::string_view option) {
    for (const setting& row : table)
        if (option_name(row) == option) return &row;
    return nullptr;
}

// A kind added to the variant needs a lambda here and in value_text before this compiles.
std::string assign(const setting& row, std::string_view value, settings& into) {
    return std::visit(each_kind{
                          [&](const switch_kind& k) { return assign_switch(k, value, into); },
                          [&](const number_kind& k) { return assign_number(k, value, into); },
                          [&](const key_kind& k) { return assign_key(k, value, into); },
                          [&](const word_kind& k) { return assign_word(k, value, into); },
                      },
                      row.kind);
}

settings settings_from(std::string_view text, std::string_view file,
                       std::span<const assignment> overrides, std::vector<std::string>& problems) {
    draft made;
    std::string section;
    // True before the first header, so that a setting up there is reported instead of being
    // skipped like the lines of an unknown section.
    bool section_known = true;
    // These three bytes are the UTF-8 byte order mark; left in, they would hide the '[' or the
    // name that begins the first line.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Blank lines and comments are counted too, so the number is the one an editor shows.
    for (int number = 1; !text.empty(); ++number) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its line break; then all that is left goes.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Set before the line is read, because give stores it as the setting's place.
        made.place = std::string(file) + ":" + std::to_string(number);
        const std::string problem = read_line(line, section, section_known, made);
        if (!problem.empty()) problems.push_back(made.place + ": " + problem);
    }
    made.place.clear();
    // Given after the file's lines, the overrides win over them. The result of give is dropped:
    // setting_option has already tried these values and told of wrong ones.
    for (const assignment& given : overrides) made.give(*given.row, given.value);
    return made.finished(problems);
}

settings load_settings(const std::string& path, bool named, std::span<const assignment> overrides,
                       std::vector<std::string>& problems) {
    // The caller's list may already hold messages; only those added from here on are counted and
    // cut.
    const std::size_t before = problems.size();
    std::string text;
    // One byte more than is read tells a file that holds more.
    if (rtl::read_start(path, most_read + 1, text, rtl::O_HOST_NAME) != 0) {
        // It is no problem when the usual file does not exist, but a file the user named has to be
        // there. The overrides are applied either way.
        if (errno != ENOENT || named)
            problems.push_back(path + ": cannot be read (" + rtl::error_text(errno) +
                               "); the settings keep their defaults");
        text.clear();
    } else if (text.size() > most_read) {
        problems.push_back(path + ": only its first " + std::to_string(most_read) +
                           " bytes are read");
        // A file of exactly 65536 bytes is read whole without a message. A longer one may be cut
        // within a line, whose rest is then judged as it stands.
        text.resize(most_read);
    }
    const settings made = settings_from(text, path, overrides, problems);
    // A file of a thousand wrong lines is not a page of messages for each.
    if (problems.size() - before > most_told) {
        // Counted before the list is cut: with 2 messages from before and 27 in all, 25 are new,
        // so 22 stay and one more line tells of the other 5.
        const std::size_t rest = problems.size() - before - most_told;
        problems.resize(before + most_told);
        problems.push_back(path + ": " + std::to_string(rest) + " more problems are not shown");
    }
    return made;
}

std::string program_folder(const char* variable, std::string_view in_home) {
    const char* base = std::getenv(variable);
    // A relative path in the variable is ignored, as is an empty one, and the folder under HOME is
    // used. Nothing here checks that the folder exists or creates it.
    if (base && base[0] == '/') return std::string(base) + "/quillomar-vk";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/" + std::string(in_home) + "/quillomar-vk";
}

std::string settings_path() {
    // With XDG_CONFIG_HOME unset and HOME as /home/user this gives
    // /home/user/.config/quillomar-vk/quillomar-vk.conf.
    return program_folder("XDG_CONFIG_HOME", ".config") + "/quillomar-vk.conf";
}

} // namespace app
