/*
 * Looks keysyms up in the X server's key map, over a connection held for the object's life.
 */
#include "platform/qt/typing/x_keymap.hpp"

#include <X11/Xlib.h>

namespace win::qt {

x_keymap::x_keymap() : display_(XOpenDisplay(nullptr)) {}

x_keymap::~x_keymap() {
    if (display_) XCloseDisplay(display_);
}

bool x_keymap::has(std::uint32_t keysym) {
    return !display_ || XKeysymToKeycode(display_, keysym) != 0;
}

} // namespace win::qt
