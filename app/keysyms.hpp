// X keysym names, as the window system knows them without a display, for the keys of a layout's
// companion file.
#pragma once

#include <cstdint>
#include <string_view>

namespace app {

// Returns the keysym named `name` ("Escape", "F5", "Page_Up", "U+20AC", "0xff51"), 0 for a name
// that names none.
std::uint32_t keysym_named(std::string_view name);

} // namespace app
