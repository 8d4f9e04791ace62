#include "mox/charropp.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_view_literals;

TEST(GetLabelEndPosOfString, FindsTheLastCharacterOfTheFirstMatchAtOrAfterFrom) {
    struct row {
        std::string_view text;
        std::int32_t from;
        std::string_view label;
        std::int32_t expected;
    };
    // text, from, label, expected position
    const row rows[] = {
        {"ax=1", 0, "x=", 2},     {"xx=1", 0, "x=", 2}, // a partial match running into the real one
        {"xxx=1", 0, "xx=", 3},   {"x=1\nx=2", 1, "x=", 5},
        {"x=1\nx=2", 4, "x=", 5}, // a match starting at `from` itself
        {"x=1", 0, "y=", -1},     {"x=1", 2, "x=", -1},
        {"x=", 0, "x=", 1}, // label at the very end
        {"x", 0, "x=", -1}, // label running past the end
        {"abc", 1, "", 1},  // an empty label matches where the search starts
        {"abc", 3, "", -1},       {"abc", 7, "b", -1},
        {"abc", -1, "b", -1},     {"ab\0x=1"sv, 0, "x=", -1}, // a NUL ends the text
        {"a\0bc"sv, 2, "", -1},   {"x=1"sv, 0, "x=\0q"sv, 1}, // and ends the label
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.text) + " / " + std::string(r.label));
        EXPECT_EQ(mox::get_label_end_pos_of_string(r.text, r.from, r.label), r.expected);
    }
}

TEST(GetVariableOfLabelPosOfString, TakesTheCharactersAfterFromUpToTheEndCharacter) {
    struct row {
        std::string_view text;
        std::int32_t from;
        std::string_view end;
        std::string_view expected;
    };
    // text, from, end character, expected value
    const row rows[] = {
        {"x=12\ny", 1, "\n", "12"},   {"x= 12 \r\ny", 1, "\n", " 12 \r"}, // nothing is trimmed
        {"x=12", 1, "\n", "12"},      {"x=", 1, "\n", ""},
        {"k=ab;cd", 1, ";x", "ab"}, // only the first character of `end` counts
        {"k=ab\0cd"sv, 1, ";", "ab"}, {"k=ab;cd", 1, "", "ab;cd"},
        {"k=ab", 4, "\n", ""},        {"k=ab", -3, "\n", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.text));
        EXPECT_EQ(mox::get_variable_of_label_pos_of_string(r.text, r.from, r.end), r.expected);
    }
}

TEST(GetVariableOfLabelOfString, ReadsTheValueOfTheFirstLabel) {
    EXPECT_EQ(mox::get_variable_of_label_of_string("a=1\nb=2\nb=3", "b="), "2");
    EXPECT_EQ(mox::get_variable_of_label_of_string("xx=1\n", "x="), "1");
    EXPECT_EQ(mox::get_variable_of_label_of_string("a=1\n", "c="), "");
    EXPECT_EQ(mox::get_variable_of_label_with_end_char_of_string("k=ab;cd", "k=", ";"), "ab");
    EXPECT_EQ(mox::get_variable_of_label_with_end_char_of_string("k=ab;cd", "q=", ";"), "");
}

TEST(GetVariableOfLabelInSectionOfString, ReadsFromTheSectionOnwards) {
    struct row {
        std::string_view text;
        std::string_view section;
        std::string_view label;
        std::string_view expected;
    };
    // text, section, label, expected value
    const row rows[] = {
        {"[a]\n\nx=12\ny=7", "[a]", "x=", "12"},
        {"[a]\n\nx=12\ny=7", "[a]", "y=", "7"},
        {"x=0\n[a]\nx=1\n[b]\nx=2\ny=3", "[a]", "x=", "1"},
        {"[a]\nx=1\n[b]\nx=2\ny=3", "[b]", "x=", "2"},
        {"[a]\nx=1\n[b]\nx=2\ny=3", "[a]", "y=", "3"}, // not bounded by the next section
        {"[a]\nx=1", "[q]", "x=", ""},
        {"[a]\nx=1", "[a]", "w=", ""},
        {"[a]\nxx=5\n", "[a]", "x=", "5"},
        {"[a]\0x=1"sv, "[a]", "x=", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.section) + std::string(r.label));
        EXPECT_EQ(mox::get_variable_of_label_in_section_of_string(r.text, r.section, r.label),
                  r.expected);
    }
    EXPECT_EQ(mox::get_variable_of_label_in_section_with_end_char_of_strin("[a]\nk=ab;c\n", "[a]",
                                                                           "k=", ";"),
              "ab");
}

TEST(GetVariableOfLabelInSectionOfString, ReturnsLongValuesWhole) {
    for (const std::size_t length : {999u, 5000u}) {
        const std::string value(length, 'v');
        EXPECT_EQ(mox::get_variable_of_label_in_section_of_string("[a]\nx=" + value + "\ny=1",
                                                                  "[a]", "x="),
                  value);
    }
}

// A text shaped like a key map file: the edit controls, the window and 60 key sections; the
// reader looks up 4 values for each of 69 identifiers (9 of them with no section) and 4 more.
TEST(GetVariableOfLabelInSectionOfString, ServesAKeyMapReadQuickly) {
    std::string text = "\n//Key map\n\n[edit controls]\n\ninitial_state=SHOW\nallow_edit=TRUE"
                       "\nx=5\ny=200\ndirection_jump=4\nsize_change=2\n\n[main]\n\nx=10\ny=20"
                       "\nw=600\nh=300";
    std::vector<std::string> sections;
    for (int i = 0; i < 60; ++i) {
        sections.push_back("[" + std::string(1 + i % 7, static_cast<char>('a' + i / 7)) + "]");
        text += "\n\n" + sections.back() + "\n\nx=" + std::to_string(i) +
                "\ny=" + std::to_string(2 * i) + "\nw=30\nh=" + std::to_string(i + 1);
    }
    sections.resize(69, "[]");

    const auto read_all = [&] {
        long sum = 0;
        for (const std::string& section : sections) {
            for (const char* label : {"x=", "y=", "w=", "h="}) {
                const std::string value =
                    mox::get_variable_of_label_in_section_of_string(text, section, label);
                sum += value.empty() ? 0 : std::stol(value);
            }
        }
        for (const char* label : {"x=", "y=", "direction_jump=", "size_change="}) {
            sum += std::stol(
                mox::get_variable_of_label_in_section_of_string(text, "[edit controls]", label));
        }
        return sum;
    };
    auto fastest = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // x, y, w and h summed over the 60 sections, then the edit-control values.
        EXPECT_EQ(read_all(), 1770 + 3540 + 1800 + 1830 + 211);
        fastest = std::min(fastest, std::chrono::steady_clock::now() - start);
    }
    EXPECT_LT(fastest, std::chrono::microseconds(100));
}

} // namespace
