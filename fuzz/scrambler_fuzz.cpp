// The text scrambler: decrypt undoes encrypt for every text (up to a NUL), and encrypt keeps the
// length and only ever swaps characters within its table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "mox/mox.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view text = input.substr(0, input.find('\0'));
    const std::string scrambled = mox::encrypt(input);
    fuzz::check(scrambled.size() == text.size(), "encrypt keeps the length");
    fuzz::check(mox::decrypt(scrambled) == text, "decrypt undoes encrypt");
    fuzz::check(mox::encrypt(mox::decrypt(input)) == text, "encrypt undoes decrypt");
    return 0;
}
