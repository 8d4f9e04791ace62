#include "platform/qt/typing.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <cstdio>
#include <utility>

namespace win::qt {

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

typist::typist(typing_memory memory) : memory_(std::move(memory)) {
    QCoreApplication::instance()->installEventFilter(this);
}

typist::~typist() {
    if (!chosen_) QCoreApplication::instance()->removeEventFilter(this);
}

// The route is chosen once the keyboard's window (the one that never takes the focus) is on
// screen and drawn: it draws itself while it handles the event, which is over when a call queued
// now runs.
bool typist::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QWindow*>(watched);
    if (event->type() == QEvent::Expose && !queued_ && window &&
        window->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        queued_ = true;
        QMetaObject::invokeMethod(
            this, [this, w = QPointer<QWindow>(window)] { choose(w); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

bool typist::send(const KEYBDINPUT& key) {
    // A key clicked before the keyboard's window was drawn (it has none of its own then).
    if (!chosen_) choose(nullptr);
    return route_ && route_->send(key);
}

void typist::choose([[maybe_unused]] QWindow* window) {
    if (chosen_) return;
    chosen_ = true;
    QCoreApplication::instance()->removeEventFilter(this);
    std::string why;
    route_ = x11_typing_route(why);
    const char* through = "the X server's X Test extension";
    if (route_)
        std::fprintf(stderr, "quillomar-vk: typing into programs through %s\n", through);
    else
        std::fprintf(stderr,
                     "quillomar-vk: typing into programs is not available on this desktop: %s\n",
                     why.c_str());
}

} // namespace win::qt
