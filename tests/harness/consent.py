#!/usr/bin/python3
"""Answers a desktop's consent dialog through its accessibility tree, as a screen reader's user
would: ticks each named check box (or switch) that is not ticked yet, then presses the named
button.

    consent.py TITLE --tick LABEL ... --press LABEL

TITLE names the dialog's window; labels are matched without regard to case or to the
underscore of a mnemonic, and a check box may also be named by the list row or label holding it.
Looks once: exits 0 once answered, 1 while no such window is on the desktop, 2 when the window
lacks a control (its tree then printed on standard error).

Needs the session bus of the desktop in DBUS_SESSION_BUS_ADDRESS and Debian's gir1.2-atspi-2.0
with python3-gi, which serve the system's own interpreter.
"""

import argparse
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

WINDOWS = (Atspi.Role.FRAME, Atspi.Role.DIALOG, Atspi.Role.WINDOW)
# A switch has a role of its own from at-spi2-core 2.56 on; older ones call it a toggle button.
TICKABLE = tuple(getattr(Atspi.Role, name) for name in ("CHECK_BOX", "TOGGLE_BUTTON", "SWITCH")
                 if hasattr(Atspi.Role, name))


def plain(text):
    return " ".join((text or "").replace("_", "").lower().split())


def named(node, label):
    """Whether the node's name is the label, or (GTK 4 gives a button the mnemonic's text and
    its label's, "_Share Share") ends with it."""
    name, label = plain(node.get_name()), plain(label)
    return name == label or name.endswith(" " + label)


def nodes(node, depth=0):
    """The node and all below it, in tree order."""
    if node is None or depth > 30:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from nodes(node.get_child_at_index(i), depth + 1)


def checkable(node):
    return node.get_role() in TICKABLE or \
        node.get_state_set().contains(Atspi.StateType.CHECKABLE)


def checked(node):
    # As it is now: the library keeps the states it read first.
    node.clear_cache()
    return node.get_state_set().contains(Atspi.StateType.CHECKED)


def find_window(title):
    desktop = Atspi.get_desktop(0)
    for program in (desktop.get_child_at_index(i) for i in range(desktop.get_child_count())):
        for i in range(program.get_child_count() if program else 0):
            window = program.get_child_at_index(i)
            if window is not None and window.get_role() in WINDOWS and named(window, title):
                return window
    return None


def actions(node):
    action = node.get_action_iface()
    return Atspi.Action.get_n_actions(action) if action else 0


def find_check_box(window, label):
    """The check box named `label`, or the first below what is named so (GTK 4's switch row
    is a check box without an action of its own around the switch that has one)."""
    for node in nodes(window):
        if named(node, label):
            found = [n for n in nodes(node) if checkable(n) and actions(n)]
            if found:
                return found[0]
    return None


def find_button(window, label):
    for node in nodes(window):
        if node.get_role() == Atspi.Role.PUSH_BUTTON and named(node, label):
            return node
    return None


def act(node):
    """Does the node's first action (its click, its toggle)."""
    if not Atspi.Action.do_action(node, 0):
        raise SystemExit("consent.py: the action of %r did nothing" % node.get_name())


def tree(window):
    lines = []
    for node in nodes(window):
        depth, parent = 0, node
        while parent is not None and parent != window:
            parent, depth = parent.get_parent(), depth + 1
        lines.append("%s%s %r" % ("  " * depth, node.get_role_name(), node.get_name()))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("title")
    parser.add_argument("--tick", action="append", default=[])
    parser.add_argument("--press", required=True)
    args = parser.parse_args()
    window = find_window(args.title)
    if window is None:
        return 1
    boxes = [find_check_box(window, label) for label in args.tick]
    button = find_button(window, args.press)
    if None in boxes or button is None:
        print("consent.py: the window %r lacks a control of %s; it holds:\n%s" % (
            args.title, args.tick + [args.press], tree(window)), file=sys.stderr)
        return 2
    for box in boxes:
        if not checked(box):
            act(box)
        # The dialog hears of the tick in its own time; the button reads it when pressed.
        end = time.monotonic() + 30
        while not checked(box):
            if time.monotonic() > end:
                raise SystemExit("consent.py: %r stayed unticked" % box.get_name())
            time.sleep(0.02)
    act(button)
    return 0


if __name__ == "__main__":
    sys.exit(main())
