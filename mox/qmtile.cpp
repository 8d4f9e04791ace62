#include "mox/qmtile.hpp"

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/win/win.hpp"

namespace mox {

namespace {

constexpr int tile_template = 987;

// Long enough to leave the processor idle, short enough that the window goes within a small
// part of a second after its time is up.
constexpr auto tile_nap = std::chrono::milliseconds(20);

// Calendar seconds at the clock's full width: 32-bit readings would overflow when subtracted
// across the moment they run out.
std::time_t clock_reading() {
    return std::time(nullptr);
}

} // namespace

std::int16_t qmtileproc(win::HINSTANCE hInst_tile, std::int16_t tile_pause) {
    using namespace win;
    // Nothing dispatches messages while the window is up: it has no procedure, and a click on
    // it must not end the wait.
    const HWND hWnd_tile = CreateDialog(hInst_tile, tile_template, HWND{}, nullptr);
    const std::time_t start = clock_reading();
    for (;;) {
        RedrawWindow(HWND{}, nullptr, nullptr, RDW_ERASE | RDW_UPDATENOW | RDW_ERASENOW);
        if (clock_reading() - start > std::time_t{tile_pause}) break;
        std::this_thread::sleep_for(tile_nap);
    }
    DestroyWindow(hWnd_tile);
    return 0;
}

} // namespace mox
