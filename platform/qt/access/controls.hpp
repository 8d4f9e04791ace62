// The controls the access methods press, and how they press them: exactly as a click does, so
// the program cannot tell a dwell or a switch from the mouse.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <string>
#include <string_view>

namespace win::qt::access {

// A button, radio button or list (then `entry` >= 0 is one of its entries).
struct item {
    QPointer<QWidget> control;
    int entry = -1;

    bool operator==(const item& other) const {
        return control == other.control && entry == other.entry;
    }
    explicit operator bool() const { return !control.isNull(); }
};

// The property of a button whose press changes a state (a modifier key): dwelling on it presses
// it once, never again and again.
inline constexpr const char* no_repeat_property = "vk_no_repeat";

// Returns the item under `local` of `widget` (the widget the pointer is over), or an empty item
// where nothing can be pressed: text fields, the text area, labels, a disabled control.
item pressable_at(QWidget* widget, QPoint local);

// Returns the name `it` shows (a button's text, a list entry), for the trace.
std::string name_of(const item& it);

// Returns whether `it` can be pressed now: it is still there, shown and enabled.
bool can_press(const item& it);

// Presses `it` with the left mouse button at `local` of its surface (its middle when null).
void press(const item& it, QPoint local = {});

// Returns whether a mouse event came from the user rather than from press().
bool from_user(const QEvent* event);

// Traces what the access methods do, as "access MS WHAT" (see trace.hpp).
void trace(std::string_view what);

} // namespace win::qt::access
