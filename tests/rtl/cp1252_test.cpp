#include "platform/rtl/cp1252.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(Cp1252, EveryByteSurvivesTheTripThroughUtf8) {
    std::string all;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(rtl::utf8_to_cp1252(rtl::cp1252_to_utf8(all)), all);
}

TEST(Cp1252, BytesBecomeTheirCharacters) {
    struct {
        const char* cp1252;
        const char* utf8;
    } const cases[] = {
        // Windows-1252, UTF-8
        {"\xA3", "\xC2\xA3"},         // pound sign
        {"\xAC", "\xC2\xAC"},         // not sign
        {"\x80", "\xE2\x82\xAC"},     // euro sign
        {"\x9F", "\xC5\xB8"},         // Y with diaeresis
        {"\x81", "\xC2\x81"},         // undefined: kept as its own value
        {"\xFF", "\xC3\xBF"},         // y with diaeresis
        {"a=\xA3\n", "a=\xC2\xA3\n"}, // ASCII passes through
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(rtl::cp1252_to_utf8(c.cp1252), c.utf8);
        EXPECT_EQ(rtl::utf8_to_cp1252(c.utf8), c.cp1252);
    }
}

TEST(Cp1252, WhatItCannotHoldBecomesQuestionMark) {
    // The number of marks matters: E0 80 AF is replaced as one sequence, while C0 can start none,
    // so it and AF give one mark each.
    struct {
        const char* name;
        const char* utf8;
        const char* cp1252;
    } const cases[] = {
        // name, UTF-8, Windows-1252
        {"outside the code page", "a\xC4\x80z", "a?z"},
        {"four-byte character", "\xF0\x9F\x98\x80!", "?!"},
        {"U+0080, whose byte holds the euro", "\xC2\x80", "?"},
        {"lone continuation byte", "\x80x", "?x"},
        {"sequence cut short", "\xE2\x82x", "?x"},
        {"sequence cut by the end", "x\xE2\x82", "x?"},
        {"overlong two-byte form", "\xC0\xAF", "??"},
        {"overlong three-byte form", "\xE0\x80\xAF", "?"},
        {"surrogate", "\xED\xA0\x80", "?"},
        {"invalid lead byte", "\xFF", "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rtl::utf8_to_cp1252(c.utf8), c.cp1252);
        // No input here holds a question mark of its own, so every '?' expected stands for a
        // replacement and can be swapped for the other substitute.
        std::string marked = c.cp1252;
        std::replace(marked.begin(), marked.end(), '?', rtl::cp1252_substitute);
        EXPECT_EQ(rtl::utf8_to_cp1252(c.utf8, rtl::cp1252_substitute), marked);
    }
    EXPECT_EQ(rtl::utf8_to_cp1252("a?\xC2\xA3", rtl::cp1252_substitute), "a?\xA3");
}

} // namespace

TEST(Printable, ControlCharactersAndWhatIsNotUtf8AreShownAsTheirBytes) {
    const struct {
        std::string_view text;
        std::string_view shown;
    } cases[] = {
        // text | as shown on a terminal
        {"plain [window] \xC3\xA9\xE6\x97\xA5 \\x41", "plain [window] \xC3\xA9\xE6\x97\xA5 \\x41"},
        {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
        {"40\x1a", "40\\x1a"},
        {std::string_view("a\0b\tc\r\n\x7F", 8), "a\\x00b\\x09c\\x0d\\x0a\\x7f"},
        {"\xC2\x9B"
         "31m",
         "\\xc2\\x9b31m"}, // a C1 control in UTF-8: CSI
        {"caf\xE9 \x9B \xE6\x97", "caf\\xe9 \\x9b \\xe6\\x97"},
        {"\xC2\xA0", "\xC2\xA0"}, // the first character after C1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shown));
        EXPECT_EQ(rtl::printable(c.text), c.shown);
        EXPECT_EQ(rtl::printable(c.shown), c.shown) << "shown once, shown as it is";
    }
}
