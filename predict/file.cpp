/*
 * Reads a file into a string in 64 KiB steps until a read returns nothing, fails, or takes the
 * size past the limit.
 */
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/rtl/rtl.hpp"
#include "predict/predict.hpp"

namespace predict {

int read_whole(std::string_view name, std::size_t most, std::string& data, int flags) {
    data.clear();
    const int handle = rtl::open(name, O_RDONLY | rtl::O_BINARY | flags);
    if (handle < 0) return -1;
    constexpr std::size_t chunk = 1 << 16;
    int result = 0;
    for (;;) {
        const std::size_t had = data.size();
        data.resize(had + chunk);
        const int got = rtl::read(handle, data.data() + had, chunk);
        data.resize(had + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got < 0) result = -1;
        if (got <= 0) break;
        // A file of exactly `most` bytes passes this test; the next read then returns 0 and the
        // result stays 0.
        if (data.size() > most) {
            data.resize(most);
            result = 1;
            break;
        }
    }
    rtl::close(handle);
    return result;
}

} // namespace predict
