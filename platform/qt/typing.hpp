// Typing into whichever program has the input focus, through the X Test extension of the X
// server: a key event becomes the press or release of the X key that produces it, with Shift
// held where the character sits on the shifted level. A character the keyboard map lacks is lent
// a key code that has no symbols, as X tools do, and the key code is given back once typing
// pauses. It does not know which program has the focus, nor move it.
#pragma once

#include <QTimer>

#include <memory>

#include "platform/win/types.hpp"

namespace win::qt {

class typist {
  public:
    // Connects to the display DISPLAY names, with a connection of its own; a display without the
    // X Test extension, or none, types nothing.
    typist();
    ~typist();
    typist(const typist&) = delete;
    typist& operator=(const typist&) = delete;

    // Returns true after sending the key event `key` (a virtual key, or with KEYEVENTF_UNICODE a
    // character); false when there is no display to send it to or no X key for it.
    bool send(const KEYBDINPUT& key);

  private:
    struct x_connection;
    void give_back_lent_keys();

    std::unique_ptr<x_connection> x_;
    QTimer give_back_;
};

} // namespace win::qt
