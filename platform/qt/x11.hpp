// What the real screen asks of the X server itself, beside Qt: the connection Qt keeps, the
// server's replies, which are the asker's to free, and whether a window manager runs.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>

class QWidget;

namespace win::qt {

// Returns the connection to the X server that Qt keeps, or null off X11.
xcb_connection_t* x11_connection();

template <class Reply>
using x11_reply = std::unique_ptr<Reply, decltype(&std::free)>;

// Returns `reply` (null when the server sent none), freed when it is no longer held.
template <class Reply>
x11_reply<Reply> owned(Reply* reply) {
    return {reply, &std::free};
}

// Returns the atom named `name`, or none when the server does not answer.
xcb_atom_t atom(xcb_connection_t* c, std::string_view name);

// Returns the window named by `window`'s property `name`, or none.
xcb_window_t window_property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name);

// Returns whether a window manager runs on the X server Qt shows on; false off X11.
bool window_manager_running();

// Asks a tiling window manager to float `window`, an ordinary top-level window not yet shown, at
// the size it asks for: its types name it a utility window after an ordinary one. A stacking
// manager takes the first type it knows and shows it as any ordinary window; a tiling one
// (sway, i3) floats a window with the utility type among its types. Does nothing off X11.
void ask_to_float(QWidget* window);

// The desktop's key repeat: how long a key is held before it repeats, then how often.
struct key_repeat {
    int delay_ms = 600;
    int interval_ms = 40;
};

// Returns the key repeat of the X server the program shows on (its XKB delay and rate) on an
// X11 desktop; elsewhere, as on a Wayland desktop whose repeat is the compositor's, 600 ms and
// 25 a second.
key_repeat desktop_key_repeat();

} // namespace win::qt
