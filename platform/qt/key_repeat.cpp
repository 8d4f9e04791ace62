// The X server's key repeat, asked through Xlib's XKB calls, which Qt's own connection lacks.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdlib>

#include "platform/qt/x11.hpp"

namespace win::qt {

key_repeat desktop_key_repeat() {
    key_repeat repeat;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) return repeat;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return repeat;
    unsigned delay = 0, interval = 0;
    if (XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval) && delay > 0 &&
        interval > 0) {
        repeat.delay_ms = static_cast<int>(delay);
        repeat.interval_ms = static_cast<int>(interval);
    }
    XCloseDisplay(display);
    return repeat;
}

} // namespace win::qt
