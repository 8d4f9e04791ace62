// Reading and replacing the values behind labels directly in a file open in text mode. Every
// position counts bytes as stored. The caller opens and closes the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mox {

// Returns the position just after the first occurrence of `string` at or after `from`, or -1.
std::int32_t get_label_end_pos(int glep_handle, std::int32_t from, std::string_view string);

// Returns the bytes from `from` up to the first `end_symbol[0]` (consumed) or the end of file.
std::string get_variable_of_label_pos(int gvolp_handle, std::int32_t from,
                                      std::string_view end_symbol);

// Returns the value behind the first `label` up to the next line feed; empty when absent.
std::string get_variable_of_label(int gvol_handle, std::string_view label);

// Returns the value behind the first `label` up to the next `end[0]`; empty when absent.
std::string get_variable_of_label_with_end_char(int gvol_handle, std::string_view label,
                                                std::string_view end);

// Returns the value behind the first `label` after the first `section`, up to the next line
// feed; empty when either is absent.
std::string get_variable_of_label_in_section(int gvolis_handle, std::string_view section,
                                             std::string_view label);

// As above, up to the next `end[0]`.
std::string get_variable_of_label_in_section_with_end_char(int gvolis_handle,
                                                           std::string_view section,
                                                           std::string_view label,
                                                           std::string_view end);

// Each set routine returns 0, also when the label (or section) is absent and the file is left
// as it was. Without `end` the old line and its line end are replaced by `string3` and a new line
// end; with `end` the old value up to the end character is replaced and the end character stays.
std::int16_t set_variable_of_label(int handle, std::string_view string1, std::string_view string3);
std::int16_t set_variable_of_label_with_end_char(int handle, std::string_view string1,
                                                 std::string_view string3, std::string_view end);
std::int16_t set_variable_of_label_in_section(int handle, std::string_view section,
                                              std::string_view string1, std::string_view string3);
std::int16_t set_variable_of_label_in_section_with_end_char(int handle, std::string_view section,
                                                            std::string_view string1,
                                                            std::string_view string3,
                                                            std::string_view end);

// Shortens the file by `bytes` at `file_position` (bytes > 0) or opens a gap of -`bytes` there
// (bytes < 0, the gap keeping its former bytes); moves the whole rest of the file.
void remove_from_file(int handle, std::int32_t file_position, std::int32_t bytes);

} // namespace mox
