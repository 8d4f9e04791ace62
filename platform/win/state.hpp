// The window system's one state: window records, the queue, modules, memory blocks and the
// clipboard. Private to platform/win; everything else goes through win.hpp and driver.hpp.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win/driver.hpp"

namespace win::detail {

struct memory_block {
    std::vector<char> bytes{};
    int locks = 0;
    bool clipboard_owned = false;
};

struct clipboard_state {
    bool open = false;
    bool changed = false; // emptied or given data since it was opened
    std::map<UINT, HGLOBAL> data{};
};

// Where sndPlaySound found each name. A click plays on every key, and a look-up costs more than
// the rest of the key, so the answers are kept only while `watch` (an inotify descriptor on the
// current folder and the folders of the files found) reports no entry made, removed or renamed
// there; -1 keeps nothing. The current folder is the one of the first play after a reset: the
// keyboard stays in its layouts folder for the whole run.
struct sound_lookup {
    sound_lookup() = default;
    sound_lookup(sound_lookup&& other) noexcept;
    sound_lookup& operator=(sound_lookup&& other) noexcept;
    ~sound_lookup();

    int watch = -1;
    std::map<std::string, std::string, std::less<>> paths{};
};

struct system_state {
    driver* screen = nullptr;
    // Handle numbers of every kind come from this one counter, which survives reset(), so a
    // handle kept from an earlier run never names a new object.
    std::uint32_t last_handle = 0;
    std::map<std::uint32_t, window_record> windows{}; // by handle: creation order
    std::deque<MSG> queue{};
    std::vector<std::pair<const module_resources*, HINSTANCE>> modules{};
    std::map<std::uint32_t, memory_block> blocks{};
    clipboard_state clipboard{};
    sound_lookup sounds{};
    // The first child of each (parent, control id), for GetDlgItem.
    std::map<std::pair<std::uint32_t, int>, std::uint32_t> controls{};
};

// Returns the run's window system.
system_state& sys();

// Returns a fresh handle number.
std::uint32_t next_handle();

// Returns the handle of `record` after giving it one, keeping it and telling the driver.
HWND add_window(window_record record);

// Returns the record of a live window, or null.
window_record* live(HWND hwnd);

// Returns true for the buttons a click presses: push buttons, radio buttons, "BorBtn".
bool is_button(const window_record& record);

// Returns true for a push button or a "BorBtn" (what Enter presses when it has the focus).
bool is_push_button(const window_record& record);

// Returns true when `hwnd` is `ancestor` or lies inside it.
bool is_within(HWND hwnd, HWND ancestor);

// Calls the installed driver's `event` with `args`, when there is a driver.
template <class... Params, class... Args>
void notify(void (driver::*event)(Params...), Args&&... args) {
    if (driver* d = sys().screen) (d->*event)(std::forward<Args>(args)...);
}

// Returns `record` after the driver brought what the user changed into it.
window_record& refreshed(window_record& record);

} // namespace win::detail
