/*
 * Keeps registered resource tables in the shared system state and answers look-ups by instance
 * handle and numeric id. A table must be registered first: the finders turn the handle back into
 * its table and give null for one they do not know. The pointers they return lead into the
 * caller's own table, not into copies.
 */
#include <algorithm>
#include <cstdlib>

#include "platform/win/resource.hpp"
#include "platform/win/state.hpp"

namespace win {
namespace {

const module_resources* module_of(HINSTANCE instance) {
    if (!instance) return nullptr;
    for (auto& [resources, handle] : detail::sys().modules)
        if (handle == instance) return resources;
    return nullptr;
}

std::int32_t little_endian(std::span<const std::uint8_t> bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    // Starts at the highest byte: 2C 01 with width 2 gives 0x01, then 0x012C, which is 300. The
    // range is not checked here, so the caller must know that `width` bytes exist from `at` on.
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
    if (width == 2) return static_cast<std::int16_t>(value);
    return static_cast<std::int32_t>(value);
}

} // namespace

HINSTANCE RegisterModule(const module_resources& resources) {
    auto& modules = detail::sys().modules;
    // Tables are told apart by address, so two tables with equal contents get separate handles.
    for (auto& [known, handle] : modules)
        if (known == &resources) return handle;
    HINSTANCE handle{detail::next_handle()};
    modules.emplace_back(&resources, handle);
    return handle;
}

const dialog_template* FindDialogTemplate(HINSTANCE instance, int id) {
    const module_resources* module = module_of(instance);
    if (!module) return nullptr;
    auto it = std::ranges::find(module->dialogs, id, &dialog_template::id);
    return it == module->dialogs.end() ? nullptr : &*it;
}

const bitmap_resource* FindBitmap(HINSTANCE instance, int id) {
    const module_resources* module = module_of(instance);
    if (!module) return nullptr;
    auto it = std::ranges::find(module->bitmaps, id, &bitmap_resource::id);
    return it == module->bitmaps.end() ? nullptr : &*it;
}

// Both header forms occur: the old 12-byte one with 16-bit sizes, and the 40-byte and later ones
// with 32-bit sizes, where a negative height marks a picture stored top row first.
bitmap_size BitmapSize(const bitmap_resource& bitmap) {
    std::span<const std::uint8_t> bytes = bitmap.bmp;
    constexpr std::size_t file_header = 14;
    constexpr int max_side = 32767;
    if (bytes.size() < file_header + 12 || bytes[0] != 'B' || bytes[1] != 'M') return {};
    std::int32_t header_size = little_endian(bytes, file_header, 4);
    bitmap_size size;
    // The height's absolute value is taken in 64 bits, because the lowest 32-bit value has no
    // positive 32-bit counterpart, then capped at 32768, which fails the range check below. A
    // stored height of -200 gives 200.
    if (header_size == 12)
        size = {little_endian(bytes, 18, 2), little_endian(bytes, 20, 2)};
    else if (header_size >= 40 && bytes.size() >= file_header + 40)
        size = {little_endian(bytes, 18, 4),
                static_cast<int>(std::min<std::int64_t>(
                    std::abs(std::int64_t{little_endian(bytes, 22, 4)}), max_side + 1))};
    if (size.width <= 0 || size.height <= 0 || size.width > max_side || size.height > max_side)
        return {};
    return size;
}

} // namespace win
