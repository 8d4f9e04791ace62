// The keysyms of the key names the tests' companion files use, as the program's window system
// gives them, without needing one.
#pragma once

#include <cstdint>
#include <string_view>

#include "vk/vk.hpp"

namespace vk_test {

inline std::uint32_t test_keysym(std::string_view name) {
    struct row {
        std::string_view name;
        std::uint32_t keysym;
    };
    static constexpr row rows[] = {
        {"Escape", 0xFF1B},     {"Left", 0xFF51},   {"Up", 0xFF52},         {"Right", 0xFF53},
        {"Down", 0xFF54},       {"Home", 0xFF50},   {"End", 0xFF57},        {"Page_Up", 0xFF55},
        {"Page_Down", 0xFF56},  {"Insert", 0xFF63}, {"Delete", 0xFFFF},     {"Menu", 0xFF67},
        {"F1", 0xFFBE},         {"F2", 0xFFBF},     {"F3", 0xFFC0},         {"F4", 0xFFC1},
        {"F5", 0xFFC2},         {"F6", 0xFFC3},     {"F7", 0xFFC4},         {"F8", 0xFFC5},
        {"F9", 0xFFC6},         {"F10", 0xFFC7},    {"F11", 0xFFC8},        {"F12", 0xFFC9},
        {"U+20AC", 0x010020AC}, {"eacute", 0xE9},   {"U+2190", 0x01002190},
    };
    for (const row& r : rows)
        if (r.name == name) return r.keysym;
    return 0;
}

inline const vk::keysym_lookup& test_keysyms() {
    static const vk::keysym_lookup lookup = test_keysym;
    return lookup;
}

} // namespace vk_test
