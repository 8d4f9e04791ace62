/*
 * Checks how settings come out of a settings file and command line words together, and what is
 * said about each mistake. Most tests are tables: each row's words are parsed into options, the
 * file's text is read with those options laid over it, and the resulting values and problem lines
 * are compared. A mistake on the command line makes the whole parse an error, while one in the
 * file adds a problem line and leaves the setting as it was. Other tests load real files, FIFOs
 * and folders, and the last holds the help, README and manual against the table of settings.
 */
#include "app/settings.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <variant>
#include <vector>

#include "app/options.hpp"
#include "tests/support/environment.hpp"
#include "tests/support/scratch_folder.hpp"

namespace {

// The three switches that most rows compare, in the order in which the tables write them: type,
// on_top, zoom.
struct values {
    bool type, on_top, zoom;
};

void expect_values(const app::settings& got, values want) {
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.on_top, want.on_top);
    EXPECT_EQ(got.zoom, want.zoom);
}

// Parses the words first, because the settings they give are handed to the reading of the text and
// win over it. The text goes by the name "f.conf", which is why expected problems begin with
// "f.conf:" and a line number.
app::settings read_text(std::string_view text, std::vector<std::string>& problems,
                        const std::vector<std::string>& words = {}) {
    const app::options given = app::parse_options(words);
    // A row whose words are refused fails here with the parser's own reason, rather than only
    // through odd values later.
    EXPECT_EQ(given.what, app::options::action::run) << given.error;
    return app::settings_from(text, "f.conf", given.settings, problems);
}

