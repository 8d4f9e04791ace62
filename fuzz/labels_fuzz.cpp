// The label search in a text: each routine gives what a plain search of the text up to its first
// NUL gives, for any text, label, section, end character and starting place.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "mox/charropp.hpp"

namespace {

// Without a NUL, find gives npos and substr clamps it, so the whole text comes back.
std::string_view up_to_nul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// Both views are cut before searching, so a label behind a NUL is not found. In "a[m]x=1" the
// label "[m]" starts at 1 and the result is 1 + 3 - 1 = 3, its last character.
std::int32_t end_of(std::string_view text, std::int32_t from, std::string_view label) {
    text = up_to_nul(text);
    label = up_to_nul(label);
    if (from < 0) return -1;
    const auto start = static_cast<std::size_t>(from);
    // An empty label matches in place, but only on an existing character: in "ab", 1 gives 1 and 2
    // gives -1. Left to find, it would come out one position too low.
    if (label.empty()) return start < text.size() ? from : -1;
    const std::size_t found = text.find(label, start);
    return found == std::string_view::npos ? -1
                                           : static_cast<std::int32_t>(found + label.size() - 1);
}

// `from` is the label's last character, so the value starts one further on. The last valid
// position gives an empty rest; the bounds test keeps substr from throwing on anything beyond it.
std::string value_after(std::string_view text, std::int32_t from, std::string_view end) {
    text = up_to_nul(text);
    if (from < 0 || static_cast<std::size_t>(from) >= text.size()) return {};
    const std::string_view rest = text.substr(static_cast<std::size_t>(from) + 1);
    // An empty `end` becomes NUL, which the cut text no longer holds, so the value runs to the
    // end.
    return std::string(rest.substr(0, rest.find(end.empty() ? '\0' : end.front())));
}

// The label search starts on the section's last character, so the two may overlap: in "[a]x" the
// label "]x" is found after section "[a]".
std::string value_in(std::string_view text, std::string_view section, std::string_view label,
                     std::string_view end) {
    const std::int32_t section_end = end_of(text, 0, section);
    if (section_end < 0) return {};
    // A missing label arrives here as -1, which value_after turns into an empty value.
    return value_after(text, end_of(text, section_end, label), end);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string label = input.ConsumeRandomLengthString(16);
    const std::string section = input.ConsumeRandomLengthString(16);
    const std::string end = input.ConsumeRandomLengthString(2);
    // The range takes in negative positions and ones past the end of a short text, so the
    // rejecting branches are compared too.
    const auto from = input.ConsumeIntegralInRange<std::int32_t>(-2, 1 << 17);
    const std::string text = input.ConsumeRemainingBytesAsString();

    fuzz::check(mox::get_label_end_pos_of_string(text, from, label) == end_of(text, from, label),
                "get_label_end_pos_of_string");
    fuzz::check(mox::get_variable_of_label_pos_of_string(text, from, end) ==
                    value_after(text, from, end),
                "get_variable_of_label_pos_of_string");
    fuzz::check(mox::get_variable_of_label_of_string(text, label) ==
                    value_after(text, end_of(text, 0, label), "\n"),
                "get_variable_of_label_of_string");
    fuzz::check(mox::get_variable_of_label_with_end_char_of_string(text, label, end) ==
                    value_after(text, end_of(text, 0, label), end),
                "get_variable_of_label_with_end_char_of_string");
    fuzz::check(mox::get_variable_of_label_in_section_of_string(text, section, label) ==
                    value_in(text, section, label, "\n"),
                "get_variable_of_label_in_section_of_string");
    fuzz::check(mox::get_variable_of_label_in_section_with_end_char_of_strin(
                    text, section, label, end) == value_in(text, section, label, end),
                "get_variable_of_label_in_section_with_end_char_of_strin");
    return 0;
}
