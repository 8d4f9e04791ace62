/*
 * Talks to the X server over the connection Qt already holds, to detect a window manager and to
 * set a window's type. Replies are wrapped by owned(), so each is freed on every path out, and a
 * request without a reply reads as "none". The two functions that fetch the connection themselves
 * give up when it is null; atom and window_property need a valid one.
 */
#include "platform/qt/x11.hpp"

#include <QGuiApplication>
#include <QWidget>

#include <array>
#include <string>

namespace win::qt {

xcb_connection_t* x11_connection() {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
    // The 0 lets the server create an atom that does not exist yet, so an unknown name still
    // yields one.
    const auto reply = owned(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t window_property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name) {
    const auto reply = owned(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, name, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // Only a single 32-bit window id is accepted; a property that is not set comes back with
    // format 0 and fails here.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// A window manager owns its screen's manager selection, or names on the root window a window
// of its own that names itself; one that went away leaves neither behind.
bool window_manager_running() {
    xcb_connection_t* c = x11_connection();
    if (!c) return false;
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    int number = 0;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(c)); roots.rem;
         xcb_screen_next(&roots), ++number) {
        const std::string selection = "WM_S" + std::to_string(number);
        const auto owner = owned(xcb_get_selection_owner_reply(
            c, xcb_get_selection_owner(c, atom(c, selection)), nullptr));
        if (owner && owner->owner != XCB_WINDOW_NONE) return true;
        const xcb_window_t own = window_property(c, roots.data->root, check);
        // The id on the root window may outlive its manager, so it counts only if that window
        // still exists and names itself.
        if (own != XCB_WINDOW_NONE && window_property(c, own, check) == own) return true;
    }
    return false;
}

void ask_to_float(QWidget* window) {
    xcb_connection_t* c = x11_connection();
    // Windows that window_flags marks as Qt::Dialog are left alone.
    if (!c || window->windowType() != Qt::Window) return;
    // One round trip for the three names.
    const char* names[] = {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_WM_WINDOW_TYPE_UTILITY"};
    std::array<xcb_intern_atom_cookie_t, 3> asked{};
    for (std::size_t i = 0; i < asked.size(); ++i)
        asked[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::string_view(names[i]).size()),
                                   names[i]);
    std::array<xcb_atom_t, 3> atoms{};
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const auto reply = owned(xcb_intern_atom_reply(c, asked[i], nullptr));
        if (!reply) return;
        atoms[i] = reply->atom;
    }
    // atoms[0] is the property and the two after it are its values, in order of preference.
    // winId() creates the native window if there is none yet, so this works before the window is
    // shown.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                        atoms[0], XCB_ATOM_ATOM, 32, 2, &atoms[1]);
}

} // namespace win::qt
