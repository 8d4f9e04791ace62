// What assistive technology is told about the program's windows and controls. Every widget the
// screen shows is described here, in one place, and not by Qt's own descriptions: a name is
// what the window system names the control (its text without the blanks that pad a caption),
// a key the program holds down is held (checked and pressed), and every place is given in
// screen pixels as drawn, whatever Qt's scale and whatever a window manager told Qt.
#pragma once

class QAbstractButton;
class QMessageBox;
class QString;
class QWidget;

namespace win::qt {

// Makes the descriptions of this file the ones assistive technology gets. Safe to call again.
void install_accessibility();

// How the program holds a push button down: held (Caps Lock on, Shift armed: checked and
// pressed), latched for the next key (pressed only) or locked until released (checked only).
enum class holding { none, held, latched, locked };

// Holds `button` as `hold` says for assistive technology, which is told of the change; nothing
// on screen changes.
void set_held(QAbstractButton* button, holding hold);

// Marks `control`, or its list entry `entry` when that is 0 or more, as highlighted by switch
// scanning (or takes the mark away): it is selected for assistive technology, which is told of
// the change. The input focus stays where it is.
void set_highlighted(QWidget* control, int entry, bool highlighted);

// Places `control` in the group named `group` of its window for assistive technology, or in
// none for an empty name. The group is an object of its own, whose children are the controls
// of that window placed in it.
void set_group(QWidget* control, const QString& group);

// Names the picture of `box` for assistive technology by what it means ("Question", "Error").
void set_picture_meaning(QMessageBox& box, const QString& meaning);

} // namespace win::qt
