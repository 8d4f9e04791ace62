/*
 * Checks a set of small helpers: conversion between text and 16-bit numbers, comparing and writing
 * strings, copying files, lookups in section files, waiting, wildcard file searches and a
 * reversible scrambling of text. Most are driven by tables of inputs and expected results, and the
 * tests that need files make them in a scratch folder of their own. Some helpers belong together:
 * the position found for a section is where the variable lookup starts, a file's position and its
 * name must lead to each other, and the two conversions and the two scramblers must undo one
 * another.
 */
#include "mox/mox.hpp"

#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/rtl/rtl.hpp"
#include "tests/support/scratch_folder.hpp"

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using test_support::bytes_of;

// Reduces a comparison result to -1, 0 or 1, because just its sign is checked and its size may
// vary.
int sign(int value) {
    return (value > 0) - (value < 0);
}

// Leading spaces and one minus sign are accepted, a plus sign is not, and reading stops at the
// first character that is no digit. Larger numbers keep their low 16 bits: 40000 - 65536 = -25536,
// and the twenty nines are 10^20 - 1, where 10^20 is a multiple of 65536, which leaves -1.
TEST(CharToInt, ReadsTheNumberAtTheStartIn16Bits) {
    struct row {
        std::string_view text;
        std::int16_t expected;
    };
    // text, expected number
    const row rows[] = {
        {"0", 0},
        {"120", 120},
        {"32767", 32767},
        {"", 0},
        {"12 ", 12}, // a value with spaces before its line end
        {"  7", 7},
        {"1x", 1},
        {"-40", -40},
        {" -5x", -5},
        {"abc", 0},
        {"-", 0},
        {"--5", 0},
        {"- 5", 0},
        {"+5", 0},
        {"007", 7},
        {"12\0"
         "34"sv,
         12},
        {"40000", -25536},
        {"32768", -32768},
        {"-32768", -32768},
        {"65536", 0},
        {"-123456789", 13035},
        {"99999999999999999999", -1}, // far beyond 16 bits: wraps all the same
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.text));
        EXPECT_EQ(mox::char_to_int(r.text), r.expected);
    }
}

// 70000 - 65536 = 4464, and 65535 has all 16 bits set, which reads as -1.
TEST(IntToChar, WritesTheLow16BitsAsASignedNumber) {
    struct row {
        std::int32_t number;
        std::string_view expected;
    };
    // number, expected text
    const row rows[] = {
        {-5, "-5"},        {65535, "-1"},      {0, "0"},        {32767, "32767"},
        {32768, "-32768"}, {-32768, "-32768"}, {70000, "4464"}, {-65536, "0"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.number);
        // The second argument is 0 here and the text still comes out whole, so it must not act as
        // a length limit.
        EXPECT_EQ(mox::int_to_char(r.number, 0), r.expected);
    }
}

TEST(IntToChar, IsReadBackByCharToIntForEvery16BitNumber) {
    // The counter is wider than 16 bits on purpose: a 16-bit one could never exceed 32767 and the
    // loop would not end.
    for (std::int32_t n = -32768; n <= 32767; ++n) {
        // ASSERT stops at the first mismatch instead of reporting up to 65536 of them.
        ASSERT_EQ(mox::char_to_int(mox::int_to_char(n, 6)), n);
    }
}

TEST(CompareStrings, SortsByteByByte) {
    struct row {
        std::string_view a;
        std::string_view b;
        int expected_sign;
    };
    // first text, second text, sign of the result
    const row rows[] = {
        {"a", "b", -1},          {"b", "a", 1}, {"abc", "abc", 0}, {"ABC", "abc", -1},
        {"ab", "abc", -1},       {"", "", 0},   {"\xe9", "a", 1}, // bytes compare as unsigned
        {"a\0x"sv, "a\0y"sv, 0},                                  // a NUL ends each text
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.a) + " / " + std::string(r.b));
        EXPECT_EQ(sign(mox::compare_strings(r.a, r.b)), r.expected_sign);
    }
}

