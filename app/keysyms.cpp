#include "app/keysyms.hpp"

#include <X11/Xlib.h>

#include <string>

namespace app {

std::uint32_t keysym_named(std::string_view name) {
    // A NUL would end the name early, and "NoSymbol" is a name only for the absence of one.
    if (name.empty() || name.find('\0') != std::string_view::npos || name == "NoSymbol") return 0;
    // The Unicode form as people write it; the window system's own is without the "+".
    std::string spelled(name);
    if (spelled.starts_with("U+")) {
        if (spelled.size() == 2 ||
            spelled.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
            return 0;
        spelled.erase(1, 1);
    }
    const KeySym sym = XStringToKeysym(spelled.c_str());
    return sym == NoSymbol || sym > 0xFFFFFFFF ? 0 : static_cast<std::uint32_t>(sym);
}

} // namespace app
