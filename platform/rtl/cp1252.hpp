// The program's 8-bit text (Windows-1252) and the desktop's UTF-8, converted where they meet.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// Returns `text` in UTF-8. The five bytes Windows-1252 leaves undefined map to U+0081 etc.
std::string cp1252_to_utf8(std::string_view text);

// Returns `text` in Windows-1252; a character it cannot hold, or a broken UTF-8 sequence,
// becomes "?".
std::string utf8_to_cp1252(std::string_view text);

} // namespace rtl
