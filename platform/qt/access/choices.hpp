// What the user chose for dwell and switch scanning, with the defaults: plain values, free of
// any display, that the program's settings hold as they are and hand to the access methods.
#pragma once

#include <string>

namespace win::qt::access {

// The user's choices. A time of 0 turns its method off.
struct settings {
    int dwell = 0;                  // ms the pointer rests on a control before it is pressed
    int dwell_tolerance = 8;        // how far the resting pointer may stray, in pixels at factor 1
    int dwell_repeat = 0;           // ms before a control the pointer stays on is pressed again
    int scan = 0;                   // ms each highlighted group is held
    std::string switch_key = "F12"; // an X keysym's name
    std::string step_switch{};      // a second switch that moves the highlight instead of time
    int switch_debounce = 150;      // ms after a press in which another one is ignored

    bool dwelling() const { return dwell > 0; }
    bool scanning() const { return scan > 0 || !step_switch.empty(); }
};

} // namespace win::qt::access
