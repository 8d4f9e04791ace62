// Sway (1.7, Debian 12's) gives the input focus to any window clicked or newly shown, also to an
// X11 window that asks never to have it, as the keyboard's do; a key typed then would reach the
// keyboard itself. So on sway the focus is given back, through sway's own command socket, to the
// window that had it before the keyboard took it. Elsewhere nothing is done.
#pragma once

#include <QJsonObject>

namespace win::qt {

// Where sway gave the focus to a window of this program, gives it back to the window that had
// it; does nothing off sway.
void give_the_focus_back();

// Returns the id of the window that had the focus before the focused one in sway's window tree
// `tree`, when the focused one is of the process `own_pid`; 0 otherwise, or when none had it.
qint64 focus_to_give_back(const QJsonObject& tree, qint64 own_pid);

} // namespace win::qt
