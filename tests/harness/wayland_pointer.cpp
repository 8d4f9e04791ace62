// What the Wayland end-to-end tests need of the compositor that its command line lacks: a seat
// without any input device of its own (a headless compositor's) has no pointer, and its clients
// get no pointer events. This gives the seat a virtual pointer, prints "ready" once the
// compositor has it, and keeps it until killed; the tests move and click it with the
// compositor's own seat commands.
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
};

void announced(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t) {
    auto* found = static_cast<globals*>(data);
    if (!found->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        found->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        found->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void withdrawn(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener listener = {announced, withdrawn};

} // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fputs("wayland_pointer: cannot connect to the compositor\n", stderr);
        return 2;
    }
    globals found;
    wl_registry_add_listener(wl_display_get_registry(display), &listener, &found);
    wl_display_roundtrip(display);
    if (!found.manager) {
        std::fputs("wayland_pointer: the compositor makes no virtual pointers\n", stderr);
        return 2;
    }
    zwlr_virtual_pointer_manager_v1_create_virtual_pointer(found.manager, found.seat);
    if (wl_display_roundtrip(display) < 0) return 2;
    std::puts("ready");
    std::fflush(stdout);
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
