// What the real screen asks of the X server itself, beside Qt: the connection Qt keeps, and the
// server's replies, which are the asker's to free.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace win::qt {

// Returns the connection to the X server that Qt keeps, or null off X11.
xcb_connection_t* x11_connection();

template <class Reply>
using x11_reply = std::unique_ptr<Reply, decltype(&std::free)>;

// Returns `reply` (null when the server sent none), freed when it is no longer held.
template <class Reply>
x11_reply<Reply> owned(Reply* reply) {
    return {reply, &std::free};
}

} // namespace win::qt
