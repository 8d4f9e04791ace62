/*
 * Builds the queue of user steps that a screen later consumes. Each method appends one step at the
 * back and returns the script, so chained calls stand in the order the user acts. Nothing is
 * checked or run here: a wrong id shows up only when the screen takes the step from the front.
 * Fields a step does not use keep their defaults.
 */
#include <utility>

#include "platform/memory/memory.hpp"

namespace win::memory {

script& script::click(int dialog, int control) {
    steps_.push_back({.what = step::click, .dialog = dialog, .control = control});
    return *this;
}

script& script::close(int dialog) {
    steps_.push_back({.what = step::close, .dialog = dialog});
    return *this;
}

script& script::type(int dialog, int control, std::string text) {
    steps_.push_back(
        {.what = step::type, .dialog = dialog, .control = control, .text = std::move(text)});
    return *this;
}

script& script::pick(int dialog, int list, std::string entry) {
    steps_.push_back(
        {.what = step::pick, .dialog = dialog, .control = list, .text = std::move(entry)});
    return *this;
}

script& script::pick_none(int dialog, int list) {
    steps_.push_back({.what = step::pick_none, .dialog = dialog, .control = list});
    return *this;
}

script& script::move_window(int dialog, RECT frame) {
    steps_.push_back({.what = step::move, .dialog = dialog, .rect = frame});
    return *this;
}

script& script::press_enter(int dialog) {
    // Control 0 makes the screen aim the key at the dialog itself.
    return press_enter(dialog, 0);
}

script& script::press_enter(int dialog, int control) {
    steps_.push_back({.what = step::enter, .dialog = dialog, .control = control});
    return *this;
}

script& script::press_escape(int dialog) {
    steps_.push_back({.what = step::escape, .dialog = dialog});
    return *this;
}

script& script::answer(int button) {
    // Carries no dialog number, so it fits whichever message box comes next.
    steps_.push_back({.what = step::answer, .button = button});
    return *this;
}

script& script::then(std::function<void(screen&)> check) {
    steps_.push_back({.what = step::check, .run = std::move(check)});
    return *this;
}

} // namespace win::memory
