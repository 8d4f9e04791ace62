/*
 * Hands keyboard events to the screen in order and returns how many it took, stopping at the first
 * one refused.
 */
#include "platform/win/state.hpp"
#include "platform/win/win.hpp"

namespace win {

UINT SendInput(UINT count, const INPUT* inputs, int size) {
    driver* screen = detail::sys().screen;
    if (!screen || size != static_cast<int>(sizeof(INPUT))) return 0;
    UINT sent = 0;
    while (sent < count && inputs[sent].type == INPUT_KEYBOARD &&
           screen->send_input(inputs[sent].ki))
        ++sent;
    return sent;
}

} // namespace win
