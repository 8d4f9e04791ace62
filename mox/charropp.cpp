/*
 * Finds labels by plain substring search and copies the characters behind them, treating a NUL as
 * the end of the text. One routine gives the position of a label's last character, and another
 * reads from the next position up to an end character. The others chain these two, searching for a
 * section first where one is given, and return an empty string once a search yields -1. Nothing is
 * kept between calls.
 */
#include "mox/charropp.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/rtl/rtl.hpp"

namespace mox {

namespace {

// The key map reader calls these routines a few hundred times on the same large text, so the
// text is never scanned for its NUL as a whole: only the part before a match is checked.
bool ends_before(std::string_view text, std::size_t count) {
    // True when the text has fewer than `count` characters before its end or first NUL. The size
    // test comes first because memchr must not read beyond the view.
    return count > text.size() || std::memchr(text.data(), '\0', count) != nullptr;
}

} // namespace

std::int32_t get_label_end_pos_of_string(std::string_view string2, std::int32_t from,
                                         std::string_view string) {
    const std::string_view label = rtl::up_to_nul(string);
    if (from < 0) return -1;
    const auto start = static_cast<std::size_t>(from);
    // `from` must lie on a character of the text: for "ab", 2 asks for three characters and gives
    // -1.
    if (label.empty()) return ends_before(string2, start + 1) ? -1 : from;
    const std::size_t found = string2.find(label, start);
    // Checking the first match is enough, since any later one lies behind the same NUL. In "ab",
    // NUL, "x=" the label "x=" is found at 3, but the NUL at 2 makes it absent.
    if (found == std::string_view::npos || ends_before(string2, found + label.size())) return -1;
    return static_cast<std::int32_t>(found + label.size() - 1);
}

std::string get_variable_of_label_pos_of_string(std::string_view string2, std::int32_t from,
                                                std::string_view end_symbol) {
    if (from < 0) return {};
    const auto start = static_cast<std::size_t>(from);
    // Also guarantees start + 1 <= size, without which the substr below could throw.
    if (ends_before(string2, start + 1)) return {};
    const char end = end_symbol.empty() ? '\0' : end_symbol.front();
    const std::string_view rest = string2.substr(start + 1);
    // With "x=12", a line feed and `from` 1, this stops at the line feed and yields "12". If
    // neither character occurs, the value runs to the end of the view.
    const auto stop =
        std::find_if(rest.begin(), rest.end(), [end](char c) { return c == end || c == '\0'; });
    return std::string(rest.begin(), stop);
}

std::string get_variable_of_label_of_string(std::string_view string, std::string_view label) {
    // Only the line feed ends the value, so a carriage return before it stays in the result.
    return get_variable_of_label_with_end_char_of_string(string, label, "\n");
}

std::string get_variable_of_label_with_end_char_of_string(std::string_view string2,
                                                          std::string_view label,
                                                          std::string_view end) {
    const std::int32_t label_end = get_label_end_pos_of_string(string2, 0, label);
    if (label_end < 0) return {};
    return get_variable_of_label_pos_of_string(string2, label_end, end);
}

std::string get_variable_of_label_in_section_of_string(std::string_view string2,
                                                       std::string_view section,
                                                       std::string_view label) {
    return get_variable_of_label_in_section_with_end_char_of_strin(string2, section, label, "\n");
}

std::string get_variable_of_label_in_section_with_end_char_of_strin(std::string_view string2,
                                                                    std::string_view section,
                                                                    std::string_view label,
                                                                    std::string_view end) {
    const std::int32_t section_end = get_label_end_pos_of_string(string2, 0, section);
    if (section_end < 0) return {};
    // Only the start is bounded: a label absent from this section is still matched in a later one.
    const std::int32_t label_end = get_label_end_pos_of_string(string2, section_end, label);
    if (label_end < 0) return {};
    return get_variable_of_label_pos_of_string(string2, label_end, end);
}

} // namespace mox
