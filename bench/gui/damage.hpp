// What the GUI benchmark's probes need of the X server's DAMAGE extension, which reports what
// is drawn into a window: its requests and event as its protocol lays them out, sent through
// xcb's generic request call.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace probe {

struct freed {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using reply = std::unique_ptr<T, freed>;

inline xcb_extension_t damage_extension = {"DAMAGE", 0};

struct damage_query_version {
    std::uint8_t major = 0, minor = 0;
    std::uint16_t length = 0;
    std::uint32_t client_major = 1, client_minor = 1;
};
struct damage_create {
    std::uint8_t major = 0, minor = 1;
    std::uint16_t length = 0;
    std::uint32_t damage = 0, drawable = 0;
    std::uint8_t level = 0; // every rectangle drawn, as it is drawn
    std::uint8_t pad[3] = {};
};
struct damage_notify {
    std::uint8_t response_type, level;
    std::uint16_t sequence;
    std::uint32_t drawable, damage, timestamp;
    xcb_rectangle_t area, geometry;
};

// xcb needs two vector entries in front of a request's own for its header.
inline unsigned send(xcb_connection_t* c, void* request, std::size_t size, std::uint8_t minor,
                     bool has_reply) {
    iovec parts[3] = {{}, {}, {request, size}};
    const xcb_protocol_request_t info{1, &damage_extension, minor,
                                      has_reply ? std::uint8_t{0} : std::uint8_t{1}};
    return xcb_send_request(c, has_reply ? 0 : XCB_REQUEST_CHECKED, parts + 2, &info);
}

// Returns the first event number of the DAMAGE extension once drawing into `drawable` (and, for
// the root window, into every window on it) is reported, or -1 without the extension.
inline int watch_drawing(xcb_connection_t* c, xcb_drawable_t drawable) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &damage_extension);
    if (!ext || !ext->present) return -1;
    damage_query_version version;
    reply<void> answer(xcb_wait_for_reply(c, send(c, &version, sizeof version, 0, true), nullptr));
    if (!answer) return -1;
    damage_create create;
    create.damage = xcb_generate_id(c);
    create.drawable = drawable;
    xcb_void_cookie_t made{send(c, &create, sizeof create, 1, false)};
    if (reply<xcb_generic_error_t> error{xcb_request_check(c, made)}) return -1;
    return ext->first_event;
}

} // namespace probe
