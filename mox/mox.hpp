// The library's general routines: numbers as text, writing and copying files, the older
// line-based label lookups, file enumeration, pause, string cutting and the text scrambler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mox {

// ---- Numbers, strings and files -------------------------------------------------------------

// Returns the number written at the start of `charint` (spaces skipped, optional "-", digits up
// to the first other character) in 16 bits, wrapping around; 0 when there is none.
std::int16_t char_to_int(std::string_view charint);

// Returns the low 16 bits of `num2`, read as signed, in decimal. `len` is not used.
std::string int_to_char(std::int32_t num2, std::int16_t len);

// Returns a negative number, 0 or a positive number as `string1` sorts before, equal to or after
// `string2` byte by byte.
int compare_strings(std::string_view string1, std::string_view string2);

// Returns what rtl::write returns for the characters of `text`.
int swrite(int handle, std::string_view text);

// Returns 0 after copying file `filename1` to `filename2` (created or emptied), or -1. A copy of
// a file onto itself, also under another letter case or another path, leaves it untouched and
// returns 0.
int copy(std::string_view filename1, std::string_view filename2);

// ---- Line-based lookups in a file open in text mode -----------------------------------------

// Returns the position of the first byte after the line that holds exactly `string1`, or -1.
// The first line of the file is never looked at, and a section line that ends the file counts as
// missing.
std::int32_t get_section_pos(int handle, std::string_view string1);

// Returns 1 when a line begins with `string1` followed by "=" that is not the file's last byte,
// else 0.
int label_exists(int handle, std::string_view string1);

// Returns the value behind `string1` and "=" on the first such line from the line that begins at
// `pos` (the first line for `pos` 0); empty when there is none or `pos` is negative.
std::string get_variable_in_section(int handle, std::int32_t pos, std::string_view string1);

// ---- File enumeration, pause, string cutting ------------------------------------------------

// Returns `string1`, cut before its first space.
std::string& cut_string_at_space(std::string& string1);

// Returns once the clock reads `pause` seconds more than at the call, sleeping meanwhile.
void pause(std::int16_t pause);

// Returns the number of ordinary files matching `ext`.
std::int16_t no_files(std::string_view ext);

// Returns the name of the file after `filename2` in search order (the first after the last, or
// for an unknown name); empty when nothing matches `ext`.
std::string find_next_file(std::string_view filename2, std::string_view ext);

// Returns the name of the file at position `file` in search order; empty when no file has that
// position.
std::string find_file_no(std::int16_t file, std::string_view ext);

// Returns the position of the file named `file_nam` in search order, or the number of matching
// files when no file has that name.
std::int16_t file_no(std::string_view file_nam, std::string_view ext);

// ---- Text scrambler -------------------------------------------------------------------------

// Returns `string` reversed with every table character replaced by its partner.
std::string encrypt(std::string_view string);

// Returns the text that `encrypt` turned into `string2`.
std::string decrypt(std::string_view string2);

} // namespace mox
