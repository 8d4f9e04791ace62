#!/usr/bin/python3
"""A GTK text entry for the typing tests on real desktops: a window titled "entry holder" with
one entry, which prints, one line each, flushed:

    ready              once the window is shown
    focus in|out       when its window gains or loses the keyboard focus
    key KEYVAL CODE    for each key pressed in it (the keysym's name and the key code)
    up KEYVAL CODE     for each key released
    text TEXT          each time the entry's text changes

Run with GDK_BACKEND=wayland it is a native Wayland program. Needs Debian's gir1.2-gtk-3.0 with
python3-gi, which serve the system's own interpreter.
"""

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def say(*words):
    print(*words, flush=True)


def main():
    window = Gtk.Window(title="entry holder")
    entry = Gtk.Entry()
    entry.connect("changed", lambda e: say("text", e.get_text()))
    window.connect("notify::is-active",
                   lambda w, _: say("focus", "in" if w.is_active() else "out"))
    window.connect("key-press-event",
                   lambda w, event: say("key", Gdk.keyval_name(event.keyval),
                                        event.hardware_keycode) and False)
    window.connect("key-release-event",
                   lambda w, event: say("up", Gdk.keyval_name(event.keyval),
                                        event.hardware_keycode) and False)
    window.connect("destroy", Gtk.main_quit)
    window.add(entry)
    window.set_default_size(300, 50)
    window.show_all()
    say("ready")
    Gtk.main()


if __name__ == "__main__":
    main()
