// One way of typing into the program that has the input focus; see typing.hpp for how one is
// chosen. Kept apart from Qt, for the route built as a module of its own.
#pragma once

#include <cstdint>

namespace win::qt {

class typing_route {
  public:
    virtual ~typing_route() = default;
    // Returns true after sending the press (or with `up` the release) of the key that gives
    // X keysym `keysym`; false when this route cannot type it.
    virtual bool send(std::uint32_t keysym, bool up) = 0;
};

} // namespace win::qt
