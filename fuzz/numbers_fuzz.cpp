// Number texts: every 16-bit number survives a trip through its text, and any text reads as the
// number at its start (spaces skipped, an optional "-", digits), wrapped to 16 bits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "mox/mox.hpp"

namespace {

std::int16_t expected_number(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = (value * 10 + static_cast<std::uint32_t>(text[i] - '0')) & 0xFFFF;
    if (negative) value = (0x10000 - value) & 0xFFFF;
    return static_cast<std::int16_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::check(mox::char_to_int(text) == expected_number(text), "a text reads as its number");
    std::int32_t wide = 0;
    for (std::size_t i = 0; i < size && i < 4; ++i) wide = (wide << 8) | data[i];
    const std::string written = mox::int_to_char(wide, 0);
    fuzz::check(written == std::to_string(static_cast<std::int16_t>(wide)),
                "a number is written as its low 16 bits");
    fuzz::check(mox::char_to_int(written) == static_cast<std::int16_t>(wide),
                "a written number reads back");
    return 0;
}
