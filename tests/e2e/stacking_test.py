#!/usr/bin/env python3
"""The keyboard kept above other programs' windows, as read from the X server's stacking order
(XQueryTree) and the window manager's (_NET_CLIENT_LIST_STACKING):

    stacking_test.py PROGRAM HELPER RESOURCES WINDOW_MANAGER

WINDOW_MANAGER: openbox, icewm, or none.
"""

import os
import re
import subprocess
import sys
import unittest

from harness.desktop import Desktop, wait_for

PROGRAM, HELPER, RESOURCES, MANAGER = sys.argv[1:5]


class Stacking(unittest.TestCase):
    def setUp(self):
        manager = False if MANAGER == "none" else MANAGER
        self.desktop = Desktop(PROGRAM, HELPER, RESOURCES, window_manager=manager)
        self.enterContext(self.desktop)

    def start(self, args, settings=None):
        """Starts the keyboard on the default layout with `args` and the settings file's text
        `settings`; returns its window and its frame."""
        d = self.desktop
        if settings is not None:
            os.makedirs(os.path.join(d.config, "quillomar-vk"))
            with open(os.path.join(d.config, "quillomar-vk", "quillomar-vk.conf"), "w") as f:
                f.write(settings)
        d.start_keyboard(args=[*args, "DEFAULT.KMF"])
        keyboard = d.find_keyboard()
        return keyboard, d.frame_rect(keyboard)

    def show_window(self, x, y, w, h, how=()):
        """Maps a test window of another program (`how`: the helper's words for a menu or a
        window stacked below another); returns its id once it is on screen."""
        window = self.desktop.spawn([HELPER, "window", str(x), str(y), str(w), str(h), *how],
                                    stdout=subprocess.PIPE, text=True)
        return int(window.stdout.readline(), 16)

    def server_order(self):
        """The windows on the root from the bottom up, each with the windows inside it."""
        out = self.desktop.run([HELPER, "stacking"]).stdout
        return [[int(w, 16) for w in line.split()] for line in out.splitlines()]

    def above(self, upper, lower):
        """Whether the window `upper` (or the frame holding it) lies above `lower`."""
        order = self.server_order()
        place = {w: i for i, line in enumerate(order) for w in line}
        return place.get(upper, -1) > place.get(lower, -1) >= 0

    def manager_order(self):
        out = self.desktop.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"]).stdout
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]

    def expect_above(self, upper, lower):
        self.assertTrue(self.above(upper, lower), "%x not above %x: %s" % (
            upper, lower, [[hex(w) for w in line] for line in self.server_order()]))
        if self.desktop.want["window_manager"]:
            order = self.manager_order()
            self.assertLess(order.index(lower), order.index(upper), [hex(w) for w in order])

    def focus(self):
        return int(self.desktop.run(["xdotool", "getwindowfocus"]).stdout.strip() or 0)

    def click_other_window(self, frame):
        """Shows a window of another program over the keyboard's lower right corner, clicks it
        where the keyboard does not cover it and waits until it has the focus; returns it."""
        d = self.desktop
        x, y, w, h = frame
        other = self.show_window(x + w - 150, y + h - 100, 400, 300)
        d.click(x + w + 100, y + h + 100)
        wait_for("the clicked window to have the focus", lambda: self.focus() == other)
        d.wm_done()
        return other

    def close_and_expect_the_question_above(self, keyboard):
        """The keyboard's own message box comes above it."""
        d = self.desktop
        subprocess.run([HELPER, "close", str(keyboard)], env=d.env, check=True)
        question = int(d.find_window("Save"))
        self.assertTrue(self.above(question, keyboard), [[hex(w) for w in line]
                                                         for line in self.server_order()])
        if d.want["window_manager"]:
            d.activate(str(question))
        d.key("Escape")
        wait_for("the keyboard to end", lambda: d.vk.poll() is not None)
        self.assertEqual(d.vk.returncode, 0)

    @unittest.skipIf(MANAGER == "none", "a window manager raises a clicked window")
    def test_typing_keyboard_stays_above_a_clicked_window_that_keeps_the_focus(self):
        # type=true comes from the settings file, whose damaged line keeps its default.
        keyboard, frame = self.start([], "[typing]\ntype = true\n[window]\non_top = perhaps\n")
        other = self.click_other_window(frame)
        self.expect_above(int(keyboard), other)
        self.assertEqual(self.focus(), other)
        path = os.path.join(self.desktop.config, "quillomar-vk", "quillomar-vk.conf")
        named = [line for line in self.desktop.vk_errors().splitlines() if path in line]
        self.assertEqual(named, ["quillomar-vk: %s:4: on_top takes true or false; it follows type"
                                 % path])
        self.close_and_expect_the_question_above(int(keyboard))

    @unittest.skipIf(MANAGER == "none", "a window manager raises a clicked window")
    def test_on_top_alone_stays_above_a_clicked_window(self):
        keyboard, frame = self.start(["--on-top"])
        other = self.click_other_window(frame)
        self.expect_above(int(keyboard), other)
        self.assertEqual(self.focus(), other)
        self.close_and_expect_the_question_above(int(keyboard))
        self.assertEqual(self.desktop.vk_errors(), "")

    @unittest.skipIf(MANAGER == "none", "a window manager raises a clicked window")
    def test_no_on_top_lets_a_clicked_window_over_the_typing_keyboard(self):
        keyboard, frame = self.start(["--type", "--no-on-top"])
        other = self.click_other_window(frame)
        self.expect_above(other, int(keyboard))

    @unittest.skipIf(MANAGER != "none", "without a window manager only")
    def test_raised_over_a_mapped_window_and_not_over_a_menu(self):
        keyboard, (x, y, w, h) = self.start(["--on-top"])
        keyboard = int(keyboard)
        # A menu comes up over the keyboard, then a window of another program right below the
        # menu: the keyboard goes over that window, and stays below the menu.
        menu = self.show_window(x + 40, y + 40, 200, 100, ["override-redirect"])
        other = self.show_window(x + 80, y + 80, 300, 200, ["below", hex(menu)])
        wait_for("the keyboard above the window mapped over it",
                 lambda: self.above(keyboard, other))
        self.expect_above(menu, keyboard)
        self.close_and_expect_the_question_above(keyboard)
        self.assertEqual(self.desktop.vk_errors(), "")


    @unittest.skipIf(MANAGER != "none", "without a window manager only")
    def test_never_raised_over_another_copy_of_itself(self):
        d = self.desktop
        first, (x, y, w, h) = self.start(["--on-top"])
        first = int(first)
        d.start_keyboard(args=["--on-top", "DEFAULT.KMF"])
        second = int(wait_for("the second keyboard", lambda: [
            w for w in d.visible("Quillomar Virtual Keyboard", prefix=True)
            if int(w) != first])[0])
        wait_for("the second keyboard above the first", lambda: self.above(second, first))
        # A window of another program comes up between them: the first keyboard goes over that
        # window, and stays below the second.
        other = self.show_window(x + 80, y + 80, 300, 200, ["below", hex(second)])
        wait_for("the first keyboard above the window mapped over it",
                 lambda: self.above(first, other))
        self.expect_above(second, first)


if __name__ == "__main__":
    result = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
