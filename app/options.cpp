/*
 * Turns the words of the command line into an `options` value and builds the texts of --help and
 * --version. parse_options reads the words from left to right, and most checks of what goes
 * together wait until the last one, so a file may stand before or after its option. Words it does
 * not know itself go to setting_option, which finds the row in the settings table, tries the value
 * and stores both; settings_from applies them later, over the file's. The help comes from the same
 * table, so a row added there is parsed and shown without a change here.
 */
#include "app/options.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace app {
namespace {

// Forms share a line with their help only when they and their two leading spaces take at most 16
// characters, which leaves a space between the two.
constexpr std::size_t help_column = 17;
constexpr std::size_t line_width = 80;

// Returns the action of an option that tells the keyboard that runs, or none for any other word.
std::optional<options::action> order_of(std::string_view word) {
    if (word == "--show") return options::action::show;
    if (word == "--hide") return options::action::hide;
    if (word == "--toggle") return options::action::toggle;
    return std::nullopt;
}

// Returns true when `row` can be turned off, and so has a --no-NAME option.
bool has_off(const setting& row) {
    // assign itself is the test, on settings that are thrown away. Switches and word settings take
    // "off", a number only with may_be_off set: there is a --no-dwell-repeat but no
    // --no-switch-debounce.
    settings scratch;
    return assign(row, "off", scratch).empty();
}

// Returns the value an option of a setting gives it; false, with `error` set, for a word that
// is not one of its options.
bool setting_option(std::string_view word, options& result, std::string& error) {
    // parse_options sends only words that begin with "--", so this stays in range.
    const std::string_view body = word.substr(2);
    const auto equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const setting* row = setting_of_option(name);
    std::string value;
    if (row && equals != std::string_view::npos) {
        value = body.substr(equals + 1);
    } else if (row && std::holds_alternative<switch_kind>(row->kind)) {
        value = "true";
    } else if (const auto* number = row ? std::get_if<number_kind>(&row->kind) : nullptr;
               number && !number->bare.empty()) {
        // A number named without a value takes the row's bare text: "--predict" means
        // "--predict=5". dwell_repeat has none, so "--dwell-repeat" alone ends in the error below.
        value = number->bare;
    } else if (row) {
        error = "--" + std::string(name) + " needs a value (--" + std::string(name) + "=...)";
        return false;
    } else if (name.starts_with("no-") && equals == std::string_view::npos &&
               (row = setting_of_option(name.substr(3))) && has_off(*row)) {
        // "no-" is taken off only when the whole name finds no row, hence the lookup inside the
        // condition. "--no-on-top" gives on_top "off"; "--no-switch" fails has_off and
        // "--no-on-top=true" has a '=', so both are unknown options.
        value = "off";
    } else {
        error = "unknown option '" + std::string(word) + "'";
        return false;
    }
    // The value is only tried here. settings_from applies it later and drops what give returns, so
    // a wrong value has to be told now.
    settings scratch;
    if (std::string problem = assign(*row, value, scratch); !problem.empty()) {
        error = "'" + std::string(word) + "': " + std::string(row->name) + " " + problem;
        return false;
    }
    result.settings.push_back({row, std::move(value)});
    return true;
}

// Returns the options of `row` as --help shows them ("--on-top, --no-on-top").
std::string option_forms(const setting& row) {
    const std::string name = "--" + option_name(row);
    // The branches are `if constexpr` because a plain `if` would not compile for a kind without
    // `words` or `bare`. The predict row gives "--predict[=N], --no-predict", the dock row
    // "--dock=bottom|top, --no-dock".
    std::string forms = std::visit(
        [&name](const auto& kind) -> std::string {
            using kind_type = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<kind_type, switch_kind>)
                return name;
            else if constexpr (std::is_same_v<kind_type, key_kind>)
                return name + "=KEYSYM";
            else if constexpr (std::is_same_v<kind_type, word_kind>)
                return name + "=" + std::string(kind.words);
            else if (!kind.bare.empty())
                return name + "[=" + std::string(kind.unit) + "]";
            else
                return name + "=" + std::string(kind.unit);
        },
        row.kind);
    if (has_off(row)) forms += ", --no-" + option_name(row);
    return forms;
}

