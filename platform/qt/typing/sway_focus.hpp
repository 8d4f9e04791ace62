// Sway (1.7, Debian 12's) gives the input focus to any window clicked or newly shown, also to an
// X11 window that asks never to have it, as the keyboard's do; a key typed then would reach the
// keyboard itself. So on sway the focus is given back, through sway's own command socket, to the
// window that had it before the keyboard took it. Sway answers that command before its XWayland
// has handled the focus change that sway asks of it, and a key typed at once (a fast click's)
// could reach XWayland first and go to no window: given back to an X11 window, the focus is
// waited for until the X server has it there. Elsewhere nothing is done.
#pragma once

#include <QJsonObject>

namespace win::qt {

// Where sway gave the focus to a window of this program, gives it back to the window that had
// it; does nothing off sway.
void give_the_focus_back();

// Returns the window (sway's node) that had the focus before the focused one in sway's window
// tree `tree`, when the focused one is of the process `own_pid`; empty otherwise, or when none
// had it.
QJsonObject focus_to_give_back(const QJsonObject& tree, qint64 own_pid);

} // namespace win::qt
