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
// The same arrows drawn eight times as large, for screens that show them larger.
constexpr std::uint8_t arrow_right_detail[] = {
#include "embedded/arrow_right_detail.png.inc"
};
constexpr std::uint8_t arrow_down_detail[] = {
#include "embedded/arrow_down_detail.png.inc"
};
constexpr std::uint8_t arrow_left_detail[] = {
#include "embedded/arrow_left_detail.png.inc"
};
constexpr std::uint8_t arrow_up_detail[] = {
#include "embedded/arrow_up_detail.png.inc"
};
constexpr std::uint8_t logo[] = {
#include "embedded/logo.bmp.inc"
};

constexpr win::bitmap_resource table[] = {
    {1030, arrow_right, "Right", arrow_right_detail},
    {1031, arrow_down, "Down", arrow_down_detail},
    {1032, arrow_left, "Left", arrow_left_detail},
    {1033, arrow_up, "Up", arrow_up_detail},
    {1011, logo, "Logo"},
};

} // namespace

std::span<const win::bitmap_resource> bitmaps() {
    return table;
}

} // namespace resources
