#!/usr/bin/env python3
"""End-to-end runs of the whole PC keyboard (FULL.KMF with its extra keys in FULL.KMX) typing
into a program of the tests on a private X server: keys that type no text, Control latched and
locked, a held arrow repeating at the server's rate, no key ever left down in the server, and
what a screen reader finds of the extra keys.

    keys_test.py PROGRAM HELPER RESOURCES
"""

import os
import queue
import subprocess
import sys
import threading
import time
import unittest

import harness  # noqa: F401 (the package the desktops come from)
from harness.desktop import Desktop, parse_kmf, wait_for

PROGRAM, HELPER, RESOURCES = sys.argv[1:4]

ROUTE = "quillomar-vk: typing into programs through the X server's X Test extension\n"
CONTROL = 0x4  # ControlMask of a key event's state
SHIFT = 0x1
KEYBOARD_MODIFIERS = 0xFF  # of a key event's state, without the mouse buttons


def full_layout():
    """Returns {section: {name: value}} of FULL.KMF and of its companion FULL.KMX together."""
    sections = {}
    for name in ("FULL.KMF", "FULL.KMX"):
        with open(os.path.join(RESOURCES, name), "rb") as f:
            data = f.read()
        if name.endswith(".KMX"):
            data = data.replace(b"\n", b"\r\n")
        sections.update(parse_kmf(data))
    return sections


