// Lines about what the program does and when, for the end-to-end tests and the benchmarks, which
// read them beside times of their own from the same clock.
#pragma once

#include <string_view>

namespace win::qt {

// Returns whether VK_TRACE was set in the environment at the first call: a caller that must
// build what it traces asks first, so that nothing is spent on it otherwise.
bool tracing();

// Writes "TOPIC MS WHAT" to standard error as one line when tracing: MS is the system's
// monotonic clock (the one every process of the machine reads) in milliseconds, to the
// microsecond.
void trace(std::string_view topic, std::string_view what);

} // namespace win::qt
