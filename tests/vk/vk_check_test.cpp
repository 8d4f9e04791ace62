// The layout checker: each kind of damage to the shipped layout reported on its own line with
// the line it is on, the shipped layout clean, and files that are no layout at all.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.hpp"
#include "tests/vk/keysyms.hpp"
#include "vk/check.hpp"

namespace {

using test_support::bytes_of;
using test_support::write_bytes;
using vk_test::test_keysyms;

// Serves both as the name the file is opened by and as the name shown, so the reports made through
// report_for start with "LAYOUT.KMF:".
constexpr const char* layout_name = "LAYOUT.KMF";

// A file that cannot be read gives an empty text here, not an error; the damage table then stops
// at its ASSERT_NE, because no damage can be applied to an empty layout.
std::string default_layout() {
    return bytes_of(std::string(VK_RESOURCES) + "/DEFAULT.KMF");
}

// googletest builds a new fixture for each test, so every test starts in an empty folder of its
// own and files left by one test cannot reach the next.
class Check : public ::testing::Test {
  protected:
    // Returns the report for a layout holding `bytes`, and its outcome in `outcome`.
    std::string report_for(std::string_view bytes, int& outcome) {
        // Written by its full path but checked below by its bare name; both mean the same file
        // only because folder_ is the current folder. Writing truncates, so a loop of cases can
        // reuse the one name.
        write_bytes(folder_ / layout_name, bytes);
        std::string report;
        // The first name is the one opened, the second the one printed in the report.
        outcome = vk::check_file(layout_name, layout_name, report, test_keysyms());
        return report;
    }