TEST(Swrite, WritesTheTextUpToItsNul) {
    test_support::scratch_folder folder;
    const std::string path = folder.file("out.txt", "");
    const int handle = rtl::open(path, O_RDWR);
    ASSERT_GE(handle, 0);
    // The result counts the characters passed in, not the bytes stored: the line feed becomes CR
    // LF in the file, so 3 characters take up 4 bytes.
    EXPECT_EQ(mox::swrite(handle, "a\nb"), 3);
    EXPECT_EQ(mox::swrite(handle, "cd\0ef"sv), 2);
    rtl::close(handle);
    EXPECT_EQ(bytes_of(path), "a\r\nbcd");
}

// 250 bytes of every kind, line ends and NULs among them.
std::string source_bytes() {
    std::string bytes;
    // 7 shares no factor with 256, so the 250 bytes all differ. NUL comes at i = 0, LF at 38 (266
    // - 256 = 10), CR at 75 and byte 26, which DOS text mode takes as the end of a file, at 150. A
    // copy made in text mode would alter them.
    for (int i = 0; i < 250; ++i) bytes += static_cast<char>(i * 7 % 256);
    return bytes;
}

TEST(Copy, GivesTheTargetExactlyTheSourceBytes) {
    test_support::scratch_folder folder;
    const std::string source = folder.file("SOURCE.KMF", source_bytes());
    // Longer than the source, so a copy that overwrites without shortening the target would leave
    // some of the "z" bytes behind.
    const std::string longer = folder.file("LONGER.KMF", std::string(1000, 'z'));

    EXPECT_EQ(mox::copy(source, longer), 0);
    EXPECT_EQ(bytes_of(longer), source_bytes());
    EXPECT_EQ(mox::copy(source, folder / "NEW.KMF"), 0);
    EXPECT_EQ(bytes_of(folder / "NEW.KMF"), source_bytes());
    const auto permissions = std::filesystem::status(folder / "NEW.KMF").permissions();
    // The new file must be writable by its owner, or a later copy onto it or an edit of it would
    // fail.
    EXPECT_NE(permissions & std::filesystem::perms::owner_write, std::filesystem::perms::none);
}

// Each target is another spelling of the source, by case, by a detour through a folder or by both.
// Emptying the target before noticing this would destroy the source, and comparing the names alone
// would not notice it.
TEST(Copy, OfAFileOntoItselfLeavesItUntouched) {
    test_support::scratch_folder folder;
    const std::string source = folder.file("DEFAULT.KMF", source_bytes());
    // The folder has to exist for "sub/.." to resolve, and it is the second of the two entries
    // counted at the end.
    std::filesystem::create_directory(folder / "sub");
    for (const std::string& target : {source, folder / "default.kmf", folder / "sub/../DEFAULT.KMF",
                                      folder / "sub/../Default.kmf"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(mox::copy(source, target), 0);
        EXPECT_EQ(bytes_of(source), source_bytes());
    }
    // Nothing was created beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / ""),
                            std::filesystem::directory_iterator()),
              2);
}

// A target created before the source is known to open would be left behind as an empty file.
TEST(Copy, FromAMissingSourceFailsAndCreatesNothing) {
    test_support::scratch_folder folder;
    EXPECT_EQ(mox::copy(folder / "MISSING.KMF", folder / "NEW.KMF"), -1);
    EXPECT_FALSE(std::filesystem::exists(folder / "NEW.KMF"));
}

TEST(Copy, FailsWhenTheTargetCannotBeWrittenOrTheSourceRead) {
    test_support::scratch_folder folder;
    const std::string source = folder.file("SOURCE.KMF", source_bytes());
    struct row {
        // The rows own their paths, because these are put together on the spot and a view would
        // outlive the string it points to.
        std::string from;
        std::string to;
    };
    // source, target
    const row rows[] = {
        {source, folder / "missing/NEW.KMF"},
        {source, folder / ""}, // a folder
        // Opens as an ordinary file, but its first read fails: page 0 of this process is unmapped.
        {"/proc/self/mem", folder / "NEW.KMF"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.from + " -> " + r.to);
        EXPECT_EQ(mox::copy(r.from, r.to), -1);
    }
    EXPECT_EQ(bytes_of(source), source_bytes());
}

