#!/usr/bin/env python3
"""End-to-end runs of the keyboard typing into a native Wayland program, and into an X11
program on the XWayland, on a headless sway of its own with its XWayland for the keyboard's
windows:

    wayland_test.py PROGRAM POINTER HELPER RESOURCES

POINTER is the tests' wayland_pointer, which gives the headless seat a pointer, and HELPER the
tests' x11_helper, whose focus holder is the X11 program. The Wayland program holding the focus
is wev; the clicks go through sway's own seat, so its focus rules apply. Skipped, in one line,
where sway cannot start.
"""

import os
import queue
import shutil
import subprocess
import sys
import threading
import unittest

from harness.desktop import parse_kmf, wait_for
from harness.sway import CannotStart, Sway

PROGRAM, POINTER, HELPER, RESOURCES = sys.argv[1:5]


class TypeIntoWayland(unittest.TestCase):
    """--type on a compositor with virtual keyboards: a program holds the focus and receives
    the keysyms typed, in order, while the focus stays with it."""

    # section clicked, the keysym the program then receives (None: the key types nothing)
    sequence = [("[lshift]", None), ("[k]", "K"), ("[l]", "l"),
                ("[capsl]", None), ("[m]", "M"), ("[1]", "1"), ("[capsl]", None),
                ("[lshift]", None), ("[3]", "sterling"), ("[rshift]", None), ("[ocb]", "notsign"),
                ("[bckspc]", "BackSpace"), ("[enter]", "Return"), ("[tab]", "Tab"),
                ("[space]", "space"), ("[copy]", None), ("[x]", "x")]
    route = "quillomar-vk: typing into programs through the Wayland compositor's virtual keyboard\n"

    def setUp(self):
        for tool in ("sway", "Xwayland", "swaymsg", "wev", "xhost", "xprop", "xwininfo"):
            if not shutil.which(tool):
                self.skipTest("headless sway cannot start here: %s is not installed" % tool)
        self.sway = Sway()
        try:
            self.sway.__enter__()
        except CannotStart as error:
            self.skipTest("headless sway cannot start here: %s" % error)
        self.addCleanup(self.sway.__exit__)
        self.layout = parse_kmf(open(os.path.join(RESOURCES, "DEFAULT.KMF"), "rb").read())

    def start_keyboard(self, layout="DEFAULT.KMF"):
        folder = os.path.join(self.sway.root, "layouts")
        os.makedirs(folder)
        self.stderr = open(os.path.join(self.sway.root, "vk.stderr"), "w+")
        env = dict(self.sway.env, XDG_CONFIG_HOME=os.path.join(self.sway.root, "config"),
                   XDG_STATE_HOME=os.path.join(self.sway.root, "state"))
        if "LSAN_OPTIONS" in env:
            env["LSAN_OPTIONS"] += ":print_suppressions=0"
        self.vk = self.sway.spawn([PROGRAM, "--type", layout], cwd=folder,
                                  stderr=self.stderr, env=env)
        self.sway.settled_origin("Quillomar Virtual Keyboard")
        wait_for("the line naming the route", lambda: self.route in self.errors())

    def errors(self):
        self.stderr.seek(0)
        return self.stderr.read()

    def click_key(self, section):
        origin = self.sway.settled_origin("Quillomar Virtual Keyboard")
        key = self.layout[section]
        self.sway.click(origin[0] + int(key["x"]) + int(key["w"]) // 2,
                        origin[1] + int(key["y"]) + int(key["h"]) // 2)

    def type_sequence(self, next_key, receiver):
        """Clicks the sequence's keys; `next_key` returns the next key that `receiver` (its
        window's name) received: ("pressed" or "released", keysym)."""
        received = []
        for section, keysym in self.sequence:
            self.click_key(section)
            if keysym:
                try:
                    press, release = next_key(), next_key()
                except queue.Empty:
                    raise AssertionError("nothing reached %s after %s: %s" % (
                        receiver, section, received))
                received.append(press[1])
                self.assertEqual((press, release), (("pressed", keysym), ("released", keysym)),
                                 "after %s: %s" % (section, received))
            wait_for("the focus with %s after clicking %s" % (receiver, section),
                     lambda: self.sway.focused() == [receiver])

    def ends_cleanly(self):
        self.vk.terminate()
        wait_for("the keyboard to end", lambda: self.vk.poll() is not None)
        self.assertEqual(self.vk.returncode, 0)
        self.assertEqual(self.errors(), self.route)

    def test_each_key_reaches_the_focused_wayland_program_and_the_focus_stays_there(self):
        self.sway.give_pointer(POINTER)
        keys = self.sway.start_wev()
        wait_for("wev to have the focus", lambda: self.sway.focused() == ["wev"])
        self.start_keyboard()
        wait_for("the focus back with wev after the keyboard was shown",
                 lambda: self.sway.focused() == ["wev"])
        self.type_sequence(lambda: keys.get(timeout=10)[:2], "wev")
        self.assertTrue(keys.empty(), "more came to wev: %s" % list(keys.queue))
        self.ends_cleanly()

    def test_each_key_reaches_a_focused_x11_program_through_xwayland(self):
        # XWayland takes the keyboard's keymap as it comes, and keeps the one before where it
        # cannot use it: the keys then arrive as others.
        self.sway.give_pointer(POINTER)
        holder = self.sway.spawn([HELPER, "hold-focus"], stdout=subprocess.PIPE, text=True)
        holder.stdout.readline()  # its window
        keys = queue.Queue()
        states = {"press": "pressed", "release": "released"}

        def read():
            for line in holder.stdout:
                fields = line.split()
                if fields[0] in states:
                    keys.put((states[fields[0]], fields[1]))
        threading.Thread(target=read, daemon=True).start()
        wait_for("the focus holder to have the focus",
                 lambda: self.sway.focused() == ["focus holder"])
        # sway puts it in the middle, where the keyboard's keys will be.
        self.sway.swaymsg('[title="focus holder"]', "move", "position", "1000", "600")
        self.start_keyboard()
        wait_for("the focus back with the holder after the keyboard was shown",
                 lambda: self.sway.focused() == ["focus holder"])
        self.type_sequence(lambda: keys.get(timeout=10), "focus holder")
        self.assertTrue(keys.empty(), "more came to the holder: %s" % list(keys.queue))
        self.ends_cleanly()


    def test_a_key_with_control_reaches_a_wayland_program_with_control_held(self):
        self.sway.give_pointer(POINTER)
        events = self.sway.start_wev(modifiers=True)
        wait_for("wev to have the focus", lambda: self.sway.focused() == ["wev"])
        self.start_keyboard("FULL.KMF")
        wait_for("the focus back with wev after the keyboard was shown",
                 lambda: self.sway.focused() == ["wev"])
        for name in ("FULL.KMF", "FULL.KMX"):
            data = open(os.path.join(RESOURCES, name), "rb").read()
            self.layout.update(parse_kmf(data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")))
        self.click_key("[lctrl]")
        self.click_key("[c]")
        expected = [("pressed", "Control_L"), ("modifiers", 4), ("pressed", "c"),
                    ("released", "c"), ("released", "Control_L"), ("modifiers", 0)]
        received = []
        try:
            # What the compositor said of the modifiers before the Control key is passed over.
            while received[-1:] != [("pressed", "Control_L")]:
                received.append(events.get(timeout=10)[:2])
            received = received[-1:]
            while len(received) < len(expected):
                received.append(events.get(timeout=10)[:2])
        except queue.Empty:
            raise AssertionError("wev received only %s" % received)
        self.assertEqual(received, expected)
        self.ends_cleanly()


if __name__ == "__main__":
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(TypeIntoWayland)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
