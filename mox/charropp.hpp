// Finding a label such as "[main]" or "x=" in a text held in memory and reading the value behind
// it. A NUL inside a text ends it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mox {

// Returns the position of the last character of the first occurrence of `string` at or after
// `from` in `string2`, `from` itself for an empty label, or -1.
std::int32_t get_label_end_pos_of_string(std::string_view string2, std::int32_t from,
                                         std::string_view string);

// Returns the characters after position `from` up to the first `end_symbol[0]` or the end.
std::string get_variable_of_label_pos_of_string(std::string_view string2, std::int32_t from,
                                                std::string_view end_symbol);

// Returns the value behind the first `label` up to the next line feed; empty when absent.
std::string get_variable_of_label_of_string(std::string_view string, std::string_view label);

// Returns the value behind the first `label` up to the next `end[0]`; empty when absent.
std::string get_variable_of_label_with_end_char_of_string(std::string_view string2,
                                                          std::string_view label,
                                                          std::string_view end);

// Returns the value behind the first `label` after the first `section`, up to the next line
// feed; empty when either is absent.
std::string get_variable_of_label_in_section_of_string(std::string_view string2,
                                                       std::string_view section,
                                                       std::string_view label);

// Returns the value behind the first `label` after the first `section`, up to the next
// `end[0]`; empty when either is absent.
std::string get_variable_of_label_in_section_with_end_char_of_strin(std::string_view string2,
                                                                    std::string_view section,
                                                                    std::string_view label,
                                                                    std::string_view end);

} // namespace mox
