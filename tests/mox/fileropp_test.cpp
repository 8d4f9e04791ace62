#include "mox/fileropp.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/rtl/rtl.hpp"
#include "tests/support/scratch_folder.hpp"

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using test_support::bytes_of;

// Lines 'head', "[s]", 'x=1' and 'y=22', each ended by CR LF: 'x' at 11, '1' at 13, 'y' at 16.
constexpr std::string_view file_f = "head\r\n[s]\r\nx=1\r\ny=22\r\n";

class FileTest : public ::testing::Test {
  protected:
    // Runs `use` on a text-mode handle of a file holding `contents`; returns the file's bytes
    // afterwards.
    std::string with_file(std::string_view contents, const std::function<void(int)>& use) {
        const std::string path = folder_.file("f.txt", contents);
        const int handle = rtl::open(path, O_RDWR);
        EXPECT_GE(handle, 0);
        use(handle);
        rtl::close(handle);
        return bytes_of(path);
    }

    test_support::scratch_folder folder_;
};

TEST_F(FileTest, GetLabelEndPosGivesThePositionBehindTheLabel) {
    struct row {
        std::string_view contents;
        std::int32_t from;
        std::string_view label;
        std::int32_t expected;
    };
    // contents, from, label, expected position
    const row rows[] = {
        {file_f, 0, "x=", 13},
        {file_f, 14, "x=", -1},
        {file_f, 11, "x=", 13},
        {file_f, 0, "[s]\n", 11}, // a line end read as one line feed, counted as stored
        {file_f, 0, "y=22\n", 22},
        {file_f, 0, "q=", -1},
        {file_f, -1, "x=", -1},
        {"xx=1", 0, "x=", 3},
        {"abab=abac=", 0, "abac=", 10},
        {"a\0x=1"sv, 0, "x=", 4}, // a NUL in a file is an ordinary byte
        {"abc", 1, "", 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.label) + " from " + std::to_string(r.from));
        with_file(r.contents, [&](int handle) {
            EXPECT_EQ(mox::get_label_end_pos(handle, r.from, r.label), r.expected);
        });
    }
}

TEST_F(FileTest, GetVariableOfLabelPosReadsUpToTheEndCharacter) {
    with_file("k=ab;cd\r\nz\0q"sv, [](int handle) {
        EXPECT_EQ(mox::get_variable_of_label_pos(handle, 2, ";"), "ab");
        EXPECT_EQ(rtl::tell(handle), 5); // the end character is consumed
        EXPECT_EQ(mox::get_variable_of_label_pos(handle, 5, "\n"), "cd");
        EXPECT_EQ(mox::get_variable_of_label_pos(handle, 5, ""), "cd\nz");
        EXPECT_EQ(mox::get_variable_of_label_pos(handle, 11, "\n"), "q");
        EXPECT_EQ(mox::get_variable_of_label_pos(handle, 12, "\n"), "");
        EXPECT_EQ(mox::get_variable_of_label_pos(handle, -4, "\n"), "");
    });
}

TEST_F(FileTest, LookupsReadTheValueBehindTheLabel) {
    struct row {
        std::string_view contents;
        std::string_view section; // empty: the routines without a section
        std::string_view label;
        std::string_view end; // empty: the routines without an end character
        std::string_view expected;
    };
    // contents, section, label, end character, expected value
    const row rows[] = {
        {file_f, "", "y=", "", "22"},
        {file_f, "", "z=", "", ""},
        {file_f, "", "x=", "", "1"},
        {file_f, "[s]", "x=", "", "1"},
        {file_f, "[q]", "x=", "", ""},
        {file_f, "[s]", "w=", "", ""},
        {"xx=1\r\n", "", "x=", "", "1"},
        {"x=0\r\n[s]\r\nx=1\r\n", "[s]", "x=", "", "1"},
        {"[a]\r\nx=1\r\n[b]\r\ny=3", "[a]", "y=", "", "3"}, // not bounded by the next section
        {"a=1\r\nb= 2 ", "", "b=", "", " 2 "},
        {"k=ab;cd", "", "k=", ";", "ab"},
        {"k=ab", "", "k=", ";", "ab"},
        {"[s]\r\nk=ab;cd\r\n", "[s]", "k=", ";", "ab"},
        {"[s]\r\nk=ab;cd\r\n", "[t]", "k=", ";", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.section) + std::string(r.label) + std::string(r.end));
        with_file(r.contents, [&](int handle) {
            std::string value;
            if (r.section.empty()) {
                value = r.end.empty()
                            ? mox::get_variable_of_label(handle, r.label)
                            : mox::get_variable_of_label_with_end_char(handle, r.label, r.end);
            } else {
                value = r.end.empty()
                            ? mox::get_variable_of_label_in_section(handle, r.section, r.label)
                            : mox::get_variable_of_label_in_section_with_end_char(handle, r.section,
                                                                                  r.label, r.end);
            }
            EXPECT_EQ(value, r.expected);
        });
    }
}

// Runs the set routine that the row's section and end character name.
std::int16_t set(int handle, std::string_view section, std::string_view label,
                 std::string_view value, std::string_view end) {
    if (section.empty()) {
        return end.empty() ? mox::set_variable_of_label(handle, label, value)
                           : mox::set_variable_of_label_with_end_char(handle, label, value, end);
    }
    return end.empty() ? mox::set_variable_of_label_in_section(handle, section, label, value)
                       : mox::set_variable_of_label_in_section_with_end_char(handle, section, label,
                                                                             value, end);
}

