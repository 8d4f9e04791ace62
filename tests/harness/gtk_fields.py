#!/usr/bin/python3
"""A GTK window titled "fields" for the tests of the keyboard that shows on text focus: an entry,
a password entry and a button, one above the other, whose focus is moved by lines on standard
input:

    focus NAME...   gives the focus to each named widget in turn (entry, password, button), all
                    in one go, as a burst of focus changes
    place X Y       moves the window's top left corner to X, Y

It prints, one line each, flushed:

    ready                  once the window is shown and active
    focused NAME MS        after each focus change (MS: the monotonic clock in milliseconds)
    text NAME TEXT         each time an entry's text changes
    extents NAME X Y W H   for each widget once shown, and whenever the window has moved, its
                           place on the screen

Needs Debian's gir1.2-gtk-3.0 with python3-gi, which serve the system's own interpreter.
"""

import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def say(*words):
    print(*words, flush=True)


def main():
    window = Gtk.Window(title="fields")
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=8)
    widgets = {"entry": Gtk.Entry(), "password": Gtk.Entry(), "button": Gtk.Button(label="Button")}
    widgets["password"].set_visibility(False)
    for name, widget in widgets.items():
        box.pack_start(widget, False, False, 0)
        widget.connect("focus-in-event", lambda w, e, n=name: say(
            "focused", n, "%.3f" % (time.clock_gettime(time.CLOCK_MONOTONIC) * 1000)) and False)
        if isinstance(widget, Gtk.Entry):
            widget.connect("changed", lambda e, n=name: say("text", n, e.get_text()))
    window.add(box)
    window.set_default_size(300, 120)
    window.connect("destroy", Gtk.main_quit)

    def command(source, _):
        line = source.readline()
        if not line:
            Gtk.main_quit()
            return False
        words = line.split()
        if words and words[0] == "focus":
            for name in words[1:]:
                widgets[name].grab_focus()
        elif words and words[0] == "place":
            window.move(int(words[1]), int(words[2]))
        return True

    def tell_extents():
        for name, widget in widgets.items():
            area = widget.get_allocation()
            x, y = widget.translate_coordinates(window, 0, 0)
            left, top = window.get_window().get_root_coords(x, y)
            say("extents", name, left, top, area.width, area.height)

    def shown():
        tell_extents()
        say("ready")
        window.connect("configure-event", lambda *_: tell_extents() and False)
        return False

    window.connect("map-event", lambda *_: GLib.timeout_add(50, shown) and False)
    widgets["button"].grab_focus()
    window.show_all()
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    Gtk.main()


if __name__ == "__main__":
    main()