// Returns `row`'s help as --help shows it: with its default where that is not simply off.
std::string help_of(const setting& row) {
    std::string help(row.help);
    const std::string by_default = default_text(row);
    // A switch that is off reads "false", the other kinds "off"; neither is worth a note.
    if (by_default != "off" && by_default != "false") help += " (" + by_default + " by default)";
    return help;
}

// Returns `forms` and `help` as one entry of --help: the help beside the forms, or below them
// when they are too wide, wrapped at the line width.
std::string help_entry(std::string_view forms, std::string_view help) {
    std::string entry;
    std::string line = "  " + std::string(forms);
    // "--settings=FILE" has 15 characters and makes 17 with the indent, so its help starts on the
    // next line; "--check FILE" makes 14 and shares its line.
    if (line.size() >= help_column) {
        entry = line + "\n";
        line.clear();
    }
    for (std::size_t at = 0; at < help.size();) {
        // After the last word find gives npos, so the end of the text is used; `at` then lies one
        // past it and the loop ends.
        const std::size_t end = std::min(help.find(' ', at), help.size());
        const std::string_view word = help.substr(at, end - at);
        if (line.size() < help_column) {
            line.resize(help_column, ' ');
        } else if (line.size() + 1 + word.size() > line_width) {
            // The 1 counts the space before the word: after 74 characters a word of 5 still fits,
            // one of 6 wraps. The new line takes its word unchecked, so a word longer than 63
            // characters runs over the width instead of being split.
            entry += line + "\n";
            line.assign(help_column, ' ');
        } else {
            line += ' ';
        }
        line += word;
        at = end + 1;
    }
    return entry + line + "\n";
}

} // namespace

options parse_options(const std::vector<std::string>& words) {
    options result;
    bool only_files = false;
    std::optional<options::action> order; // --show, --hide or --toggle
    const auto fail = [&result](std::string why) {
        result.what = options::action::error;
        result.error = std::move(why);
        return result;
    };
    for (const std::string& word : words) {
        std::string error;
        // "-" means standard input to most programs; a layout is only ever read from a file.
        if (word == "-") {
            // Tested before only_files, so "-" is refused after "--" too.
            return fail("'-' names no file: a layout cannot be read from standard input");
        } else if (only_files || word.empty() || word[0] != '-') {
            result.files.push_back(word);
        } else if (word == "--") {
            only_files = true;
        } else if (word == "--help" || word == "-h") {
            // A fresh value drops what was read so far, and later words are not looked at; a wrong
            // word before this one has already failed.
            return options{options::action::help};
        } else if (word == "--version") {
            return options{options::action::version};
        } else if (word == "--check") {
            result.what = options::action::check;
        } else if (word.starts_with("--estimate=")) {
            result.what = options::action::estimate;
            // 11 is the length of "--estimate=" and must change with it, as must the numbers for
            // the two prefixes below.
            result.estimate_text = word.substr(11);
            if (result.estimate_text.empty()) return fail("--estimate= needs a file name");
        } else if (word.starts_with("--learn-from=")) {
            result.learn_from = word.substr(13);
            if (result.learn_from.empty()) return fail("--learn-from= needs a file name");
        } else if (word == "--forget-words") {
            result.what = options::action::forget_words;
        } else if (const auto told = order_of(word)) {
            // The same word twice is allowed. `order` is kept apart from `what` so that the check
            // after the loop can see whether another action was asked for as well.
            if (order && *order != *told)
                return fail("--show, --hide and --toggle do not go together");
            order = told;
        } else if (word.starts_with("--settings=")) {
            result.settings_file = word.substr(11);
            if (result.settings_file.empty()) return fail("--settings= needs a file name");
        } else if (!word.starts_with("--") || !setting_option(word, result, error)) {
            // A word with one dash, such as "-x", skips setting_option and leaves `error` empty,
            // so its message is made here.
            return fail(error.empty() ? "unknown option '" + word + "'" : error);
        }
    }
    if (order && result.what != options::action::run)
        return fail("--show, --hide and --toggle do not go with --check, --estimate or "
                    "--forget-words");
    if (order) result.what = *order;
    if (result.what == options::action::check) {
        if (result.files.empty()) return fail("--check needs at least one file");
        // The first setting is named by its row, not as typed: "--check --no-zoom" is told that
        // --check and --zoom do not go together.
        if (!result.settings.empty())
            return fail("--check and --" + option_name(*result.settings.front().row) +
                        " do not go together");
        if (!result.settings_file.empty()) return fail("--check and --settings do not go together");
    } else if (result.what == options::action::hide && !result.files.empty()) {
        return fail("--hide opens no layout");
    } else if (result.files.size() > 1) {
        return fail("only one layout can be opened at a time");
    }
    if (!result.learn_from.empty() && result.what != options::action::estimate)
        return fail("--learn-from goes only with --estimate");
    if (result.what == options::action::forget_words && !result.files.empty())
        return fail("--forget-words takes no layout");
    return result;
}

