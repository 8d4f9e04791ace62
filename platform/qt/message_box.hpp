// The window system's message box as Qt's: the buttons and icon a style asks for, and the answer
// the program is given for the button the user chose or for a box dismissed without one.
#pragma once

#include <QMessageBox>

#include "platform/win/types.hpp"

namespace win::qt {

// Returns the buttons a message box of `style` offers.
QMessageBox::StandardButtons buttons_of(UINT style);

// Returns the button that Enter presses in a box of `style`, or NoButton for Qt's own choice
// (the first).
QMessageBox::StandardButton default_button_of(UINT style);

// Gives `box` the icon `style` asks for, drawn from its large picture at the size the style of
// the desktop asks for, in the box's screen pixels, and named by what it means.
void show_icon(QMessageBox& box, UINT style);

// Returns the answer for `button` of a box of `style`; a box closed otherwise gives what
// answer_when_dismissed does.
int answer_of(QMessageBox::StandardButton button, UINT style);

// Returns the answer of a box of `style` dismissed without a button: its cancelling one.
int answer_when_dismissed(UINT style);

} // namespace win::qt
