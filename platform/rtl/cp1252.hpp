// The program's 8-bit text (Windows-1252) and the desktop's UTF-8, converted where they meet, and
// text from files made safe to show on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// Returns `text` in UTF-8. The five bytes Windows-1252 leaves undefined map to U+0081 etc.
std::string cp1252_to_utf8(std::string_view text);

// Stands for a character Windows-1252 cannot hold where that must not pass unnoticed, as in a
// typed file name: ASCII's SUB(stitute), a control character no typed text holds.
inline constexpr char cp1252_substitute = '\x1A';

// Returns `text` in Windows-1252; a character it cannot hold, or a broken UTF-8 sequence,
// becomes `unknown`.
std::string utf8_to_cp1252(std::string_view text, char unknown = '?');

// Returns `text`, UTF-8 where it is any text, with each byte of a control character (C0, DEL,
// C1) and of what is not UTF-8 written as \xHH ("\x1b"), so that bytes a file held cannot act
// on the terminal that shows them, nor hide there. What it returns it returns unchanged.
std::string printable(std::string_view text);

} // namespace rtl
