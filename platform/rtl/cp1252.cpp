/*
 * Converts between Windows-1252 and UTF-8 one character at a time, and escapes bytes for display.
 * high_controls serves both directions: indexed by byte on the way out, searched by character on
 * the way back. utf8_to_cp1252 and printable both walk their input with decode_one, which takes at
 * least one byte each time, so their loops end even on broken text.
 */
#include "platform/rtl/cp1252.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace rtl {

namespace {

// The characters of 0x80..0x9F; the five bytes without one keep their own value, so that any
// byte survives a trip to UTF-8 and back.
constexpr std::array<char32_t, 32> high_controls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Three bytes are enough here, as the largest character passed in is 0x2122. 0x20AC becomes E2 82
// AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

struct decoded {
    char32_t code;   // the character, or invalid_code
    std::size_t len; // bytes taken: the whole sequence, or the broken part of it
};

constexpr char32_t invalid_code = 0xFFFFFFFF;

bool continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Takes one character at the start of `text`. A broken sequence is taken as far as it went
// right, so that it becomes a single "?".
decoded decode_one(std::string_view text) {
    // The text must not be empty; both callers check that first.
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {lead, 1};
    std::size_t need = 0;
    char32_t code = 0;
    char32_t lowest = 0;
    // C0 and C1 are left out because they could only spell characters below 0x80, which take one
    // byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1, code = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2, code = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3, code = lead & 0x07, lowest = 0x10000;
    } else {
        return {invalid_code, 1};
    }
    std::size_t len = 1;
    // The byte that breaks a sequence is not taken: E2 82 41 gives an invalid result of length 2,
    // and 41 is then read as "A".
    for (; len <= need; ++len) {
        if (len >= text.size() || !continuation(static_cast<unsigned char>(text[len])))
            return {invalid_code, len};
        code = (code << 6) | (static_cast<unsigned char>(text[len]) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // A character spelled with more bytes than it needs is refused: E0 80 AF decodes to 0x2F,
    // below the 0x800 that three bytes start at.
    if (code < lowest || code > 0x10FFFF || surrogate) return {invalid_code, len};
    return {code, len};
}

char to_cp1252(char32_t code, char unknown) {
    // 0x80..0x9F must go through the table: U+0081 is found there and keeps its value, while
    // U+0080 is not and becomes `unknown`.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
    for (std::size_t i = 0; i < high_controls.size(); ++i)
        if (high_controls[i] == code) return static_cast<char>(0x80 + i);
    return unknown;
}

} // namespace

std::string cp1252_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        append_utf8(out, b >= 0x80 && b < 0xA0 ? high_controls[b - 0x80] : char32_t{b});
    }
    return out;
}

std::string utf8_to_cp1252(std::string_view text, char unknown) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const decoded d = decode_one(text);
        out += d.code == invalid_code ? unknown : to_cp1252(d.code, unknown);
        text.remove_prefix(d.len);
    }
    return out;
}

std::string printable(std::string_view text) {
    constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const decoded d = decode_one(text);
        // invalid_code lies outside both ranges, so the loop tests for it separately. A control
        // character of two bytes has both escaped: U+009B is written as \xc2\x9b.
        const bool control = d.code < 0x20 || (d.code >= 0x7F && d.code < 0xA0);
        for (const char c : text.substr(0, d.len)) {
            if (d.code != invalid_code && !control) {
                out += c;
                continue;
            }
            const auto byte = static_cast<unsigned char>(c);
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
        text.remove_prefix(d.len);
    }
    return out;
}

} // namespace rtl
