#include "app/keysyms.hpp"

#include <X11/Xlib.h>

#include <string>

namespace app {

std::uint32_t keysym_named(std::string_view name) {
    // A NUL would end the name early, and "NoSymbol" is a name only for the absence of one.
    if (name.empty() || name.find('\0') != std::string_view::npos || name == "NoSymbol")
        return 0;
    const KeySym sym = XStringToKeysym(std::string(name).c_str());
    return sym == NoSymbol || sym > 0xFFFFFFFF ? 0 : static_cast<std::uint32_t>(sym);
}

} // namespace app
