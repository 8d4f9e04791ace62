// The timed splash window with the maker's logo.
#pragma once

#include <cstdint>

#include "platform/win/types.hpp"

namespace mox {

// Returns 0 after showing dialog 987 of `hInst_tile` for more than `tile_pause` and at most
// `tile_pause` + 1 seconds; without that template it still waits the full time.
std::int16_t qmtileproc(win::HINSTANCE hInst_tile, std::int16_t tile_pause);

} // namespace mox
