// The key map of the X server the keyboard shows on, asked which keysyms it holds: on a Wayland
// desktop XWayland's copy of the layout the desktop types with, which the portal route reads to
// tell the user of a character the desktop cannot type.
#pragma once

#include <cstdint>

struct _XDisplay; // Xlib's Display

namespace win::qt {

class x_keymap {
  public:
    x_keymap();
    ~x_keymap();
    x_keymap(const x_keymap&) = delete;
    x_keymap& operator=(const x_keymap&) = delete;

    // Returns whether a key of the map gives `keysym`; true when there is no X server to ask.
    bool has(std::uint32_t keysym);

  private:
    ::_XDisplay* display_;
};

} // namespace win::qt
