#!/usr/bin/env python3
"""End-to-end runs of keys that grow with the keyboard window, under one window manager: with
--zoom a size given through the window manager (by the frame or by maximising) draws every key
at the factor it gives, edit mode works in the layout's pixels at any factor, a save
writes the keys' sections as they were, and the next start opens at that size with the same key
size (also with the band of dwell, which never reaches the layout); a fresh state starts at
factor 1; without --zoom a larger window only gains space. Key sizes are read as a screen
reader reads them, through AT-SPI.

    zoom_test.py PROGRAM HELPER RESOURCES WINDOW_MANAGER
"""

import os
import re
import sys
import unittest

from harness.desktop import Desktop, parse_kmf, wait_for

PROGRAM, HELPER, RESOURCES, WINDOW_MANAGER = sys.argv[1:5]


def original_layout():
    with open(os.path.join(RESOURCES, "DEFAULT.KMF"), "rb") as f:
        return f.read()


def without_main(data):
    """Returns a key map file's bytes without the window's own section."""
    return re.sub(rb"\r\n\r\n\[main\]\r\n\r\nx=-?\d+\r\ny=-?\d+\r\nw=-?\d+\r\nh=-?\d+", b"",
                  data)


class Zoom(unittest.TestCase):
    def setUp(self):
        # Room for the keyboard at one and a half times its size.
        self.desktop = Desktop(PROGRAM, HELPER, RESOURCES, window_manager=WINDOW_MANAGER,
                               screen="1920x1080", screen_reader=True)
        self.enterContext(self.desktop)

    def start(self, *options):
        self.desktop.start_keyboard(args=[*options, "DEFAULT.KMF"])
        return self.desktop.find_keyboard()

    def extents(self, role, name, holds=lambda extents: True, prefix=False):
        """Returns the place and size on the screen, [x, y, width, height], of the program's
        accessible object of `role` and `name` (or a name starting with it) as AT-SPI tells
        them, once holds(them)."""
        found = []

        def told():
            found[:] = [o["extents"] for o in self.desktop.accessible_tree()
                        if o["role"] == role and "extents" in o and (
                            o["name"].startswith(name) if prefix else o["name"] == name)]
            return found and holds(found[0])
        wait_for("%s %s in the accessible tree" % (role, name), told, step=0.5)
        return found[0]

    def key_extents(self):
        return self.extents("push button", "A")

    def size_by_frame(self, window, dx, dy):
        """Sizes the window through the window manager and waits until the program drew it at
        its new size."""
        w, h = self.client_size(window)
        self.desktop.size_by_frame(window, dx, dy)
        self.extents("frame", "Quillomar Virtual Keyboard",
                     lambda extents: extents[2:] == [w + dx, h + dy], prefix=True)

    def press(self, role, name):
        """Clicks the middle of the control as AT-SPI places it."""
        x, y, w, h = self.extents(role, name)
        self.desktop.click(x + w // 2, y + h // 2)

    def answer_edit_mode(self):
        box = self.desktop.find_window("Edit Mode")
        self.desktop.activate(box)
        self.desktop.key("Return")
        wait_for("the message box to go", lambda: not self.desktop.visible("Edit Mode"))

    def client_size(self, window):
        return self.desktop.tree(window)[0][3:]

    def saved_layout(self):
        with open(self.desktop.layout_path(), "rb") as f:
            return f.read()

    def save_unzoomed(self, window):
        """Saves the layout and checks the file: the layout as it was, the window's size that at
        factor 1 (with what the factor left over, without the band of dwell)."""
        self.assertEqual(self.desktop.answer_save(window, save=True), 0,
                         self.desktop.vk_errors())
        saved = self.saved_layout()
        self.assertEqual(without_main(saved), without_main(original_layout()))
        main, given = parse_kmf(saved)["[main]"], parse_kmf(original_layout())["[main]"]
        for size in ("w", "h"):
            self.assertAlmostEqual(int(main[size]), int(given[size]), delta=2)

    def close_unsaved(self, window):
        self.assertEqual(self.desktop.answer_save(window, save=False), 0,
                         self.desktop.vk_errors())

    def test_keys_grow_with_the_window_and_the_next_start_keeps_their_size(self):
        d = self.desktop
        keyboard = self.start("--zoom")
        before = self.key_extents()
        w, h = self.client_size(keyboard)
        self.size_by_frame(keyboard, w // 2, h // 2)
        after = self.key_extents()
        self.assertAlmostEqual(after[2], before[2] * 1.5, delta=2)
        self.assertAlmostEqual(after[3], before[3] * 1.5, delta=2)

        self.save_unzoomed(keyboard)

        keyboard = self.start("--zoom")
        self.assertEqual(self.client_size(keyboard), (w + w // 2, h + h // 2))
        again = self.key_extents()
        self.assertEqual(again[2:], after[2:])
        self.close_unsaved(keyboard)

        # The same layout with empty settings and state folders.
        fresh = os.path.join(d.root, "fresh")
        for folder in ("config", "state"):
            os.makedirs(os.path.join(fresh, folder))
        d.env.update(XDG_CONFIG_HOME=os.path.join(fresh, "config"),
                     XDG_STATE_HOME=os.path.join(fresh, "state"))
        keyboard = self.start("--zoom")
        self.assertEqual(self.key_extents()[2:], before[2:])
        self.close_unsaved(keyboard)

    def test_the_band_of_dwell_grows_with_the_keys_and_never_reaches_the_layout(self):
        # Long enough that nothing is pressed by the pointer left resting meanwhile.
        options = ("--zoom", "--dwell=5000")
        keyboard = self.start(*options)
        close = self.extents("push button", "Close")
        w, h = self.client_size(keyboard)
        self.size_by_frame(keyboard, w // 2, h // 2)
        grown = self.extents("push button", "Close", lambda e: e[3] != close[3])
        self.assertAlmostEqual(grown[2], close[2] * 1.5, delta=2)
        self.assertAlmostEqual(grown[3], close[3] * 1.5, delta=2)

        self.save_unzoomed(keyboard)
        keyboard = self.start(*options)
        self.assertEqual(self.client_size(keyboard), (w + w // 2, h + h // 2))
        self.close_unsaved(keyboard)

    def test_maximised_the_keys_are_as_large_as_the_screen_allows(self):
        d = self.desktop
        keyboard = self.start("--zoom")
        before = self.key_extents()
        w, h = self.client_size(keyboard)
        d.run([HELPER, "maximize", keyboard], check=True)
        area = d.work_area()[2:]

        def maximised():
            frame = d.frame_rect(keyboard)[2:]
            return frame[0] >= area[0] and frame[1] >= area[1]
        wait_for("the window maximised", maximised)
        c_w, c_h = self.client_size(keyboard)
        self.extents("frame", "Quillomar Virtual Keyboard",
                     lambda extents: extents[2:] == [c_w, c_h], prefix=True)
        # A frame that changes on maximising does not make the keyboard undo it.
        self.assertTrue(maximised(), d.frame_rect(keyboard))
        factor = min(c_w / w, c_h / h)
        self.assertGreater(factor, 1.5, "maximised to %sx%s from %sx%s" % (c_w, c_h, w, h))
        after = self.key_extents()
        self.assertAlmostEqual(after[2], before[2] * factor, delta=2)
        self.assertAlmostEqual(after[3], before[3] * factor, delta=2)
        self.close_unsaved(keyboard)

    def test_edit_mode_moves_and_sizes_keys_in_the_layouts_pixels_at_any_factor(self):
        d = self.desktop
        keyboard = self.start("--zoom")
        before = self.key_extents()
        w, h = self.client_size(keyboard)
        self.size_by_frame(keyboard, w // 2, h // 2)
        self.press("push button", "Show Edit Controls")
        self.press("push button", "Edit")
        self.answer_edit_mode()
        self.press("push button", "A")
        self.press("push button", "Right")   # 4 pixels of the layout, as direction_jump says
        self.press("radio button", "Size")
        self.press("push button", "Down")    # 4 more, as size_change says
        # The key's place in the client area, and its size, at factor 1.5.
        left = d.client_origin(keyboard)[0]
        x, height = (before[0] - left) * 1.5 + 6, before[3] * 1.5 + 6
        moved = self.extents("push button", "A", lambda e: abs(e[3] - height) <= 2)
        self.assertAlmostEqual(moved[0] - left, x, delta=2)
        self.assertAlmostEqual(moved[2], before[2] * 1.5, delta=2)

        self.assertEqual(d.answer_save(keyboard, save=True), 0, d.vk_errors())
        saved, given = parse_kmf(self.saved_layout()), parse_kmf(original_layout())
        expected = dict(given["[a]"], x=str(int(given["[a]"]["x"]) + 4),
                        h=str(int(given["[a]"]["h"]) + 4))
        self.assertEqual(saved["[a]"], expected)
        for section in given:
            if section not in ("[a]", "[main]", "[edit controls]"):
                self.assertEqual(saved[section], given[section], section)

    def test_without_zoom_a_larger_window_only_gains_space(self):
        d = self.desktop
        keyboard = self.start()
        before = self.key_extents()
        w, h = self.client_size(keyboard)
        self.size_by_frame(keyboard, w // 2, h // 2)
        self.assertEqual(self.key_extents(), before)
        self.close_unsaved(keyboard)
        self.assertEqual(self.saved_layout(), original_layout())
        state = os.path.join(d.state, "quillomar-vk", "state")
        kept = open(state, encoding="utf-8").read() if os.path.exists(state) else ""
        self.assertNotIn("zoom.", kept, "a factor was kept")


if __name__ == "__main__":
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(Zoom)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