  private:
    // Has to be made with current::enter, as the tests use bare file names. The current folder
    // belongs to the whole process, so these tests cannot run side by side in threads of one
    // process.
    test_support::scratch_folder folder_{test_support::scratch_folder::current::enter};
};

// Guards the other tests too: they damage this same layout and compare whole reports, so a
// complaint about the layout itself would turn up in their results.
TEST_F(Check, the_shipped_layout_is_clean) {
    int outcome = -1;
    EXPECT_EQ(report_for(default_layout(), outcome), "");
    EXPECT_EQ(outcome, vk::check_clean);
}

TEST_F(Check, each_damage_is_reported_on_its_line) {
    // Each case makes one kind of damage and lists the full report for it. Values show how numbers
    // are narrowed: 65580 is 65536 + 44 and so reads as 44 in 16 bits, while a height of 32767
    // fits 16 bits but is cut to 16384, which is still over the 8192 limit and so gives a second
    // line.
    const struct {
        const char* what;
        std::string from, to; // the first `from` of the shipped layout becomes `to`
        bool every = false;   // every `from` does
        std::vector<std::string> expected;
        // Two cases override this with check_clean: a note about line ends does not count as a
        // problem, and a window exactly 8192 wide is still allowed. A note beside a real problem
        // keeps check_problems.
        int outcome = vk::check_problems;
    } cases[] = {
        {"a value that is no number",
         "[c]\r\n\r\nx=252\r\ny=220\r\nw=44\r\nh=40",
         "[c]\r\n\r\nx=252\r\ny=220\r\nw=44\r\nh=forty",
         false,
         {"39: \"h=\" in [c] is \"forty\", not a number: it reads as 0"}},
        {"a number with more behind it",
         "[c]\r\n\r\nx=252",
         "[c]\r\n\r\nx=252px",
         false,
         {"36: \"x=\" in [c] is \"252px\", not a plain number: it reads as 252"}},
        {"a number beyond 16 bits",
         "[d]\r\n\r\nx=192\r\ny=176\r\nw=44",
         "[d]\r\n\r\nx=192\r\ny=176\r\nw=65580",
         false,
         {"45: \"w=\" in [d] is \"65580\", outside 16 bits: it reads as 44"}},
        {"a value the keyboard takes from the next section",
         "[e]\r\n\r\nx=192\r\ny=132\r\nw=44\r\n",
         "[e]\r\n\r\nx=192\r\ny=132\r\n",
         false,
         {"48: [e] has no \"w=\": the keyboard reads \"44\" from line 58 instead"}},
        {"a size beyond what a screen shows",
         "[a]\r\n\r\nx=96\r\ny=176\r\nw=44\r\nh=40",
         "[a]\r\n\r\nx=96\r\ny=176\r\nw=44\r\nh=-5",
         false,
         {"25: \"h=\" in [a] is \"-5\", beyond what a screen can show: the keyboard uses 0"}},
        {"a value found nowhere",
         "\r\nsize_change=4",
         "",
         false,
         {"4: [edit controls] has no \"size_change=\": it reads as 0"}},
        {"a missing section",
         "[hide]",
         "[hid]",
         false,
         {"438: section [hide] is missing: its x, y, w and h read as 0"}},
        {"a section given twice",
         "[f]",
         "[a]",
         false,
         {"55: section [a] is given again: the keyboard reads the first one, on line 20",
          "438: section [f] is missing: its x, y, w and h read as 0"}},
        {"a key over two others",
         "[b]\r\n\r\nx=348",
         "[b]\r\n\r\nx=290",
         false,
         {"34: [c] overlaps [b] (line 27)", "167: [v] overlaps [b] (line 27)"}},
        {"a key outside the window",
         "[a]\r\n\r\nx=96",
         "[a]\r\n\r\nx=870",
         false,
         {"20: [a] lies outside the 898 x 348 window"}},
        {"the edit controls outside the window",
         "x=769",
         "x=850",
         false,
         {"8: the edit controls (88 x 160 from x 850, y 88) lie outside the 898 x 348 window"}},
        {"an unknown allow_edit",
         "allow_edit=TRUE",
         "allow_edit=yes",
         false,
         {"7: \"allow_edit=\" is \"yes\", neither TRUE nor FALSE: editing is forbidden"}},
        {"an unknown initial_state",
         "initial_state=HIDE",
         "initial_state=hide",
         false,
         {"6: \"initial_state=\" is \"hide\", neither HIDE nor SHOW: the edit controls are "
          "shown"}},
        {"line feeds alone, which the keyboard reads as CR LF",
         "\r\n",
         "\n",
         true,
         {"1: note: line ends in LF alone, not CR LF (so do 436 more lines)"},
         vk::check_clean},
        {"a note beside a problem",
         "[a]\r\n\r\nx=96\r\n",
         "[a]\n\nx=870\r\n",
         false,
         {"20: note: line ends in LF alone, not CR LF (so do 1 more lines)",
          "20: [a] lies outside the 898 x 348 window"}},
        {"a label found inside a longer one",
         "[main]\r\n\r\n",
         "[main]\r\nmax=3\r\n",
         false,
         {"14: \"x=\" in [main] is found inside \"max=3\": the keyboard reads 3, not the 40 on "
          "line 15"}},
        {"a label found inside a comment",
         "[main]\r\n\r\n",
         "[main]\r\n//x=10\r\n",
         false,
         {"14: \"x=\" in [main] is found inside \"//x=10\": the keyboard reads 10, not the 40 on "
          "line 15"}},
        {"a word found inside another line, with no line of its own",
         "initial_state=HIDE",
         "//initial_state=HIDE",
         false,
         {"6: \"initial_state=\" in [edit controls] is found inside \"//initial_state=HIDE\": "
          "the keyboard reads \"HIDE\""}},
        {"a value taken from an indented next section",
         "h=40\r\n\r\n[b]",
         "\r\n  [b]",
         false,
         {"20: [a] has no \"h=\": the keyboard reads \"40\" from line 31 instead"}},
        {"a long value is quoted in part",
         "allow_edit=TRUE",
         "allow_edit=" + std::string(60000, 'T'),
         false,
         {"7: \"allow_edit=\" is \"" + std::string(40, 'T') +
          "\"..., neither TRUE nor FALSE: editing is forbidden"}},
        {"a window no width",
         "w=898",
         "w=0",
         false,
         {"17: the window is 0 pixels wide, too narrow to be seen: the keyboard opens it wide "
          "enough to hold its controls"}},
        {"a window of no height",
         "h=348",
         "h=0",
         false,
         {"18: the window is 0 pixels high, too short to be seen: the keyboard opens it high "
          "enough to hold its controls"}},
        {"a window just too narrow, its keys outside it",
         "w=898",
         "w=59",
         false,
         {"17: the window is 59 pixels wide, too narrow to be seen: the keyboard opens it wide "
          "enough to hold its controls"}},
        {"a window of negative width",
         "w=898",
         "w=-32768",
         false,
         {"17: \"w=\" in [main] is \"-32768\", beyond what a screen can show: the keyboard uses "
          "0",
          "17: the window is 0 pixels wide, too narrow to be seen: the keyboard opens it wide "
          "enough to hold its controls"}},
        {"a window of a width past 16 bits",
         "w=898",
         "w=100000000000000000000",
         false,
         {"17: \"w=\" in [main] is \"100000000000000000000\", outside 16 bits: it reads as 0",
          "17: the window is 0 pixels wide, too narrow to be seen: the keyboard opens it wide "
          "enough to hold its controls"}},
        {"a window as wide as a screen may be", "w=898", "w=8192", false, {}, vk::check_clean},
        {"a window wider than any screen",
         "w=898",
         "w=8193",
         false,
         {"17: the window is 8193 pixels wide, more than 8192: the keyboard opens it no wider "
          "than its screen"}},
        {"a window higher than any screen, of the largest size kept",
         "h=348",
         "h=32767",
         false,
         {"18: \"h=\" in [main] is \"32767\", beyond what a screen can show: the keyboard uses "
          "16384",
          "18: the window is 16384 pixels high, more than 8192: the keyboard opens it no higher "
          "than its screen"}},
        {"invisible bytes in a value are shown",
         "[c]\r\n\r\nx=252",
         "[c]\r\n\r\nx=252\x1a\x1b[2J",
         false,
         {"36: \"x=\" in [c] is \"252\\x1a\\x1b[2J\", not a plain number: it reads as 252"}},
        {"a carriage return alone",
         "[main]\r\n\r\n",
         "[main]\r\n\r",
         false,
         {"14: line ends in CR alone, not CR LF: the keyboard reads it and the next line as "
          "one"}},
    };
    const std::string shipped = default_layout();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = shipped;
        // Replaces the first match, or with `every` all of them. The search goes on behind the
        // inserted text, so a `to` that contains its `from` is not matched again; without `every`
        // the position becomes npos and the loop ends after one round.
        for (std::size_t at = damaged.find(c.from); at != std::string::npos;
             at = c.every ? damaged.find(c.from, at + c.to.size()) : std::string::npos)
            damaged.replace(at, c.from.size(), c.to);
        // Catches a `from` that no longer occurs in the shipped layout, which would otherwise test
        // the undamaged file. Being an ASSERT, it ends the whole test, so later cases do not run.
        ASSERT_NE(damaged, shipped);
        std::string expected;
        // The lines are joined into one text and compared as a whole, so an extra, missing or
        // reordered line fails the case.
        for (const std::string& line : c.expected)
            expected += std::string(layout_name) + ":" + line + "\n";
        int outcome = -1;
        // This call fills `outcome`, so it has to come before the check of `outcome` below.
        EXPECT_EQ(report_for(damaged, outcome), expected);
        EXPECT_EQ(outcome, c.outcome);
    }
}

