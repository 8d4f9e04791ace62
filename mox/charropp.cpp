#include "mox/charropp.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mox {

namespace {

// The key map reader calls these routines a few hundred times on the same large text, so the
// text is never scanned for its NUL as a whole: only the part before a match is checked.
bool ends_before(std::string_view text, std::size_t count) {
    return count > text.size() || std::memchr(text.data(), '\0', count) != nullptr;
}

std::string_view up_to_nul(std::string_view text) {
    return text.substr(0, std::min(text.find('\0'), text.size()));
}

// Key map texts hold a "[" every few dozen characters, so a search that stops at every match of
// a label's first character alone stops far too often. Sixteen positions are tested at once for
// the first two characters, and only where both match is the whole label compared.
constexpr std::size_t block_size = 16;
using block = unsigned char __attribute__((vector_size(block_size)));

block load(std::string_view text, std::size_t at) {
    block bytes;
    std::memcpy(&bytes, text.data() + at, block_size);
    return bytes;
}

bool any(const auto& lanes) {
    std::uint64_t halves[2];
    std::memcpy(halves, &lanes, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

std::size_t find_label(std::string_view text, std::size_t from, std::string_view label) {
    if (label.size() < 2) return text.find(label, from);
    const block first = block{} + static_cast<unsigned char>(label[0]);
    const block second = block{} + static_cast<unsigned char>(label[1]);
    std::size_t at = from;
    for (; at + block_size < text.size(); at += block_size) {
        if (!any((load(text, at) == first) & (load(text, at + 1) == second))) continue;
        const std::size_t found =
            text.substr(0, at + block_size + label.size() - 1).find(label, at);
        if (found != std::string_view::npos) return found;
    }
    return text.find(label, at);
}

} // namespace

std::int32_t get_label_end_pos_of_string(std::string_view string2, std::int32_t from,
                                         std::string_view string) {
    const std::string_view label = up_to_nul(string);
    if (from < 0) return -1;
    const auto start = static_cast<std::size_t>(from);
    if (label.empty()) return ends_before(string2, start + 1) ? -1 : from;
    const std::size_t found = find_label(string2, start, label);
    if (found == std::string_view::npos || ends_before(string2, found + label.size())) return -1;
    return static_cast<std::int32_t>(found + label.size() - 1);
}

std::string get_variable_of_label_pos_of_string(std::string_view string2, std::int32_t from,
                                                std::string_view end_symbol) {
    if (from < 0) return {};
    const auto start = static_cast<std::size_t>(from);
    if (ends_before(string2, start + 1)) return {};
    const char end = end_symbol.empty() ? '\0' : end_symbol.front();
    const std::string_view rest = string2.substr(start + 1);
    const auto stop =
        std::find_if(rest.begin(), rest.end(), [end](char c) { return c == end || c == '\0'; });
    return std::string(rest.begin(), stop);
}

std::string get_variable_of_label_of_string(std::string_view string, std::string_view label) {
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
    const std::int32_t label_end = get_label_end_pos_of_string(string2, section_end, label);
    if (label_end < 0) return {};
    return get_variable_of_label_pos_of_string(string2, label_end, end);
}

} // namespace mox
