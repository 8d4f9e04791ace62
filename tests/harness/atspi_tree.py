#!/usr/bin/python3
"""Prints, as a screen reader finds it through AT-SPI, the tree of accessible objects of the
program whose process id is given: one JSON list of {"depth", "role", "name", "states", "text",
"extents", "description"} in tree order (depth 0 is the program itself; "states" the words of
STATES the object is in; "text" only for objects with a text, "extents", [x, y, width, height] on
the screen, only for those with a place, "description" only for those with one). Prints an empty
list while the program is not (yet) known to the accessibility registry.

"role" is a word of ROLES, chosen by the role's value: the names the library gives roles differ
between its releases (a push button is "push button" to at-spi2-core 2.46, "button" to 2.56).
A role not in ROLES is given as "other: " and the library's name. States, too, are chosen by
their values.

    atspi_tree.py PID
    atspi_tree.py --events [EVENT...]

With --events it registers for each EVENT as a screen reader does ("object:state-changed:selected";
"object:state-changed", every change of state, when none is given) and prints "ready" once it
listens, then one JSON line {"pid", "type", "name", "value"} for each such change of any
program's object ("type" as AT-SPI names the event, "object:state-changed:checked"; "value" 1
for a state entered, 0 for one left), until stopped. A program started after "ready" is told
from its start that someone listens.

Needs the session bus of the program's desktop in DBUS_SESSION_BUS_ADDRESS and Debian's
gir1.2-atspi-2.0 with python3-gi, which serve the system's own interpreter.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


ROLES = {
    Atspi.Role.ALERT: "alert",
    Atspi.Role.DIALOG: "dialog",
    Atspi.Role.FILLER: "filler",
    Atspi.Role.FRAME: "frame",
    Atspi.Role.IMAGE: "image",
    Atspi.Role.LABEL: "label",
    Atspi.Role.LIST: "list",
    Atspi.Role.LIST_ITEM: "list item",
    Atspi.Role.PANEL: "panel",
    Atspi.Role.PUSH_BUTTON: "push button",
    Atspi.Role.RADIO_BUTTON: "radio button",
    Atspi.Role.TEXT: "text",
    Atspi.Role.TOGGLE_BUTTON: "toggle button",
}

STATES = {
    Atspi.StateType.CHECKABLE: "checkable",
    Atspi.StateType.CHECKED: "checked",
    Atspi.StateType.ENABLED: "enabled",
    Atspi.StateType.FOCUSED: "focused",
    Atspi.StateType.PRESSED: "pressed",
    Atspi.StateType.SELECTED: "selected",
    Atspi.StateType.SHOWING: "showing",
}


def role_of(node):
    role = node.get_role()
    return ROLES.get(role) or "other: " + Atspi.role_get_name(role)


def walk(node, depth, out):
    states = node.get_state_set()
    entry = {"depth": depth, "role": role_of(node), "name": node.get_name() or "",
             "states": sorted(word for state, word in STATES.items() if states.contains(state))}
    description = node.get_description()
    if description:
        entry["description"] = description
    text = node.get_text_iface()
    if text is not None:
        entry["text"] = Atspi.Text.get_text(text, 0, Atspi.Text.get_character_count(text))
    component = node.get_component_iface()
    if component is not None:
        box = Atspi.Component.get_extents(component, Atspi.CoordType.SCREEN)
        entry["extents"] = [box.x, box.y, box.width, box.height]
    out.append(entry)
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, depth + 1, out)


def listen(events):
    def changed(event):
        source = event.source
        # The name as it is now: the library keeps the one it read first, and hears of no
        # change it did not ask to be told of.
        source.clear_cache()
        print(json.dumps({"pid": source.get_process_id(), "type": event.type,
                          "name": source.get_name() or "", "value": event.detail1}), flush=True)

    listener = Atspi.EventListener.new(changed)
    for name in events or ["object:state-changed"]:
        listener.register(name)
    print("ready", flush=True)
    Atspi.event_main()


def main():
    if sys.argv[1] == "--events":
        return listen(sys.argv[2:])
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    out = []
    for i in range(desktop.get_child_count()):
        program = desktop.get_child_at_index(i)
        if program is not None and program.get_process_id() == pid:
            walk(program, 0, out)
    print(json.dumps(out))


if __name__ == "__main__":
    main()
