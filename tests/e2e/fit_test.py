#!/usr/bin/env python3
"""End-to-end runs of the real keyboard program on one kind of desktop each: a window manager or
none, a screen size and Qt's scale factor. Every window must stand whole on the screen with its
controls inside its client area, an unedited layout must save unchanged, a size given through the
window manager must be saved, and without a window manager Alt+F4 must do what the close box does.

    fit_test.py PROGRAM HELPER RESOURCES WINDOW_MANAGER SCREEN SCALE

WINDOW_MANAGER: none, openbox or icewm; SCREEN: e.g. 800x600; SCALE: 1 or 2. The program runs with
QT_USE_NATIVE_WINDOWS=1, so that each of its controls is an X window whose place can be read.
"""

import os
import sys
import unittest

from harness.desktop import Desktop, parse_kmf, wait_for

PROGRAM, HELPER, RESOURCES, WINDOW_MANAGER, SCREEN, SCALE = sys.argv[1:7]
WIDTH, HEIGHT = map(int, SCREEN.split("x"))
SCALE = int(SCALE)


def original_layout():
    with open(os.path.join(RESOURCES, "DEFAULT.KMF"), "rb") as f:
        return f.read()


def middle(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


class Desktops(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop(PROGRAM, HELPER, RESOURCES, screen=SCREEN,
                               window_manager=WINDOW_MANAGER != "none" and WINDOW_MANAGER)
        self.enterContext(self.desktop)
        self.main = parse_kmf(original_layout())["[main]"]

    # ---- The program and its windows -------------------------------------------------------

    def start(self):
        self.desktop.start_keyboard(env={"QT_SCALE_FACTOR": str(SCALE),
                                         "QT_USE_NATIVE_WINDOWS": "1"})
        return self.desktop.find_window("Select Keyboard to Open..")

    def controls(self, window):
        """Returns the window's controls on screen, (x, y, width, height) each, top to bottom
        and left to right."""
        return sorted((t[1:] for t in self.desktop.tree(window) if t[0] == 1),
                      key=lambda r: (r[1], r[0]))

    def choice_controls(self, chooser):
        """Returns the file choice's three controls once it has made them all."""
        return wait_for("the file choice's controls",
                        lambda: len(found := self.controls(chooser)) == 3 and found)

    def click(self, rect):
        self.desktop.click(*middle(rect))

    def open_layout(self, chooser):
        """Opens the first layout of the file choice; returns the keyboard window once it shows
        a control for each key of the layout: it makes them one by one after its window is on
        screen, and a count of its controls taken before that is too low. The file choice
        makes its own the same way."""
        listed, opening, _ = self.choice_controls(chooser)
        x, y, w, _ = listed
        self.desktop.click(x + w // 3, y + 8 * SCALE)   # the first entry
        self.click(opening)
        keyboard = self.desktop.find_keyboard()
        keys = len(parse_kmf(original_layout())) - len(("[main]", "[edit controls]"))
        wait_for("the keyboard's %d keys" % keys, lambda: len(self.controls(keyboard)) >= keys)
        return keyboard

    def new_layout(self, chooser):
        """Presses "New" in the file choice; returns the "Save File" window."""
        self.click(self.choice_controls(chooser)[-1])
        return self.desktop.find_window("Save File")

    def layout_pixel(self, keyboard):
        """Returns the screen pixels one pixel of the layout takes in the keyboard window, which
        is drawn scaled where its screen is too small for it."""
        width = self.desktop.tree(keyboard)[0][3]
        left, right, _, _ = self.desktop.frame_extents(keyboard)
        return width / (int(self.main["w"]) - (left + right) / SCALE)

    def click_key(self, keyboard, section):
        x, y = self.desktop.client_origin(keyboard)
        key = parse_kmf(original_layout())[section]
        pixel = self.layout_pixel(keyboard)
        self.desktop.click(round(x + (int(key["x"]) + int(key["w"]) / 2) * pixel),
                           round(y + (int(key["y"]) + int(key["h"]) / 2) * pixel))

    def close(self, window, how):
        if how == "alt+F4":
            self.desktop.xdotool("windowfocus", "--sync", window)
            self.desktop.key("alt+F4")
        else:
            self.desktop.close_box(window)

    def ended(self):
        wait_for("the keyboard to end", lambda: self.desktop.vk.poll() is not None)
        return self.desktop.vk.returncode

    def assert_whole(self, what, window):
        """The window's frame lies on the screen, every control inside its client area."""
        tree = self.desktop.tree(window)
        _, x, y, w, h = tree[0]
        left, right, top, bottom = self.desktop.frame_extents(window)
        frame = (x - left, y - top, x + w + right, y + h + bottom)
        self.assertTrue(frame[0] >= 0 and frame[1] >= 0 and frame[2] <= WIDTH
                        and frame[3] <= HEIGHT, "%s: frame %s is off the screen" % (what, frame))
        self.assertGreater(len(tree), 1, what + " shows no control")
        for _, cx, cy, cw, ch in tree[1:]:
            self.assertTrue(cx >= x and cy >= y and cx + cw <= x + w and cy + ch <= y + h,
                            "%s: a control at %s lies outside the client area %s" % (
                                what, (cx, cy, cw, ch), (x, y, w, h)))

    # ---- The tests ----------------------------------------------------------------------------

    def test_every_window_stands_whole_and_an_unedited_layout_saves_unchanged(self):
        d = self.desktop
        chooser = self.start()
        self.assert_whole("the file choice", chooser)
        save_file = self.new_layout(chooser)
        self.assert_whole("Save File", save_file)
        _, name, save = self.controls(save_file)
        self.click(name)
        d.key("ctrl+a")
        d.xdotool("type", "NEW.KMF")
        self.click(save)
        self.assertEqual(d.answer_save(d.find_window("Quillomar Virtual Keyboard", prefix=True),
                                       save=False), 0, d.vk_errors())

        keyboard = self.open_layout(self.start())
        self.assert_whole("the keyboard", keyboard)
        hidden = len(d.tree(keyboard))
        self.click_key(keyboard, "[hide]")
        wait_for("the edit controls", lambda: len(d.tree(keyboard)) > hidden)
        self.assert_whole("the keyboard with its edit controls", keyboard)
        self.click_key(keyboard, "[hide]")
        wait_for("the edit controls to go", lambda: len(d.tree(keyboard)) == hidden)
        self.assertEqual(d.answer_save(keyboard, save=True, while_asked=lambda: self.assert_whole(
            "the save question", d.find_window("Save"))), 0, d.vk_errors())
        with open(d.layout_path(), "rb") as f:
            self.assertEqual(f.read(), original_layout())

    @unittest.skipIf(WINDOW_MANAGER == "none", "no window manager sizes windows")
    def test_a_size_given_through_the_window_manager_is_saved(self):
        d = self.desktop
        keyboard = self.open_layout(self.start())
        pixel = self.layout_pixel(keyboard)
        drag = (-60, -40)
        d.size_by_frame(keyboard, *drag)
        self.assertEqual(d.answer_save(keyboard, save=True), 0, d.vk_errors())
        with open(d.layout_path(), "rb") as f:
            saved = parse_kmf(f.read())["[main]"]
        slack = 0 if pixel == 1 else 2   # a scaled window's size is read back rounded
        self.assertAlmostEqual(int(saved["w"]), int(self.main["w"]) + drag[0] / pixel,
                               delta=slack + 0.5)
        self.assertAlmostEqual(int(saved["h"]), int(self.main["h"]) + drag[1] / pixel,
                               delta=slack + 0.5)

    @unittest.skipIf(WINDOW_MANAGER != "none", "a window manager keeps Alt+F4 to itself")
    def test_alt_f4_does_what_each_windows_close_box_does(self):
        d = self.desktop
        # Closing the file choice or "Save File" opens the layout chosen by default, closing
        # the keyboard asks whether to save, and closing the question saves nothing.
        cases = [("the file choice", lambda chooser: chooser),
                 ("Save File", self.new_layout),
                 ("the keyboard", self.open_layout)]
        for name, reach, in cases:
            for how in ("close box", "alt+F4"):
                with self.subTest(name, how=how):
                    try:
                        window = reach(self.start())
                        if name != "the keyboard":
                            self.close(window, how)
                            window = d.find_keyboard()
                        self.close(window, how)
                        self.close(d.find_window("Save"), how)
                        self.assertEqual(self.ended(), 0, d.vk_errors())
                        with open(d.layout_path(), "rb") as f:
                            self.assertEqual(f.read(), original_layout())
                    finally:
                        if d.vk.poll() is None:
                            d.vk.kill()
                            d.vk.wait()


if __name__ == "__main__":
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(Desktops)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