// Lines 'head', "[s]", 'x=1' and 'y=22', each ended by CR LF.
constexpr std::string_view file_f = "head\r\n[s]\r\nx=1\r\ny=22\r\n";

// Keeps at most one file open, so that a table row can open its contents and pass the handle
// straight to the lookup.
class LineLookupTest : public ::testing::Test {
  protected:
    int open(std::string_view contents) {
        // The previous row's handle goes first, since the same file name is written again for the
        // new contents.
        close();
        handle_ = rtl::open(folder_.file("f.txt", contents), O_RDONLY);
        // EXPECT and not ASSERT, which GoogleTest allows only in functions returning void.
        EXPECT_GE(handle_, 0);
        return handle_;
    }
    void close() {
        if (handle_ >= 0) rtl::close(handle_);
        // With the handle back at -1 a second close, such as the destructor's, does nothing.
        handle_ = -1;
    }
    // This body runs before the members are destroyed, so the file is closed before its folder
    // goes away.
    ~LineLookupTest() override { close(); }

    test_support::scratch_folder folder_;
    int handle_ = -1;
};

TEST_F(LineLookupTest, GetSectionPosFindsTheLineAfterTheSectionLine) {
    struct row {
        std::string_view contents;
        std::string_view section;
        std::int32_t expected;
    };
    // contents, section, expected position
    const row rows[] = {
        {file_f, "[s]", 11},
        {file_f, "head", -1}, // the first line is never looked at
        {file_f, "[s", -1},
        {file_f, "s]", -1},
        {"a\r\n[s]\r\n", "[s]", -1}, // the section line ends the file
        {"a\r\n[s]", "[s]", -1},
        {"a\r\n[s]x\r\n[s]\r\nx=1", "[s]", 14},
        {"h\n[s]\nx=1\n", "[s]", 6},
        {"\r\n\r\n[main]\r\n\r\nx=1", "[main]", 12},
        {"", "[s]", -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.contents));
        EXPECT_EQ(mox::get_section_pos(open(r.contents), r.section), r.expected);
    }
}

TEST_F(LineLookupTest, LabelExistsWhenALineBeginsWithTheLabelAndEquals) {
    struct row {
        std::string_view contents;
        // The label is given without its "=", unlike in the lookups that search for a label such
        // as "x=" anywhere in the text.
        std::string_view label;
        int expected;
    };
    // contents, label, expected answer
    const row rows[] = {
        {file_f, "y", 1},        {file_f, "x", 1},     {file_f, "head", 0},
        {file_f, "[s]", 0},      {"x=5\r\n", "x", 1}, // the first line counts here
        {"x=5", "x", 1},         {"a\r\nx=", "x", 0}, // the "=" is the file's last byte
        {"a\r\nx=\r\n", "x", 1}, {"xx=1\r\n", "x", 0}, {"ax=1\r\n", "x", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.contents) + " / " + std::string(r.label));
        EXPECT_EQ(mox::label_exists(open(r.contents), r.label), r.expected);
    }
}

// The position is the kind that get_section_pos returns, and the line beginning there is already
// searched. Its -1 for a missing section can be passed on unchecked and gives an empty value, even
// where the label occurs in the file.
TEST_F(LineLookupTest, GetVariableInSectionReadsFromTheSectionsFirstLine) {
    struct row {
        std::string_view contents;
        std::int32_t pos;
        std::string_view label;
        std::string_view expected;
    };
    // contents, position, label, expected value
    const row rows[] = {
        {file_f, 11, "x", "1"},
        {file_f, 11, "y", "22"},
        {file_f, 11, "q", ""},
        {file_f, 11, "head", ""},
        {"x=0\r\n[s]\r\nx=1\r\n", 10, "x", "1"},
        {"[a]\r\nx=1\r\n[b]\r\ny=3", 5, "y", "3"}, // not bounded by the next section
        {"h\n[s]\nx=1\n", 6, "x", "1"},
        {"h\n[s]\nx=\n", 6, "x", ""},
        {"x=5\r\n", 0, "x", "5"}, // positions below 3 read nothing before the file
        {"\nx=5", 1, "x", "5"},
        {"\r\nx=5", 2, "x", "5"},
        {"x=5\r\n", -1, "x", ""}, // a missing section: its values are not elsewhere
        {"x=5\r\n", -7, "x", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.contents) + " / " + std::to_string(r.pos));
        EXPECT_EQ(mox::get_variable_in_section(open(r.contents), r.pos, r.label), r.expected);
    }
}