TEST_F(FileTest, SetRoutinesReplaceTheOldValueInPlace) {
    struct row {
        std::string_view contents;
        std::string_view section; // empty: the routines without a section
        std::string_view label;
        std::string_view value;
        std::string_view end; // empty: the routines without an end character
        std::string_view expected;
    };
    // contents, section, label, new value, end character, expected file
    const row rows[] = {
        {file_f, "", "x=", "100", "", "head\r\n[s]\r\nx=100\r\ny=22\r\n"},
        {"head\r\n[s]\r\nx=100\r\ny=22\r\n", "", "x=", "", "", "head\r\n[s]\r\nx=\r\ny=22\r\n"},
        {file_f, "", "y=", "3", "", "head\r\n[s]\r\nx=1\r\ny=3\r\n"},
        {"a=1\r\nb=2", "", "b=", "77", "", "a=1\r\nb=77\r\n"},
        {"a=1\r\nb=2\r\n", "", "a=", "1\n2", "", "a=1\r\n2\r\nb=2\r\n"}, // a line feed is 2 bytes
        {"xx=1\r\nz=2\r\n", "", "x=", "5", "", "xx=5\r\nz=2\r\n"},
        {"x=1\ny=2\nz=3\n", "", "x=", "100", "", "x=100\r\ny=2\nz=3\n"}, // bare LFs stay bare
        {"x=100\ny=2\n", "", "x=", "1", "", "x=1\r\ny=2\n"},
        {"k=ab;cd", "", "k=", "xyz", ";", "k=xyz;cd"},
        {"k=ab", "", "k=", "xyz", ";", "k=xyzb"}, // the last byte stays as if it ended the value
        {"k=", "", "k=", "xyz", ";", "k=xyz"},
        {"k=abcdef;g", "", "k=", "x", ";", "k=x;g"},
        {"k=ab\r\nz=1\r\n", "", "k=", "xyz", "\n", "k=xyz\r\nz=1\r\n"}, // CR LF kept whole
        {"x=0\r\n[s]\r\nx=1\r\n", "[s]", "x=", "9", "", "x=0\r\n[s]\r\nx=9\r\n"},
        {"[s]\r\nk=a;b;c", "[s]", "k=", "zz", ";", "[s]\r\nk=zz;b;c"},
        // An absent label or section leaves the file as it was.
        {file_f, "", "q=", "5", "", file_f},
        {file_f, "", "q=", "5", ";", file_f},
        {file_f, "[t]", "x=", "5", "", file_f},
        {file_f, "[t]", "x=", "5", ";", file_f},
        {file_f, "[s]", "head", "5", "", file_f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.contents) + " | " + std::string(r.section) +
                     std::string(r.label) + " := " + std::string(r.value));
        const std::string result = with_file(r.contents, [&](int handle) {
            EXPECT_EQ(set(handle, r.section, r.label, r.value, r.end), 0);
        });
        EXPECT_EQ(result, r.expected);
    }
}

TEST_F(FileTest, RemoveFromFileClosesOrOpensAGap) {
    struct row {
        std::string_view contents;
        std::int32_t position;
        std::int32_t bytes;
        std::string_view expected;
    };
    // contents, position, bytes, expected file
    const row rows[] = {
        {"abcdefgh", 2, 3, "abfgh"},
        {"abcdefgh", 2, -3, "abcdecdefgh"}, // the gap keeps its former bytes
        {"abcdefgh", 2, 0, "abcdefgh"},
        {"abcdefgh", 0, 8, ""},
        {"abcdefgh", 6, 5, "abcdef"}, // no more than the rest of the file goes
        {"abcdefgh", 8, -2, "abcdefgh\0\0"sv},
        {"abcdefgh", 9, 1, "abcdefgh"},
        {"abcdefgh", -1, 1, "abcdefgh"},
        {"a\nb\r\nc\rd", 0, 1, "\nb\r\nc\rd"}, // stored bytes move unchanged
        {"a\nb\r\nc\rd", 1, -2, "a\nb\nb\r\nc\rd"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.position) + ", " + std::to_string(r.bytes));
        const std::string result = with_file(
            r.contents, [&](int handle) { mox::remove_from_file(handle, r.position, r.bytes); });
        EXPECT_EQ(result, r.expected);
    }
}

TEST_F(FileTest, RemoveFromFileLeavesTheHandleInTextMode) {
    const std::string result = with_file("abcdefgh", [](int handle) {
        mox::remove_from_file(handle, 2, -3);
        rtl::lseek(handle, 0, SEEK_END);
        rtl::write(handle, "\n", 1);
    });
    EXPECT_EQ(result, "abcdecdefgh\r\n");
}

// Lines of every length up to 80, with bare LFs, CR LFs and a few NULs among them.
std::string filler(std::size_t size) {
    std::string text;
    for (std::size_t line = 0; text.size() < size; ++line) {
        text += std::string(line % 81, static_cast<char>('a' + line % 26));
        text += line % 3 == 0 ? "\n" : line % 7 == 0 ? "\0\r\n"s : "\r\n";
    }
    text.resize(size);
    return text;
}

TEST_F(FileTest, SetRoutinesMoveEverythingBehindTheValue) {
    struct row {
        std::size_t before; // bytes in front of the label
        std::size_t behind; // bytes behind the value's line
        std::string_view value;
    };
    // bytes before, bytes behind, new value
    const row rows[] = {
        {0, 5000, "12345"},
        {0, 5000, ""},
        {50000, 50000, std::string_view("a long new value that makes the file grow by far more")},
        {50000, 50000, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.before) + " / " + std::to_string(r.behind));
        const std::string front = filler(r.before) + "\r\n";
        const std::string back = "\r\n" + filler(r.behind);
        const std::string result = with_file(front + "x=1" + back, [&](int handle) {
            EXPECT_EQ(mox::set_variable_of_label(handle, "x=", r.value), 0);
        });
        EXPECT_EQ(result, front + "x=" + std::string(r.value) + back);
    }
}

} // namespace