TEST(SettingsFile, ReadsGoodLinesAndNamesEachDamagedOne) {
    const struct {
        const char* text;
        // on_top is true in some rows that never set it validly, because it follows type until it
        // is given a value of its own.
        values want;
        // Compared whole, so the order and number of lines matter as well as the wording. The end
        // of each line names the value that stays, which may come from an earlier line: "zoom ="
        // after "zoom = true" stays true.
        std::vector<std::string> problems;
    } cases[] = {
        // text | type, on_top, zoom | problems, each naming the file and the line
        {"", {false, false, false}, {}},
        {"[typing]\ntype = true\n", {true, true, false}, {}},
        {"[typing]\ntype=yes\n[window]\non_top = no", {true, false, false}, {}},
        {"\xEF\xBB\xBF# a comment\r\n; another\r\n\r\n  [ window ]  \r\n\tzoom = On \r\n",
         {false, false, true},
         {}},
        {"[window]\nzoom=true\nzoom=0\n", {false, false, false}, {}},
        {"[window]\nzoom = maybe\non_top = true\n",
         {false, true, false},
         {"f.conf:2: zoom takes true or false; it stays false"}},
        {"[window]\nzoom = true\nzoom =\n",
         {false, false, true},
         {"f.conf:3: zoom takes true or false; it stays true"}},
        {"[window]\non_top = 2\n[typing]\ntype = on",
         {true, true, false},
         {"f.conf:2: on_top takes true or false; it follows type"}},
        {"type = true\n", {false, false, false}, {"f.conf:1: 'type' belongs in [typing]"}},
        {"[window]\ntype = true\nzoom = true\n",
         {false, false, true},
         {"f.conf:2: 'type' belongs in [typing]"}},
        {"[window]\nsize = 3\n",
         {false, false, false},
         {"f.conf:2: [window] has no setting 'size'"}},
        {"[colours]\nback = red\nzoom\n[window]\nzoom = true\n",
         {false, false, true},
         {"f.conf:1: unknown section [colours]; its lines are not read"}},
        {"[window]\nzoom\n",
         {false, false, false},
         {"f.conf:2: not a setting (NAME = VALUE) nor a [section]"}},
        {"[window\nzoom = true\n[typing]\ntype = true",
         {true, true, false},
         {"f.conf:1: a section's name ends in ']'", "f.conf:2: 'zoom' belongs in [window]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> problems;
        expect_values(read_text(c.text, problems), c.want);
        EXPECT_EQ(problems, c.problems);
    }
}

// The command line wins whatever the file says, and among its own words the last on the same
// setting wins: --zoom=yes, --no-zoom, --zoom ends as true. An on_top given anywhere stops
// following type, so --no-on-top holds whether it stands before or after --type.
TEST(SettingsFile, CommandLineOverridesTheFile) {
    const struct {
        const char* text;
        std::vector<std::string> words;
        values want;
    } cases[] = {
        // file | command line | type, on_top, zoom
        {"[typing]\ntype=true\n", {"--no-type"}, {false, false, false}},
        {"[window]\nzoom=true\n", {"--no-zoom"}, {false, false, false}},
        {"", {"--zoom", "--on-top"}, {false, true, true}},
        {"", {"--type"}, {true, true, false}},
        {"", {"--type", "--no-on-top"}, {true, false, false}},
        {"", {"--no-on-top", "--type"}, {true, false, false}},
        {"[window]\non_top=false\n", {"--type"}, {true, false, false}},
        {"[window]\non_top=true\n", {"--type=false"}, {false, true, false}},
        {"[window]\nzoom=false\n", {"--zoom=yes", "--no-zoom", "--zoom"}, {false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + ::testing::PrintToString(c.words));
        std::vector<std::string> problems;
        expect_values(read_text(c.text, problems, c.words), c.want);
        EXPECT_TRUE(problems.empty());
    }
}

// Each row must give an error whose text matches exactly. The --no- form takes no value and exists
// only for some settings: --no-switch is unknown, though --no-step-switch is accepted in a later
// test. Options are spelt with hyphens where the file has underscores, so --on_top is unknown too.
TEST(SettingsOptions, WrongOptionsAreRefusedWithTheirReason) {
    const struct {
        std::vector<std::string> words;
        const char* error;
    } cases[] = {
        // words | the one line that says what is wrong
        {{"--type=maybe"}, "'--type=maybe': type takes true or false"},
        {{"--no-type=true"}, "unknown option '--no-type=true'"},
        {{"--no-frob"}, "unknown option '--no-frob'"},
        {{"--no-switch"}, "unknown option '--no-switch'"},
        {{"--no-dwell-tolerance"}, "unknown option '--no-dwell-tolerance'"},
        {{"--on_top"}, "unknown option '--on_top'"},
        {{"--settings="}, "--settings= needs a file name"},
        {{"-"}, "'-' names no file: a layout cannot be read from standard input"},
        {{"--check", "a.kmf", "--", "-"},
         "'-' names no file: a layout cannot be read from standard input"},
        {{"--check", "--zoom", "a.kmf"}, "--check and --zoom do not go together"},
        {{"--check", "--settings=s.conf", "a.kmf"}, "--check and --settings do not go together"},
        {{"--dwell=50"}, "'--dwell=50': dwell takes a whole number from 200 to 5000, or off"},
        {{"--dwell-tolerance"}, "--dwell-tolerance needs a value (--dwell-tolerance=...)"},
        {{"--switch=NoSuchKey"},
         "'--switch=NoSuchKey': switch takes the name of an X keysym, and no key is named "
         "'NoSuchKey'"},
        {{"--switch=space"}, "'--switch=space': switch cannot be 'space', a key that types text"},
        {{"--switch=a"}, "'--switch=a': switch cannot be 'a', a key that types text"},
        {{"--step-switch=Caps_Lock"},
         "'--step-switch=Caps_Lock': step_switch cannot be 'Caps_Lock', a modifier or lock key"},
        {{"--switch=Num_Lock"},
         "'--switch=Num_Lock': switch cannot be 'Num_Lock', a modifier or "
         "lock key"},
        {{"--switch=off"},
         "'--switch=off': switch takes the name of an X keysym, and no key is "
         "named 'off'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const app::options got = app::parse_options(c.words);
        EXPECT_EQ(got.what, app::options::action::error);
        EXPECT_EQ(got.error, c.error);
    }
    // A good command line as a counterpart: the settings file is kept apart from the layouts, and
    // a word without dashes is a layout to open.
    const app::options named = app::parse_options({"--settings=other.conf", "--type", "A.KMF"});
    EXPECT_EQ(named.what, app::options::action::run);
    EXPECT_EQ(named.settings_file, "other.conf");
    EXPECT_EQ(named.files, std::vector<std::string>{"A.KMF"});
}

// One setting can bring others with it: auto_show turns on type, and type in turn turns on on_top.
// A type given as false, in the file or as --no-type, breaks the chain there, so on_top stays
// false as well while auto_show stays on.
TEST(SettingsDesktop, ShowingOnFocusTypesUnlessToldAndDockTakesItsWords) {
    const struct {
        const char* text;
        std::vector<std::string> words;
        bool auto_show, type, on_top;
        // An empty string means not docked. The file's "Top" comes out as "top", so the words are
        // taken without regard to case and kept in lower case.
        const char* dock;
        std::vector<std::string> problems;
    } cases[] = {
        // file | command line | auto_show, type, on_top, dock | problems
        {"", {"--auto-show"}, true, true, true, "", {}},
        {"[window]\nauto_show = yes\n", {"--no-type"}, true, false, false, "", {}},
        {"[typing]\ntype = false\n[window]\nauto_show = yes\n", {}, true, false, false, "", {}},
        {"[window]\ndock = Top\n", {}, false, false, false, "top", {}},
        {"[window]\ndock = bottom\n", {"--no-dock"}, false, false, false, "", {}},
        {"", {"--dock=bottom"}, false, false, false, "bottom", {}},
        {"[window]\ndock = left\n",
         {},
         false,
         false,
         false,
         "",
         {"f.conf:2: dock takes one of bottom,top or off; it stays off"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> problems;
        const app::settings got = read_text(c.text, problems, c.words);
        EXPECT_EQ(got.auto_show, c.auto_show);
        EXPECT_EQ(got.type, c.type);
        EXPECT_EQ(got.on_top, c.on_top);
        EXPECT_EQ(got.dock, c.dock);
        EXPECT_EQ(problems, c.problems);
    }
}

// The three actions exclude one another, but repeating the same one is no error. --show and
// --toggle may come with a layout and settings, whereas --hide refuses a layout.
TEST(SettingsOptions, ShowHideAndToggleTellTheKeyboardThatRuns) {
    using enum app::options::action;
    const struct {
        std::vector<std::string> words;
        app::options::action what;
        // Empty for the rows that succeed, so the comparison below also checks that no error text
        // is left behind by a good command line.
        const char* error;
    } cases[] = {
        // words | action | error
        {{"--show"}, show, ""},
        {{"--toggle", "A.KMF", "--auto-show"}, toggle, ""},
        {{"--hide", "--hide"}, hide, ""},
        {{"--hide", "A.KMF"}, error, "--hide opens no layout"},
        {{"--show", "--hide"}, error, "--show, --hide and --toggle do not go together"},
        {{"--toggle", "--check", "a.kmf"},
         error,
         "--show, --hide and --toggle do not go with --check, --estimate or --forget-words"},
        {{"--dock"}, error, "--dock needs a value (--dock=...)"},
        {{"--dock=side"}, error, "'--dock=side': dock takes one of bottom,top or off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const app::options got = app::parse_options(c.words);
        EXPECT_EQ(got.what, c.what);
        EXPECT_EQ(got.error, c.error);
    }
}

// The flag passed to load_settings says whether the user named the file. It decides what a missing
// file means: nothing at all for the usual file, one problem for a named one. A file that exists
// but is no regular file is reported either way.
TEST(SettingsFile, LoadsTheFileAndNamesWhatCannotBeRead) {
    test_support::scratch_folder folder;
    const std::string damaged = folder.file("damaged.conf", "[window]\n\nzoom = 2\non_top=1\n");
    std::vector<std::string> problems;
    expect_values(app::load_settings(damaged, false, {}, problems), {false, true, false});
    EXPECT_EQ(problems,
              std::vector<std::string>{damaged + ":3: zoom takes true or false; it stays false"});

    problems.clear();
    expect_values(app::load_settings(folder / "missing.conf", false, {}, problems),
                  {false, false, false});
    EXPECT_TRUE(problems.empty()) << "the usual file need not be there";

    // A missing path and a folder, which exists but cannot be read as a file, take the same path
    // to a single problem.
    for (const std::string& unreadable : {folder / "missing.conf", folder.path().string()}) {
        problems.clear();
        app::load_settings(unreadable, true, {}, problems);
        ASSERT_EQ(problems.size(), 1u);
        // A search backwards from position 0 can match only at the start, so this compares the
        // beginning of the line and leaves the system's own reason open.
        EXPECT_EQ(problems[0].rfind(unreadable + ": cannot be read (", 0), 0u) << problems[0];
    }

    // Not even the usual file is waited for, when it is a FIFO that nothing writes.
    const std::string fifo = folder / "fifo.conf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const bool named : {false, true}) {
        problems.clear();
        ::alarm(10);
        // If the load waited for a writer, the alarm set just before would end the test program
        // after ten seconds instead of letting it hang; alarm(0) calls it off once the load
        // returns.
        expect_values(app::load_settings(fifo, named, {}, problems), {false, false, false});
        ::alarm(0);
        EXPECT_EQ(problems, std::vector<std::string>{
                                fifo + ": cannot be read (not a regular file); the settings keep "
                                       "their defaults"});
    }

    // The two setting lines take 21 bytes and the comment 102400, well past the limit of 65536.
    // The cut falls inside the comment, so zoom is still read and the only problem is the one
    // about the length.
    const std::string long_file =
        folder.file("long.conf", "[window]\nzoom = true\n" + std::string(100 * 1024, '#'));
    problems.clear();
    expect_values(app::load_settings(long_file, false, {}, problems), {false, false, true});
    EXPECT_EQ(problems,
              std::vector<std::string>{long_file + ": only its first 65536 bytes are read"});
}

TEST(SettingsFile, NamesTwentyProblemsOfAFileAndCountsTheRest) {
    test_support::scratch_folder folder;
    std::string text = "[window]\n";
    for (int i = 0; i < 30; ++i) text += "zoom = " + std::to_string(i + 2) + "\n";
    const std::string file = folder.file("many.conf", text + "on_top = true\n");
    std::vector<std::string> problems;
    expect_values(app::load_settings(file, false, {}, problems), {false, true, false});
    ASSERT_EQ(problems.size(), 21u);
    EXPECT_EQ(problems[0], file + ":2: zoom takes true or false; it stays false");
    EXPECT_EQ(problems[19], file + ":21: zoom takes true or false; it stays false");
    EXPECT_EQ(problems[20], file + ": 10 more problems are not shown");
}

TEST(SettingsFile, FollowsTheBaseFolderOfTheEnvironment) {
    test_support::environment env;
    env.set("HOME", "/home/u");
    env.set("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(app::settings_path(), "/x/config/quillomar-vk/quillomar-vk.conf");
    // A relative XDG_CONFIG_HOME counts as unset, so the path falls back to .config under HOME,
    // just as it does once the variable is removed.
    env.set("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(app::settings_path(), "/home/u/.config/quillomar-vk/quillomar-vk.conf");
    env.set("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(app::settings_path(), "/home/u/.config/quillomar-vk/quillomar-vk.conf");
}

// A time of 0 means off. --dwell and --scan without a value mean 1000, a --no- form undoes what
// the file gave, and the switch key is F12 unless told otherwise.
TEST(SettingsOptions, AccessTimesAndSwitchKeys) {
    const struct {
        const char* text;
        std::vector<std::string> words;
        int dwell, scan;
        const char *switch_key, *step_switch;
    } cases[] = {
        // file | options | dwell, scan, switch, step switch as they come out
        {"", {}, 0, 0, "F12", ""},
        {"", {"--dwell", "--scan"}, 1000, 1000, "F12", ""},
        {"", {"--dwell=600", "--scan=300"}, 600, 300, "F12", ""},
        {"[access]\ndwell = 800\nswitch = Pause\n", {}, 800, 0, "Pause", ""},
        {"[access]\ndwell = 800\n", {"--no-dwell"}, 0, 0, "F12", ""},
        {"[access]\nstep_switch = F11\n", {"--switch=F10"}, 0, 0, "F10", "F11"},
        {"[access]\nstep_switch = F11\n", {"--no-step-switch"}, 0, 0, "F12", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> problems;
        const app::settings got = read_text(c.text, problems, c.words);
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(got.access.dwell, c.dwell);
        EXPECT_EQ(got.access.scan, c.scan);
        EXPECT_EQ(got.access.switch_key, c.switch_key);
        EXPECT_EQ(got.access.step_switch, c.step_switch);
        // No row sets these two, so they must keep their defaults whatever else is given.
        EXPECT_EQ(got.access.dwell_tolerance, 8);
        EXPECT_EQ(got.access.switch_debounce, 150);
    }
    // The step switch cannot also be the switch: the highlight would never move on.
    const struct {
        const char* text;
        std::vector<std::string> words;
        const char* problem;
    } same_keys[] = {
        // file | options | the one line, naming the file's line that gave the step switch
        {"", {"--scan", "--step-switch=F12"}, "step_switch F12 is the switch key as well"},
        {"[access]\nstep_switch = F11\n",
         {"--switch=F11"},
         "f.conf:2: step_switch F11 is the switch key as well"},
        {"[access]\nstep_switch = F10\nswitch = F10\n",
         {},
         "f.conf:2: step_switch F10 is the switch key as well"},
        {"[access]\nstep_switch = F9\n",
         {"--step-switch=F12"},
         "step_switch F12 is the switch key as well"},
    };
    for (const auto& c : same_keys) {
        SCOPED_TRACE(c.text + ::testing::PrintToString(c.words));
        std::vector<std::string> problems;
        const app::settings got = read_text(c.text, problems, c.words);
        // Of the two keys it is the step switch that is given up, so the switch itself goes on
        // working.
        EXPECT_EQ(got.access.step_switch, "");
        EXPECT_EQ(problems, std::vector<std::string>{std::string(c.problem) + "; it stays off"});
    }
    std::vector<std::string> problems;
    // A key that types text is refused in the file as it is on the command line, but here it costs
    // only a problem line and the default stays.
    const app::settings kept = read_text("[access]\nswitch = Return\n", problems);
    EXPECT_EQ(kept.access.switch_key, "F12");
    EXPECT_EQ(problems, std::vector<std::string>{"f.conf:2: switch cannot be 'Return', a key that "
                                                 "types text; it stays F12"});
}

// The user learns of a setting from --help, README and the manual page; each must name every
// one of them, and --help the default of those that are not simply off.
TEST(SettingsDocumentation, EverySettingIsInHelpReadmeAndManual) {
    const std::string help = app::usage_text();
    // The help as one line, each run of blanks and line breaks one blank.
    std::string unwrapped;
    for (const char c : help) {
        const bool blank = c == ' ' || c == '\n';
        // A blank is added only when the text so far does not already end in one, so a default
        // that the help wraps over two lines can still be found as one phrase below.
        if (!blank || unwrapped.empty() || unwrapped.back() != ' ') unwrapped += blank ? ' ' : c;
    }
    const std::string readme = test_support::bytes_of(VK_RESOURCES "/../README.md");
    const std::string manual = test_support::bytes_of(VK_RESOURCES "/../app/quillomar-vk.1");
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(manual.empty());
    for (const app::setting& row : app::all_settings()) {
        SCOPED_TRACE(row.name);
        const std::string option = "--" + app::option_name(row);
        // The two spaces before the option are those that set it off in the help's list, so a
        // mention after a single space within a sentence does not count.
        EXPECT_NE(help.find("  " + option), std::string::npos);
        const std::string by_default = app::default_text(row);
        if (by_default != "off" && by_default != "false") {
            EXPECT_NE(unwrapped.find("(" + by_default + " by default)"), std::string::npos);
        }
        // Looks for the start of the setting's row in the README's table; the closing backquote
        // and bar keep a longer name with the same beginning from matching.
        const std::size_t in_readme = readme.find("| `[" + std::string(row.section) + "]` | `" +
                                                  std::string(row.name) + "` |");
        // The manual's table parts its columns with tabs, and the line break in front ties the
        // match to the start of a row.
        const std::size_t in_manual =
            manual.find("\n[" + std::string(row.section) + "]\t" + std::string(row.name) + "\t");
        // Both places must be known before the rows are cut out below, since substr throws when it
        // is asked to start past the end.
        ASSERT_NE(in_readme, std::string::npos);
        ASSERT_NE(in_manual, std::string::npos);
        // A number's range, as the option and the file take it, is the one both tables give.
        if (const auto* number = std::get_if<app::number_kind>(&row.kind)) {
            // For dwell this gives "200 to 5000", the same wording as in the error for --dwell=50.
            const std::string range =
                std::to_string(number->low) + " to " + std::to_string(number->high);
            const std::string readme_row =
                readme.substr(in_readme, readme.find('\n', in_readme + 1) - in_readme);
            // A row of the manual may run over several lines, so it is cut at the "T}" that closes
            // its text block rather than at the line's end, as in the README.
            const std::string manual_row =
                manual.substr(in_manual, manual.find("T}", in_manual) - in_manual);
            EXPECT_NE(readme_row.find(range), std::string::npos) << readme_row;
            EXPECT_NE(manual_row.find(range), std::string::npos) << manual_row;
        }
    }
}

} // namespace