TEST(CutStringAtSpace, CutsBeforeTheFirstSpace) {
    struct row {
        std::string_view text;
        std::string_view expected;
    };
    // text, expected result
    const row rows[] = {
        {"ab cd ef", "ab"}, {" ab", ""}, {"abc", "abc"}, {"", ""}, {"a\tb", "a\tb"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.text));
        std::string text(r.text);
        std::string& result = mox::cut_string_at_space(text);
        // The text is cut in place and the result refers to the argument itself, not to a copy.
        EXPECT_EQ(&result, &text);
        EXPECT_EQ(text, r.expected);
    }
}

// Adds user and system time, so that a wait that keeps the processor busy shows up whether it
// spins in the program or in system calls.
std::chrono::duration<double> cpu_time() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return std::chrono::duration<double>(seconds(usage.ru_utime) + seconds(usage.ru_stime));
}

TEST(Pause, WaitsUntilTheClockHasMovedOnAndSleepsMeanwhile) {
    const std::time_t start_clock = std::time(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const auto start_cpu = cpu_time();
    mox::pause(2);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(std::time(nullptr), start_clock + 2);
    // The pause is measured in ticks of the whole-second clock. Begun at 10.9 it may end at 12.0,
    // after 1.1 seconds, so the lower bound is 1 and not 2.
    EXPECT_GT(took.count(), 1.0);
    EXPECT_LT(took.count(), 2.1);
    // A loop polling the clock would use up more than a second of processor time here.
    EXPECT_LT((cpu_time() - start_cpu).count(), 0.1);
}

TEST(Pause, OfNothingOrLessReturnsAtOnce) {
    for (const std::int16_t seconds : {0, -1, -32768}) {
        const auto start = std::chrono::steady_clock::now();
        mox::pause(seconds);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    }
}

// Three ordinary files match "*.KMF". The hidden file and the folder D.KMF have the same ending
// and must be left out of counts and positions alike.
class FileSearchTest : public ::testing::Test {
  protected:
    FileSearchTest() {
        for (const char* name : {"A.KMF", "B.KMF", "C.KMF", "E.TXT", ".HIDDEN.KMF"}) {
            folder_.file(name, "x");
        }
        std::filesystem::create_directory(folder_ / "D.KMF");
    }

    std::string pattern(std::string_view ext) const { return folder_ / ext; }

    test_support::scratch_folder folder_;
};

TEST_F(FileSearchTest, CountsOnlyMatchingOrdinaryFiles) {
    EXPECT_EQ(mox::no_files(pattern("*.KMF")), 3);
    // The four are A.KMF, B.KMF, C.KMF and E.TXT.
    EXPECT_EQ(mox::no_files(pattern("?.*")), 4);
    EXPECT_EQ(mox::no_files(pattern("*.XYZ")), 0);
}

TEST_F(FileSearchTest, PositionsAndNamesAgree) {
    const std::string kmf = pattern("*.KMF");
    struct row {
        std::string_view name;
        std::int16_t position;
    };
    // name, its position
    const row rows[] = {{"A.KMF", 0}, {"B.KMF", 1}, {"C.KMF", 2}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.name));
        EXPECT_EQ(mox::file_no(r.name, kmf), r.position);
        EXPECT_EQ(mox::find_file_no(r.position, kmf), r.name);
    }
    // A name no file has, also one differing only in case, gives the number of files.
    for (const char* absent : {"Z.KMF", "b.kmf", "D.KMF", "E.TXT"}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(mox::file_no(absent, kmf), 3);
    }
    // 3 is what file_no gives for an absent name, so looking that number up again yields an empty
    // name and not some other file.
    for (const std::int16_t outside : {3, 4, -1}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(mox::find_file_no(outside, kmf), "");
    }
    // With no matching files the count is 0, the same number as the first position, so a 0 alone
    // does not prove that the name was found.
    EXPECT_EQ(mox::file_no("A.KMF", pattern("*.XYZ")), 0);
    EXPECT_EQ(mox::find_file_no(0, pattern("*.XYZ")), "");
}

