#include <cstdint>

#include "resources/resources.hpp"

namespace resources {
namespace {

// The BMP files beside this source, made by gen_resources.py and embedded by the build.
constexpr std::uint8_t arrow_right[] = {
#include "embedded/arrow_right.bmp.inc"
};
constexpr std::uint8_t arrow_down[] = {
#include "embedded/arrow_down.bmp.inc"
};
constexpr std::uint8_t arrow_left[] = {
#include "embedded/arrow_left.bmp.inc"
};
constexpr std::uint8_t arrow_up[] = {
#include "embedded/arrow_up.bmp.inc"
};
constexpr std::uint8_t logo[] = {
#include "embedded/logo.bmp.inc"
};

constexpr win::bitmap_resource table[] = {
    {1030, arrow_right, "Right"}, {1031, arrow_down, "Down"}, {1032, arrow_left, "Left"},
    {1033, arrow_up, "Up"},       {1011, logo, "Logo"},
};

} // namespace

std::span<const win::bitmap_resource> bitmaps() {
    return table;
}

} // namespace resources
