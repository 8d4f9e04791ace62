// What every fuzz target shares: a check that stops the run on a broken promise. The targets
// that work on files do so in a folder of the run's own (tests/support/scratch_folder.hpp) and
// leave the current folder where the fuzzer was started, which keeps its corpus and the inputs
// it saves.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Stops the run, so that the fuzzer keeps the input, when `holds` is false.
inline void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

} // namespace fuzz
