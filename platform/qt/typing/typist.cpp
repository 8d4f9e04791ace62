#include "platform/qt/typing/typist.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWindow>

#include <cstdio>
#include <string>
#include <utility>

#include "platform/qt/trace.hpp"
#include "platform/qt/typing/routes.hpp"
#include "platform/qt/typing/sway_focus.hpp"

namespace win::qt {

std::uint32_t keysym_of(const KEYBDINPUT& key) {
    if (key.dwFlags & KEYEVENTF_KEYSYM) return key.keysym;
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
    if (event->type() == QEvent::MouseButtonPress && gives_focus_back_) give_the_focus_back();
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
    const session here =
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? session::x11 : session::wayland;
    std::string why;
    auto [route, chosen] = choose_route(typing_routes(), here, {window, memory_}, why);
    route_ = std::move(route);
    gives_focus_back_ = chosen && chosen->gives_focus_back;
    // The window was given the focus when it was shown, if the compositor does that.
    if (gives_focus_back_)
        give_the_focus_back();
    else
        QCoreApplication::instance()->removeEventFilter(this);
    if (chosen)
        std::fprintf(stderr, "quillomar-vk: typing into programs through %s\n", chosen->through);
    else
        say_not_available(why);
}

} // namespace win::qt
