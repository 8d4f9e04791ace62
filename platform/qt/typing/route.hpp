// One way of typing into the program that has the input focus, and what a way may keep from one
// run to the next; see routes.hpp for the ways there are and how one is chosen. Kept apart from
// Qt, for the route built as a module of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace win::qt {

class typing_route {
  public:
    virtual ~typing_route() = default;
    // Returns true after sending the press (or with `up` the release) of the key that gives
    // X keysym `keysym`; false when this route cannot type it.
    virtual bool send(std::uint32_t keysym, bool up) = 0;
};

// Where typing into other programs keeps what it must remember from one run to the next (the
// desktop's consent); either may be empty.
struct typing_memory {
    std::function<std::string()> read;
    std::function<void(const std::string&)> write;
};

} // namespace win::qt
