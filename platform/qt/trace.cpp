/*
 * Writes timestamped lines to standard error when VK_TRACE is in the environment, even with an
 * empty value, and nothing otherwise.
 */
#include "platform/qt/trace.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace win::qt {

bool tracing() {
    static const bool on = std::getenv("VK_TRACE") != nullptr;
    return on;
}

void trace(std::string_view topic, std::string_view what) {
    if (!tracing()) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For 12 s and 3456789 ns the time printed is 12003.456.
    std::fprintf(stderr, "%.*s %lld.%03ld %.*s\n", static_cast<int>(topic.size()), topic.data(),
                 static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000,
                 now.tv_nsec / 1000 % 1000, static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
}

} // namespace win::qt
