/*
 * Keeps the table of typing routes and searches it: rows for another kind of session are passed
 * over, the others are asked in turn to make a route, and the first route made ends the search.
 */
#include "platform/qt/typing/routes.hpp"

#include <cstdio>
#include <utility>

namespace win::qt {
namespace {

// The order is the preference: on Wayland the portal is asked only after the virtual keyboard's
// maker has returned null.
constexpr route_kind routes[] = {
    // serves, through, make, gives the focus back
    {session::x11, "the X server's X Test extension", x11_typing_route, false},
    {session::wayland, "the Wayland compositor's virtual keyboard", wayland_typing_route, true},
    {session::wayland, "the desktop portal's remote desktop interface", portal_typing_route, false},
};

} // namespace

std::span<const route_kind> typing_routes() {
    return routes;
}

chosen_route choose_route(std::span<const route_kind> routes, session here,
                          const route_place& place, std::string& why) {
    for (const route_kind& kind : routes) {
        if (kind.serves != here) continue;
        // The pointer returned leads into the caller's span, so those rows must outlive the
        // chosen_route.
        if (std::unique_ptr<typing_route> route = kind.make(place, why))
            return {std::move(route), &kind};
    }
    return {};
}

void say_not_available(std::string_view why) {
    // A string_view need not end in a NUL, so its length is passed along.
    std::fprintf(stderr,
                 "quillomar-vk: typing into programs is not available on this desktop: %.*s\n",
                 static_cast<int>(why.size()), why.data());
}

} // namespace win::qt
