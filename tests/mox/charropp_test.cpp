/*
 * Checks the label lookups that work on text held in memory. One lookup gives the position of a
 * label's last character, a second takes the characters behind such a position up to an end
 * character, and the others are expected to behave like the two joined, some of them starting at a
 * section name. The position passed along is thus that of the "=" and not of the value, and -1
 * stands for no match. The tests share no state.
 */
#include "mox/charropp.hpp"

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::string_view_literals;

// In "xxx=1" the label "xx=" first fails at position 0 and then matches from 1 to 3, so the search
// must not skip the characters of a failed partial match.
TEST(GetLabelEndPosOfString, FindsTheLastCharacterOfTheFirstMatchAtOrAfterFrom) {
    struct row {
        // Rows with an inner NUL need the sv suffix, since a view made from a plain literal would
        // end at the NUL.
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

// Reading starts one behind `from`: in "x=12\ny" position 1 is the "=", so the value begins at 2.
// A `from` outside the text gives an empty value.
TEST(GetVariableOfLabelPosOfString, TakesTheCharactersAfterFromUpToTheEndCharacter) {
    struct row {
        std::string_view text;
        std::int32_t from;
        // With an empty `end` the value runs to the end of the text.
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

// An absent label and an empty value both give "", so a caller cannot tell them apart.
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
    // Both lengths must come back uncut, which a result held in a small fixed buffer would not
    // manage.
    for (const std::size_t length : {999u, 5000u}) {
        const std::string value(length, 'v');
        EXPECT_EQ(mox::get_variable_of_label_in_section_of_string("[a]\nx=" + value + "\ny=1",
                                                                  "[a]", "x="),
                  value);
    }
}

} // namespace