std::string usage_text() {
    std::string text =
        "Usage: quillomar-vk [OPTION]... [LAYOUT.KMF]\n"
        "       quillomar-vk --check FILE...\n"
        "       quillomar-vk --estimate=TEXT [--learn-from=FILE] [OPTION]... [LAYOUT.KMF]\n"
        "       quillomar-vk --show|--hide|--toggle [LAYOUT.KMF]\n"
        "\n"
        "An on-screen keyboard: click keys to compose text, then \"Copy Text\" to put it on\n"
        "the clipboard. It starts in the layouts folder with a choice of its .KMF layouts.\n"
        "\n" +
        help_entry("LAYOUT.KMF", "open this layout at once, as if chosen from the choice of "
                                 "layouts") +
        help_entry("--settings=FILE",
                   "read the settings from FILE instead of "
                   "~/.config/quillomar-vk/quillomar-vk.conf (or $XDG_CONFIG_HOME/...); the "
                   "options below override what it says");
    for (const setting& row : all_settings()) text += help_entry(option_forms(row), help_of(row));
    return text +
           help_entry("--check FILE",
                      "read each file as the keyboard does and report every problem as "
                      "FILE:LINE: message, without a display (exit 0 when all are clean, 1 with "
                      "problems, 2 when a file cannot be read)") +
           help_entry("--show [LAYOUT.KMF]",
                      "show the keyboard that runs (through its service on the session bus) and "
                      "exit; with none running, start one, shown at once") +
           help_entry("--hide", "hide the keyboard that runs and exit") +
           help_entry("--toggle [LAYOUT.KMF]",
                      "show the keyboard that runs when it is hidden, else hide it, and exit; "
                      "with none running, start one, shown at once") +
           help_entry("--estimate=TEXT",
                      "print what typing the text in the file TEXT on the layout takes, with and "
                      "without suggestions, in key presses and, with --scan, in switch presses "
                      "and words per minute, without a display") +
           help_entry("--learn-from=FILE",
                      "for --estimate: learn the words of FILE first, as if the user had typed "
                      "them") +
           help_entry("--forget-words", "delete the words the keyboard learnt, and exit") +
           help_entry("-h, --help", "show this text and exit") +
           help_entry("--version", "show the version and exit") +
           "\n"
           "Exit status: 0 when the keyboard was closed, 1 when it could not start,\n"
           "2 for a wrong command line. See quillomar-vk(1).\n";
}

std::string version_text() {
    // VK_VERSION has to be a string literal, quotes included, since the compiler joins it to its
    // neighbours.
    return "quillomar-vk " VK_VERSION "\n"
           "License GPL-3.0-or-later: GNU General Public License, version 3 or later.\n"
           "This is free software: you may change and share it. There is NO WARRANTY,\n"
           "to the extent permitted by law.\n";
}

} // namespace app
