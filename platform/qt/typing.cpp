#include "platform/qt/typing.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <dlfcn.h>

#include <cstdio>
#include <utility>

#include "platform/qt/trace.hpp"
#include "platform/win/win.hpp"

namespace win::qt {

namespace {

// The X keysym (also the Wayland one) that the key event `key` stands for, 0 for none.
std::uint32_t keysym_of(const KEYBDINPUT& key) {
    if (key.dwFlags & KEYEVENTF_UNICODE) {
        const std::uint32_t c = key.wScan;
        // Latin-1 characters have keysyms of their own number; every other one has its Unicode
        // keysym.
        if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
        return c < 0x20 ? 0 : 0x01000000 | c;
    }
    switch (key.wVk) {
    case VK_BACK:
        return 0xFF08; // BackSpace
    case VK_TAB:
        return 0xFF09; // Tab
    case VK_RETURN:
        return 0xFF0D; // Return
    case VK_ESCAPE:
        return 0xFF1B; // Escape
    case VK_SPACE:
        return 0x20; // space
    default:
        return 0;
    }
}

} // namespace

// The Wayland route is a module beside the program, loaded only where it is used, and kept
// loaded for the run.
std::unique_ptr<typing_route> wayland_typing_route(std::string& why) {
    const std::string module = program_file("quillomar-vk-wayland.so");
    void* loaded = module.empty() ? nullptr : dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    using maker = typing_route* (*)(std::string*);
    const auto make =
        loaded ? reinterpret_cast<maker>(dlsym(loaded, "quillomar_vk_wayland_route")) : nullptr;
    if (!make) {
        why = "the program's Wayland module cannot be loaded";
        return nullptr;
    }
    return std::unique_ptr<typing_route>(make(&why));
}

typist::typist(typing_memory memory) : memory_(std::move(memory)) {
    QCoreApplication::instance()->installEventFilter(this);
}

typist::~typist() {
    QCoreApplication::instance()->removeEventFilter(this);
}

// The route is chosen once the keyboard's window (the one that never takes the focus) is on
// screen and drawn: it draws itself while it handles the event, which is over when a call queued
// now runs.
bool typist::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window || !window->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
        return QObject::eventFilter(watched, event);
    // The compositor has given the window the focus by now, if it does.
    if (event->type() == QEvent::MouseButtonPress && wayland_) give_the_focus_back();
    if (event->type() == QEvent::Expose && !queued_) {
        queued_ = true;
        QMetaObject::invokeMethod(
            this, [this, w = QPointer<QWindow>(window)] { choose(w); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

bool typist::send(const KEYBDINPUT& key) {
    // A key clicked before the keyboard's window was drawn (it has none of its own then).
    if (!chosen_) choose(nullptr);
    const std::uint32_t keysym = keysym_of(key);
    const bool up = key.dwFlags & KEYEVENTF_KEYUP;
    // How long the route takes over a key, apart from what the desktop takes to deliver it.
    const auto traced = [keysym, up](const char* what) {
        if (!tracing()) return;
        char line[48];
        std::snprintf(line, sizeof line, "%s 0x%x %s", what, keysym, up ? "up" : "down");
        trace("typing", line);
    };
    traced("key");
    const bool sent = route_ && keysym && route_->send(keysym, up);
    if (sent) traced("sent");
    return sent;
}

void typist::choose(QWindow* window) {
    if (chosen_) return;
    chosen_ = true;
    std::string why;
    const char* through = nullptr;
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        route_ = x11_typing_route(why);
        through = "the X server's X Test extension";
    } else {
        route_ = wayland_typing_route(why);
        through = "the Wayland compositor's virtual keyboard";
        wayland_ = route_ != nullptr;
        if (!route_) {
            route_ = portal_typing_route(window, memory_, why);
            through = "the desktop portal's remote desktop interface";
        }
        // The window was given the focus when it was shown, if the compositor does that.
        if (wayland_) give_the_focus_back();
    }
    if (!wayland_) QCoreApplication::instance()->removeEventFilter(this);
    if (route_)
        std::fprintf(stderr, "quillomar-vk: typing into programs through %s\n", through);
    else
        std::fprintf(stderr,
                     "quillomar-vk: typing into programs is not available on this desktop: %s\n",
                     why.c_str());
}

} // namespace win::qt
