// The companion file of extra keys: any bytes are read without a crash, every key read lies
// within what a screen can show, a file the keyboard did not change is written back byte for
// byte, and keys moved are read back where they were moved to.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "vk/vk.hpp"

namespace {

// Any name of a few letters is a key, so that the fuzzer reaches the geometry of keys.
std::uint32_t any_keysym(std::string_view name) {
    return name.empty() || name.size() > 12 ? 0 : 0xFF00 + static_cast<std::uint32_t>(name[0]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vk::keysym_lookup named = any_keysym;
    vk::extra_keys extra = vk::read_extra_keys(text, named);
    fuzz::check(vk::extra_keys_text(extra) == text, "an unchanged file is written back whole");
    for (vk::extra_key& key : extra.keys) {
        fuzz::check(key.x == vk::shown_place(key.x) && key.w == vk::shown_size(key.w),
                    "a key lies within a screen's reach");
        key.x = static_cast<std::int16_t>(key.x + 7);
        key.w = static_cast<std::int16_t>(key.w == 0 ? 5 : key.w - 1);
    }
    const vk::extra_keys again = vk::read_extra_keys(vk::extra_keys_text(extra), named);
    fuzz::check(again.keys.size() == extra.keys.size(), "moving keys keeps them all");
    for (std::size_t i = 0; i < extra.keys.size() && i < again.keys.size(); ++i)
        fuzz::check(again.keys[i].x == extra.keys[i].x && again.keys[i].w == extra.keys[i].w,
                    "a moved key reads back where it was moved to");
    return 0;
}
