/*
 * Asks Qt's application object for its X11 interface, so that object must exist first.
 */
#include "platform/qt/x11.hpp"

#include <QGuiApplication>

namespace win::qt {

xcb_connection_t* x11_connection() {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace win::qt