class FullKeyboard(unittest.TestCase):
    # The server's key repeat while the tests run, unlike the 600 ms and 25 a second the keyboard
    # takes where it cannot ask: 300 ms, then 15 a second.
    repeat_delay_ms, repeat_rate = 300, 15

    def setUp(self):
        self.desktop = Desktop(PROGRAM, HELPER, RESOURCES)
        self.enterContext(self.desktop)
        self.layout = full_layout()
        d = self.desktop
        result = d.run(["xset", "r", "rate", str(self.repeat_delay_ms), str(self.repeat_rate)])
        self.assertEqual(result.returncode, 0, result.stderr)
        holder = d.spawn([HELPER, "hold-focus", "all"], stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(line.split()) for line in holder.stdout],
                         daemon=True).start()
        self.holder = int(self.lines.get(timeout=30)[0], 16)
        self.window = self.start_keyboard()

    def start_keyboard(self):
        d = self.desktop
        d.start_keyboard(args=["--type", "FULL.KMF"])
        window = d.find_keyboard("FULL.KMF")
        wait_for("the line naming the route", lambda: d.vk_errors() == ROUTE)
        return window

    def centre(self, section):
        x, y = self.desktop.client_origin(self.window)
        key = self.layout[section]
        return (x + int(key["x"]) + int(key["w"]) // 2, y + int(key["y"]) + int(key["h"]) // 2)

    def click(self, *sections):
        for section in sections:
            self.desktop.click(*self.centre(section))

    def events(self, count, after):
        """Returns the next `count` events of the holder: (press or release, keysym, state)."""
        got = []
        try:
            for _ in range(count):
                line = self.lines.get(timeout=10)
                got.append((line[0], line[1], int(line[4], 16)))
        except queue.Empty:
            raise AssertionError("after %s only %s reached the holder" % (after, got))
        return got

    def assert_nothing_more(self, after):
        time.sleep(0.3)
        self.assertTrue(self.lines.empty(),
                        "more came after %s: %s" % (after, list(self.lines.queue)))

    def keys_down(self):
        return self.desktop.run([HELPER, "keys-down"]).stdout.strip()

    def test_keys_that_type_no_text_and_control_latched_and_locked(self):
        for section, keysym in (("[esc]", "Escape"), ("[f5]", "F5"), ("[left]", "Left"),
                                ("[home]", "Home"), ("[delete]", "Delete")):
            self.click(section)
            self.assertEqual(self.events(2, section),
                             [("press", keysym, 0), ("release", keysym, 0)])
        # Latched: Control goes with the next key only.
        self.click("[lctrl]", "[c]", "[d]")
        self.assertEqual(self.events(6, "Ctrl, c, d"),
                         [("press", "Control_L", 0), ("press", "c", CONTROL),
                          ("release", "c", CONTROL), ("release", "Control_L", CONTROL),
                          ("press", "d", 0), ("release", "d", 0)])
        # Locked: with every key, until clicked a third time, which then sends nothing more.
        self.click("[lctrl]", "[lctrl]", "[a]", "[left]", "[lctrl]", "[b]")
        self.assertEqual(self.events(10, "Ctrl, Ctrl, a, Left, Ctrl, b"),
                         [("press", "Control_L", 0), ("press", "a", CONTROL),
                          ("release", "a", CONTROL), ("release", "Control_L", CONTROL),
                          ("press", "Control_L", 0), ("press", "Left", CONTROL),
                          ("release", "Left", CONTROL), ("release", "Control_L", CONTROL),
                          ("press", "b", 0), ("release", "b", 0)])
        # An armed Shift is left for the key after Control.
        self.click("[lshift]", "[lctrl]", "[t]")
        self.assertEqual(self.events(6, "Shift, Ctrl, t"),
                         [("press", "Control_L", 0), ("press", "Shift_L", CONTROL),
                          ("press", "T", CONTROL | SHIFT), ("release", "T", CONTROL | SHIFT),
                          ("release", "Shift_L", CONTROL | SHIFT),
                          ("release", "Control_L", CONTROL)])
        self.assert_nothing_more("the last key")
        self.assertEqual(self.keys_down(), "")

    def presses_while_held(self, section, seconds):
        """Holds the mouse button on `section` for `seconds`; returns the times (the monotonic
        clock's milliseconds) of the presses that came, and of the button's press and release."""
        d = self.desktop
        d.xdotool("mousemove", *self.centre(section))
        down = time.monotonic() * 1000
        d.xdotool("mousedown", "1")
        time.sleep(seconds)
        d.xdotool("mouseup", "1")
        up = time.monotonic() * 1000
        time.sleep(0.5)
        presses = []
        while not self.lines.empty():
            line = self.lines.get()
            self.assertEqual(line[1], "Left", line)
            if line[0] == "press":
                presses.append(float(line[3]))
        return presses, down, up

    def test_a_held_arrow_repeats_at_the_servers_rate_and_stops_at_the_release(self):
        presses, down, up = self.presses_while_held("[left]", 1.5)
        interval = 1000 / self.repeat_rate
        # Each repeat is a whole press and release, the first after the server's delay; the
        # release of the button sends the key once more, as any click does.
        self.assertGreaterEqual(presses[0] - down, self.repeat_delay_ms - 50, presses)
        self.assertLess(presses[0] - down, self.repeat_delay_ms + 200, presses)
        gaps = [b - a for a, b in zip(presses, presses[1:-1])]
        self.assertGreater(len(gaps), 10, presses)
        gaps.sort()
        self.assertLess(abs(gaps[len(gaps) // 2] - interval), interval / 4, gaps)
        self.assertLess(presses[-1], up + 100, "a repeat came after the release")
        self.assertEqual(self.keys_down(), "")
        # A key that does not repeat sends itself once, however long it is held.
        self.desktop.xdotool("mousemove", *self.centre("[esc]"))
        self.desktop.xdotool("mousedown", "1")
        time.sleep(1)
        self.desktop.xdotool("mouseup", "1")
        self.assertEqual(self.events(2, "Esc held"),
                         [("press", "Escape", 0), ("release", "Escape", 0)])
        self.assert_nothing_more("Esc held")

    def test_a_latched_control_goes_with_every_repeat_of_a_held_arrow(self):
        d = self.desktop
        self.click("[lctrl]")
        d.xdotool("mousemove", *self.centre("[left]"))
        d.xdotool("mousedown", "1")
        time.sleep(1)
        d.xdotool("mouseup", "1")
        time.sleep(0.5)
        got = []
        while not self.lines.empty():
            line = self.lines.get()
            got.append((line[0], line[1], int(line[4], 16)))
        lefts = [event for event in got if event[1] == "Left"]
        self.assertGreater(len(lefts), 6, got)
        # The state holds the mouse button as well while it is down.
        self.assertEqual({state & KEYBOARD_MODIFIERS for _, _, state in lefts}, {CONTROL}, got)
        self.assertEqual(got[-1][:2], ("release", "Control_L"), got)
        # Released with the key's last press, Control does not go with the next key.
        self.click("[a]")
        self.assertEqual(self.events(2, "a"), [("press", "a", 0), ("release", "a", 0)])

    def test_a_keyboard_killed_while_control_is_locked_or_an_arrow_held_leaves_no_key_down(self):
        d = self.desktop
        self.click("[lctrl]", "[lctrl]", "[a]")
        self.events(4, "Ctrl locked, a")
        d.vk.kill()
        d.vk.wait()
        self.assertEqual(self.keys_down(), "")
        self.window = self.start_keyboard()
        d.xdotool("mousemove", *self.centre("[left]"))
        d.xdotool("mousedown", "1")
        self.events(2, "Left held")
        d.vk.kill()
        d.vk.wait()
        self.assertEqual(self.keys_down(), "")
        d.xdotool("mouseup", "1")


class FullKeyboardToAScreenReader(unittest.TestCase):
    """What a screen reader finds of the extra keys: how Control stands, and why a key that
    types into other programs only is disabled without --type."""

    def setUp(self):
        self.desktop = Desktop(PROGRAM, HELPER, RESOURCES, screen_reader=True)
        self.enterContext(self.desktop)
        self.layout = full_layout()

    def start(self, args):
        d = self.desktop
        d.start_keyboard(args=args + ["FULL.KMF"])
        self.window = d.find_keyboard("FULL.KMF")

    def key(self, name):
        """Returns the key a screen reader calls `name`, once the registry knows it."""
        found = []

        def known():
            found[:] = [o for o in self.desktop.accessible_tree() if o["name"] == name]
            return len(found) == 1
        wait_for("the key %r in the accessible tree" % name, known, step=0.5)
        return found[0]

    def states_become(self, name, wanted):
        wait_for("%r to be %s (it is %s)" % (name, wanted, self.key(name)["states"]),
                 lambda: {"pressed", "checked"} & set(self.key(name)["states"]) == wanted,
                 step=0.5)

    def test_latched_control_is_pressed_and_locked_checked(self):
        self.start(["--type"])
        d = self.desktop
        self.states_become("Left Control", set())
        for stands in ({"pressed"}, {"checked"}, set()):
            d.click_key(self.window, self.layout, "[lctrl]")
            self.states_become("Left Control", stands)
        d.vk.kill()

    def test_without_typing_a_key_that_types_no_text_is_disabled_and_says_why(self):
        self.start([])
        escape = self.key("Escape")
        self.assertNotIn("enabled", escape["states"])
        self.assertEqual(escape.get("description"), "types into other programs with --type")
        self.assertIn("enabled", self.key("Space Bar")["states"])
        self.desktop.vk.kill()


if __name__ == "__main__":
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(FullKeyboard)
    suite.addTests(unittest.defaultTestLoader.loadTestsFromTestCase(FullKeyboardToAScreenReader))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
