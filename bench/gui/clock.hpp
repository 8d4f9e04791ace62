// The clock the GUI benchmark's probes time with: the monotonic one, which every process of the
// machine shares, in milliseconds.
#pragma once

#include <time.h>

namespace probe {

inline double now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

} // namespace probe