// The tails follow a complete layout, so the one expected line can only come from the tail, and
// what the tail holds beyond that point must add nothing.
TEST_F(Check, what_the_keyboard_never_reads) {
    const struct {
        const char* what;
        // The NUL case passes its length, 9, because a string built from the bare literal would
        // end at the NUL. The [a] behind it would count as a section given again if it were read.
        // The 70000 letters of the other tail exceed 64 KiB (65536 bytes) by themselves.
        std::string tail; // after the shipped layout's last line
        std::string expected;
    } cases[] = {
        {"a NUL byte", std::string("\0[a]\r\nx=1", 9),
         "438: a NUL byte: the keyboard reads nothing from here on"},
        {"bytes beyond 64 KiB", "\r\n//" + std::string(70000, 'x'),
         "439: the keyboard reads only the first 64 KiB of a file: the bytes from here on are "
         "ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int outcome = -1;
        EXPECT_EQ(report_for(default_layout() + c.tail, outcome),
                  std::string(layout_name) + ":" + c.expected + "\n");
        EXPECT_EQ(outcome, vk::check_problems);
    }
}

// A file the keyboard refuses gets the one line that says so, whatever else is wrong with it.
TEST_F(Check, what_is_no_layout_gets_one_line) {
    // A fixed seed gives the same bytes on every run, as the standard fixes this generator's
    // output, so the expected line number for the noise stays the same.
    std::mt19937 random(13);
    std::string noise(64 * 1024, '\0');
    for (char& b : noise) b = static_cast<char>(random());
    std::string shipped = default_layout();
    // The 6 is the length of "[main]". The header must be there: with no match, replace would
    // throw std::out_of_range. The new name stays on the same line, so the line count does not
    // change.
    shipped.replace(shipped.find("[main]"), 6, "[window]");
    const struct {
        const char* what;
        std::string bytes;
        // The line on which the missing section is reported, at the end of the text for the
        // readable cases: 1 for an empty file, 3 for the letter with its two line feeds, 438 for
        // the shipped layout.
        int line;
    } cases[] = {
        {"an empty file", "", 1},
        {"a letter", "Dear all,\nthe keyboard is here.\n", 3},
        {"a picture", bytes_of(std::string(VK_RESOURCES) + "/logo.bmp"), 1},
        {"random bytes", noise, 1},
        {"the shipped layout without its window section", shipped, 438},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int outcome = -1;
        const std::string report = report_for(c.bytes, outcome);
        EXPECT_EQ(report, "LAYOUT.KMF:" + std::to_string(c.line) +
                              ": section [main] is missing: the keyboard refuses the file as "
                              "not a key map file\n");
        // A file that is no layout still counts as read, so the outcome is check_problems and not
        // check_unreadable.
        EXPECT_EQ(outcome, vk::check_problems);
    }
}

// A file is checked by the bytes of its name as given, in any script and also where they are no
// UTF-8.
TEST_F(Check, names_are_used_as_given) {
    // The first two names are valid UTF-8, Cyrillic and Chinese. In the third, 0xE9 would open a
    // three-byte sequence but a full stop follows, so any conversion from UTF-8 on the way to the
    // file would fail or change the name.
    for (const std::string name :
         {"\xD0\x94\xD0\xBE\xD0\xBA.KMF", "\xE6\x97\xA5.KMF", "caf\xE9.KMF"}) {
        SCOPED_TRACE(name);
        write_bytes(name, default_layout());
        std::string report;
        // The shown name differs from the real one, so the check can succeed only by opening the
        // first argument.
        EXPECT_EQ(vk::check_file(name, "shown", report, test_keysyms()), vk::check_clean);
        EXPECT_EQ(report, "");
    }
}

TEST_F(Check, a_file_that_cannot_be_read) {
    // A FIFO that nothing writes would keep the check waiting.
    ASSERT_EQ(::mkfifo("FIFO.KMF", 0600), 0);
    // The missing file is reported in the system's words for the error, the FIFO in the checker's
    // own, since a FIFO does exist. Neither report has a line number, as no line was read.
    const struct {
        const char* name;
        const char* report;
    } cases[] = {
        {"MISSING.KMF", "shown/MISSING.KMF: cannot be read: No such file or directory\n"},
        {"FIFO.KMF", "shown/FIFO.KMF: cannot be read: not a regular file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string report;
        // No folder "shown" exists here; the prefix appears in the report only because the shown
        // name is printed as given.
        EXPECT_EQ(vk::check_file(c.name, std::string("shown/") + c.name, report, test_keysyms()),
                  vk::check_unreadable);
        EXPECT_EQ(report, c.report);
    }
}

// A file of many damaged lines gets twenty, and the number of the rest; names are shown escaped
// as well.
TEST_F(Check, twenty_problems_are_told_and_the_rest_counted) {
    std::string damaged = default_layout();
    // Puts a plus sign before each width that starts a line, so "w=898" becomes "w=+898", which
    // the checker does not take for a number. The match is 4 bytes and its replacement 5, so
    // adding 5 continues right behind the plus sign.
    for (std::size_t at = 0; (at = damaged.find("\r\nw=", at)) != std::string::npos; at += 5)
        damaged.replace(at, 4, "\r\nw=+");
    write_bytes("MANY.KMF", damaged);
    std::string report;
    // The shown name starts with a raw escape byte, which must come out as the four characters
    // \x1b so that a terminal does not act on it.
    EXPECT_EQ(vk::check_file("MANY.KMF", "\x1b[31mMANY.KMF", report, test_keysyms()),
              vk::check_problems);
    std::vector<std::string> lines;
    // Cuts the report at its line feeds; text after the last one would not be collected, so each
    // line, the closing count included, must end in a line feed to be counted.
    for (std::size_t start = 0, end; (end = report.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(report.substr(start, end - start));
    ASSERT_EQ(lines.size(), 21u) << report;
    EXPECT_EQ(lines[0], "\\x1b[31mMANY.KMF:17: \"w=\" in [main] is \"+898\", not a number: it "
                        "reads as 0");
    // With the twenty shown above, 42 more make 62 problems in all. This line speaks for the whole
    // file, so it carries no line number.
    EXPECT_EQ(lines[20], "\\x1b[31mMANY.KMF: 42 more problems are not shown");
}

} // namespace
