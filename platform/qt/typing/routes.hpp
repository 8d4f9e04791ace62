// The ways of typing into other programs, one file each beside this one, and the table that
// chooses among them: tried in order, the first the desktop offers is taken for the run. None of
// them knows which program has the focus, nor moves it.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/qt/typing/route.hpp"

class QWindow;

namespace win::qt {

// What a route is made for: the keyboard's window, drawn on screen (null when a key came before
// it was), and the route's memory.
struct route_place {
    QWindow* window;
    const typing_memory& memory;
};

// A route's maker returns null, after saying why in `why`, where the desktop does not offer it.
using route_maker = std::unique_ptr<typing_route> (*)(const route_place& place, std::string& why);

// The kind of desktop session a route serves.
enum class session { x11, wayland };

struct route_kind {
    session serves;
    const char* through; // how the line on standard error names the route
    route_maker make;
    // Typing goes past the keyboard's own X server, to a compositor that gives the keyboard's
    // window the focus (sway does): the window gives it back (sway_focus.hpp).
    bool gives_focus_back;
};

// Returns the routes in the order they are tried.
std::span<const route_kind> typing_routes();

// A route made for the run, and the row it was made from; both null when none was.
struct chosen_route {
    std::unique_ptr<typing_route> route;
    const route_kind* kind = nullptr;
};

// Returns the route of the first row of `routes` serving `here` whose maker makes one; when none
// does, nothing, with the reason of the last one tried in `why`.
chosen_route choose_route(std::span<const route_kind> routes, session here,
                          const route_place& place, std::string& why);

// Says on standard error that typing into programs is not available, and `why`.
void say_not_available(std::string_view why);

// The X server's X Test extension (x11.cpp).
std::unique_ptr<typing_route> x11_typing_route(const route_place& place, std::string& why);
// The Wayland compositor's virtual keyboard, from the module of wayland.cpp (wayland_module.cpp).
std::unique_ptr<typing_route> wayland_typing_route(const route_place& place, std::string& why);
// The desktop portal's remote desktop interface (portal.cpp).
std::unique_ptr<typing_route> portal_typing_route(const route_place& place, std::string& why);

} // namespace win::qt