// A name that is not found leads to the first file, so a caller can start a round with an empty
// name.
TEST_F(FileSearchTest, FindNextFileWrapsAround) {
    const std::string kmf = pattern("*.KMF");
    struct row {
        std::string_view name;
        std::string_view next;
    };
    // name, the name that follows it
    const row rows[] = {
        {"A.KMF", "B.KMF"}, {"B.KMF", "C.KMF"}, {"C.KMF", "A.KMF"},
        {"Z.KMF", "A.KMF"}, {"b.kmf", "A.KMF"}, {"", "A.KMF"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.name));
        EXPECT_EQ(mox::find_next_file(r.name, kmf), r.next);
    }
    EXPECT_EQ(mox::find_next_file("E.TXT", pattern("*.TXT")), "E.TXT");
    EXPECT_EQ(mox::find_next_file("A.KMF", pattern("*.XYZ")), "");
}

// Every byte but NUL, once.
std::string all_bytes() {
    std::string bytes;
    // The counter is an int because a char could not reach 256. NUL is left out because it ends a
    // text.
    for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
    return bytes;
}

// Reversing a single character changes nothing, so scrambling the characters one at a time shows
// the replacement alone. Where the replaced characters and their images form the same set, no two
// share an image, which is what makes the scrambling reversible.
TEST(Encrypt, ReversesTheTextAndReplacesTheCharactersOfOnePermutation) {
    std::set<char> moved;
    std::set<char> images;
    for (const char c : all_bytes()) {
        const std::string scrambled = mox::encrypt(std::string(1, c));
        ASSERT_EQ(scrambled.size(), 1u);
        if (scrambled[0] == c) continue;
        moved.insert(c);
        images.insert(scrambled[0]);
        EXPECT_GE(scrambled[0], ' ');
        EXPECT_LE(scrambled[0], '~');
    }
    EXPECT_EQ(moved.size(), 65u);
    EXPECT_EQ(images, moved);

    // The expected text is built from single characters taken back to front, so a replacement that
    // depended on position or neighbours would fail.
    const std::string text = "aZ!\x01 9";
    std::string expected;
    for (auto c = text.rbegin(); c != text.rend(); ++c)
        expected += mox::encrypt(std::string(1, *c));
    EXPECT_EQ(mox::encrypt(text), expected);
    EXPECT_EQ(mox::encrypt(""), "");
    EXPECT_EQ(mox::decrypt(""), "");
    EXPECT_EQ(mox::encrypt("ab\0cd"sv), mox::encrypt("ab"));
}

TEST(Decrypt, UndoesEncryptForEveryText) {
    std::string mixed_999;
    std::string mixed_5000;
    // The remainder is at most 254, so adding 1 gives 1 to 255 and never a NUL, which would cut
    // the text short.
    for (int i = 0; i < 999; ++i) mixed_999 += static_cast<char>(1 + i * 37 % 255);
    for (int i = 0; i < 5000; ++i) mixed_5000 += static_cast<char>(1 + i * 101 % 255);
    const std::string texts[] = {"",   "a",         "!",       "\xff",     "abc",
                                 "a!", all_bytes(), mixed_999, mixed_5000, "Hello, World. 1 2 3"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(mox::decrypt(mox::encrypt(text)), text);
        // The opposite order must work too, so decrypt has to accept text that encrypt never
        // produced.
        EXPECT_EQ(mox::encrypt(mox::decrypt(text)), text);
    }
    // Two functions that returned their input unchanged would pass the round trips above, but not
    // this.
    EXPECT_NE(mox::encrypt("Hello, World"), "Hello, World");
}

} // namespace
