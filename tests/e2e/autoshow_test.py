#!/usr/bin/env python3
"""End-to-end runs of the keyboard that shows on text focus, and of its service on the session
bus, on a private X server with openbox and a session bus of its own (with the accessibility bus
on it): a GTK window of fields (harness/gtk_fields.py) moves the focus, and what the keyboard
decided is read from the lines it writes on standard error when VK_TRACE is set ("focus MS
WHAT", MS of the monotonic clock), what it showed from the X server and through AT-SPI. One
scenario per run:

    autoshow_test.py PROGRAM HELPER RESOURCES SCENARIO

Scenarios: focus, password, switch, service, dock-openbox, dock-icewm, tray.
Times are checked as lower bounds only; an upper bound only ends a wait that failed.
"""

import re
import signal
import subprocess
import sys
import time
import unittest

from harness.desktop import Desktop, parse_kmf, wait_for
from harness.fields import Fields, Lines

PROGRAM, HELPER, RESOURCES = sys.argv[1:4]
TITLE = "Quillomar Virtual Keyboard"


class AutoShowRun(unittest.TestCase):
    window_manager = "openbox"
    screen_reader = False

    def setUp(self):
        self.desktop = Desktop(PROGRAM, HELPER, RESOURCES, window_manager=self.window_manager,
                               session_bus=True, screen_reader=self.screen_reader)
        self.desktop.__enter__()
        self.addCleanup(self.desktop.__exit__, None, None, None)
        self.read = 0

    def start(self, args=("--auto-show", "DEFAULT.KMF")):
        self.desktop.start_keyboard(env={"VK_TRACE": "1"}, args=list(args))
        self.next_decision("listening")

    def focus_lines(self):
        """Returns (ms, what) of each line the keyboard wrote of the focus so far."""
        return [(float(ms), what) for ms, what in
                re.findall(r"^focus ([\d.]+) (.*)$", self.desktop.vk_errors(), re.M)]

    def decisions(self):
        return [(ms, what) for ms, what in self.focus_lines() if what not in ("lost", "gained")]

    def next_decision(self, what, timeout=30.0):
        """Returns the time (ms) of the keyboard's next decision `what`, reading past others."""
        def look():
            for i, (ms, said) in enumerate(self.decisions()[self.read:]):
                if said == what:
                    self.read += i + 1
                    return ms
            return None
        try:
            return wait_for("the keyboard to decide " + what, look, timeout, step=0.01)
        except AssertionError:
            raise AssertionError("no '%s'; the program wrote:\n%s" % (what,
                                                                     self.desktop.vk_errors()))

    def shown(self):
        return bool(self.desktop.visible(TITLE, prefix=True))

    def keyboard(self):
        return self.desktop.find_keyboard()

    def hidden(self):
        wait_for("the keyboard to be hidden", lambda: not self.shown())

    def saved(self, window):
        """Closes the keyboard `window`, answers "Yes" to the save question and returns the
        saved layout's [main]. A keyboard that types into programs never takes the focus, so it
        is closed as its close box would, not by a key."""
        d = self.desktop
        d.run([HELPER, "close", window])
        d.activate(d.find_window("Save"))
        d.key("Return")
        wait_for("the keyboard to end", lambda: d.vk.poll() is not None)
        self.assertEqual(d.vk.returncode, 0, d.vk_errors())
        with open(d.layout_path(), "rb") as f:
            return parse_kmf(f.read())["[main]"]


class Focus(AutoShowRun):
    def watch_maps(self):
        """Starts recording each window the X server maps or unmaps on the screen (the frames
        the window manager puts round them); returns the recording's lines."""
        maps = Lines(self.desktop.spawn([HELPER, "maps"], stdout=subprocess.PIPE,
                                        text=True).stdout)
        maps.next("ready")
        return maps

    def test_shows_for_a_field_hides_after_the_button_has_it_and_a_burst_makes_no_flicker(self):
        self.start()
        fields = Fields(self.desktop)
        # The button has the focus: the keyboard stays away.
        time.sleep(1)
        self.assertFalse(self.shown())
        self.assertEqual([w for _, w in self.decisions()[self.read:]], [])

        focused = fields.focus("entry")
        shown_at = self.next_decision("show field")
        self.assertGreaterEqual(shown_at, focused)
        self.keyboard()

        # Half a second from when the keyboard heard of the change: its times are whole
        # milliseconds, so the line it wrote on hearing may be up to one later.
        heard_before = len(self.focus_lines())
        fields.focus("button")
        hidden_at = self.next_decision("hide")
        heard = [ms for ms, what in self.focus_lines()[heard_before:] if what in ("lost",
                                                                                  "gained")]
        self.assertGreater(hidden_at - heard[0], 499)
        self.hidden()

        # Through a field and back, quicker than the keyboard settles, while hidden and while
        # shown: the server maps and unmaps no window meanwhile.
        maps = self.watch_maps()
        fields.focus("entry", "button", "entry", "button")
        time.sleep(1.2)
        self.assertEqual(maps.drain(), [])
        self.assertFalse(self.shown())

        fields.focus("entry")
        self.next_decision("show field")
        self.keyboard()
        maps.drain()
        fields.focus("button", "entry", "button", "entry")
        time.sleep(1.2)
        self.assertEqual(maps.drain(), [])
        self.assertTrue(self.shown())
        self.assertEqual([w for _, w in self.decisions()[self.read:]], [])


    def test_moves_off_a_covered_field_and_saves_the_layouts_own_place(self):
        d = self.desktop
        with open(RESOURCES + "/DEFAULT.KMF", "rb") as f:
            original = f.read()
        self.start()
        fields = Fields(d)
        # The window of fields under the keyboard's place, the entry where the keys are.
        main = parse_kmf(original)["[main]"]
        fields.process.stdin.write("place %d %d\n" % (int(main["x"]) + 60, int(main["y"]) + 60))
        fields.process.stdin.flush()
        field = fields.moved("entry")
        fields.focus("entry")
        self.next_decision("show field")
        window = wait_for("the keyboard shown", lambda: d.visible(TITLE, prefix=True))[0]
        x, y, w, h = field
        frame = wait_for("the keyboard off the field",
                         lambda: self.clear_of(d.frame_rect(window), field))
        self.assertEqual(frame[1], y + h, "just below the field")
        # Saved, the layout keeps its own place.
        saved = self.saved(window)
        self.assertEqual((saved["x"], saved["y"]), (main["x"], main["y"]))

    @staticmethod
    def clear_of(frame, field):
        if not frame:
            return None
        x, y, w, h = frame
        fx, fy, fw, fh = field
        covers = x < fx + fw and fx < x + w and y < fy + fh and fy < y + h
        return None if covers else frame


class Password(AutoShowRun):
    screen_reader = True

    def composed(self):
        """Returns the text area's text and whether "Copy Text" can be pressed, as a screen
        reader finds them."""
        tree = self.desktop.accessible_tree()
        text = [o["text"] for o in tree if o["name"] == "Composed text"]
        copy = [o for o in tree if o["name"] in ("Copy Text", "Copied")]
        return (text[0] if text else None), bool(copy) and "enabled" in copy[0]["states"]

    def test_a_password_shows_as_dots_cannot_be_copied_and_is_gone_after(self):
        d = self.desktop
        self.start()
        fields = Fields(d)
        fields.focus("password")
        self.next_decision("show field")
        window = self.keyboard()
        with open(d.layout_path(), "rb") as f:
            layout = parse_kmf(f.read())
        d.click_key(window, layout, "[a]")
        d.click_key(window, layout, "[b]")
        fields.out.next(r"text password ab")
        wait_for("dots", lambda: self.composed() == ("\u2022\u2022", False))

        fields.focus("entry")
        wait_for("the text gone", lambda: self.composed() == ("", True))
        d.click_key(window, layout, "[c]")
        fields.out.next(r"text entry c")
        wait_for("the text shown", lambda: self.composed() == ("c", True))


    def suggestions(self, layout_top):
        """Returns the names of the suggestions shown above the layout."""
        return [o["name"] for o in self.desktop.accessible_tree()
                if o["role"] == "push button" and "showing" in o["states"] and
                o["extents"][1] + o["extents"][3] <= layout_top]

    def test_words_typed_into_a_password_are_not_suggested_from_nor_learnt(self):
        d = self.desktop
        self.start(["--auto-show", "--predict", "DEFAULT.KMF"])
        fields = Fields(d)
        with open(d.layout_path(), "rb") as f:
            layout = parse_kmf(f.read())
        for field, word in (("password", "quiz"), ("entry", "zed")):
            fields.focus(field)
            self.next_decision("show field")
            window = wait_for("the keyboard", lambda: d.visible(TITLE, prefix=True))[0]
            # The keys lie a row lower than the layout places them, below the suggestions.
            x, y = d.client_origin(window)

            def press(key):
                k = layout["[%s]" % key]
                d.click(x + int(k["x"]) + int(k["w"]) // 2,
                        y + 40 + int(k["y"]) + int(k["h"]) // 2)
            for key in [*word, "space"]:
                press(key)
            fields.out.next(r"text %s %s " % (field, word))
            if field == "password":
                press("q")
                fields.out.next(r"text password quiz q")
                self.assertEqual(self.suggestions(y + 40), [], "nothing suggested from it")
        d.vk.send_signal(signal.SIGTERM)
        self.assertEqual(d.vk.wait(timeout=30), 0, d.vk_errors())
        with open(d.layout_path("words"), "rb") as f:
            learnt = f.read()
        self.assertIn(b"zed", learnt)
        self.assertNotIn(b"quiz", learnt)


class Switch(AutoShowRun):
    def test_the_switch_shows_the_hidden_keyboard_and_chooses_nothing(self):
        d = self.desktop
        self.start(["--auto-show", "--scan=1000", "DEFAULT.KMF"])
        time.sleep(0.5)
        self.assertFalse(self.shown())
        d.key("F12")
        window = self.keyboard()
        time.sleep(1.5)
        self.assertNotIn("scan-press", d.vk_errors())
        # Shown, the switch chooses again: a row, then the key highlighted in it.
        d.key("F12")
        time.sleep(0.4)
        d.key("F12")
        wait_for("a key pressed by the switch", lambda: "scan-press" in d.vk_errors())
        self.assertEqual(d.visible(TITLE, prefix=True), [window])


class Service(AutoShowRun):
    def client(self, *args):
        """Runs the program as a client of the keyboard that runs; returns the finished run."""
        return self.desktop.run([PROGRAM, *args], cwd=self.desktop.layouts)

    def visible_property(self):
        result = self.desktop.run(["gdbus", "call", "--session", "-d", "org.quillomar.Keyboard",
                                   "-o", "/org/quillomar/Keyboard", "-m",
                                   "org.freedesktop.DBus.Properties.Get",
                                   "org.quillomar.Keyboard", "Visible"])
        self.assertEqual(result.returncode, 0, result.stderr)
        return {"(<true>,)": True, "(<false>,)": False}[result.stdout.strip()]

    def test_show_hide_toggle_and_the_visible_property(self):
        d = self.desktop
        self.start()
        monitor = d.spawn(["gdbus", "monitor", "--session", "-d", "org.quillomar.Keyboard"],
                          stdout=subprocess.PIPE, text=True)
        changes = Lines(monitor.stdout)
        time.sleep(0.5)
        self.assertFalse(self.shown())
        self.assertFalse(self.visible_property())
        for args, visible in ((["--show"], True), (["--hide"], False), (["--toggle"], True),
                              (["--toggle"], False), (["--toggle", "DEFAULT.KMF"], True)):
            with self.subTest(args=args):
                run = self.client(*args)
                self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))
                if visible:
                    self.keyboard()
                else:
                    self.hidden()
                self.assertEqual(self.visible_property(), visible)
                changes.next(r".*PropertiesChanged \('org\.quillomar\.Keyboard', "
                             r"\{'Visible': <%s>\}, @as \[\]\)" % str(visible).lower())

        # A second keyboard runs as before, without the name: the first still answers.
        second = d.spawn([PROGRAM, "DEFAULT.KMF"], cwd=d.layouts)
        wait_for("the second keyboard", lambda: len(d.visible(TITLE, prefix=True)) == 2)
        self.assertEqual(self.client("--hide").returncode, 0)
        wait_for("the first keyboard hidden", lambda: len(d.visible(TITLE, prefix=True)) == 1)
        second.send_signal(signal.SIGTERM)
        self.assertEqual(second.wait(timeout=30), 0)
        d.vk.send_signal(signal.SIGTERM)
        self.assertEqual(d.vk.wait(timeout=30), 0, d.vk_errors())

        run = self.client("--hide")
        self.assertEqual((run.returncode, run.stdout, run.stderr),
                         (0, "", "quillomar-vk: no keyboard runs, so none is hidden\n"))
        # With none running, --show starts one, shown.
        started = d.spawn([PROGRAM, "--show", "DEFAULT.KMF"], cwd=d.layouts)
        d.vk = started
        self.keyboard()
        self.assertTrue(self.visible_property())
        started.send_signal(signal.SIGTERM)
        self.assertEqual(started.wait(timeout=30), 0)


class Docked(AutoShowRun):
    def strut(self, window):
        found = re.findall(r"\d+", self.desktop.run(["xprop", "-id", window,
                                                    "_NET_WM_STRUT_PARTIAL"]).stdout
                           .partition("=")[2])
        return list(map(int, found)) or None

    def test_spans_the_bottom_reserves_its_strip_and_saves_the_layouts_own_place(self):
        d = self.desktop
        with open(RESOURCES + "/DEFAULT.KMF", "rb") as f:
            main = parse_kmf(f.read())["[main]"]
        d.start_keyboard(args=["--dock=bottom", "DEFAULT.KMF"])
        window = wait_for("the keyboard", lambda: d.visible(TITLE, prefix=True))[0]
        width, height = map(int, d.screen.split("x"))
        frame = wait_for("the keyboard docked", lambda: (lambda f: f if f and f[0] == 0 and
                                                         f[2] == width and f[1] + f[3] == height
                                                         else None)(d.frame_rect(window)))
        strip = frame[3]
        # Drawn at the factor that spans the screen: taller than the layout's own height.
        self.assertGreater(strip, int(main["h"]))
        self.assertEqual(self.strut(window), [0, 0, 0, strip, 0, 0, 0, 0, 0, 0, 0, width - 1])
        # A maximised window ends above the strip.
        other = d.spawn([HELPER, "window", "100", "100", "300", "200"], stdout=subprocess.PIPE,
                        text=True)
        other_id = other.stdout.readline().strip()
        d.run([HELPER, "maximize", other_id], check=True)
        # Its client area, that is: icewm puts a maximised window's frame partly off the screen.
        def maximised():
            tree = d.tree(other_id)
            return tree and tree[0][4] > 200 and tree[0][2] + tree[0][4]
        wait_for("the other window maximised above the strip",
                 lambda: maximised() == height - strip)
        # Hidden, the strip is free again; shown, reserved again.
        self.assertEqual(d.run([PROGRAM, "--hide"]).returncode, 0)
        self.hidden()
        wait_for("the strut dropped", lambda: self.strut(window) is None)
        self.assertEqual(d.run([PROGRAM, "--show"]).returncode, 0)
        wait_for("the strut back", lambda: self.strut(window) is not None)
        # Saved, the layout keeps its own place and size.
        saved = self.saved(window)
        self.assertEqual([saved[k] for k in "xywh"], [main[k] for k in "xywh"])


class DockedUnderIcewm(Docked):
    window_manager = "icewm"


class Tray(AutoShowRun):
    """Under icewm, whose task bar holds an X11 tray."""

    window_manager = "icewm"

    def icon_centre(self):
        """Returns the middle of the keyboard's icon in the tray, once it is there."""
        tree = self.desktop.run(["xwininfo", "-root", "-tree"]).stdout
        found = re.search(r'"quillomar-vk": \("vk" "quillomar-vk"\)\s+(\d+)x(\d+)\S*\s+'
                          r"\+(-?\d+)\+(-?\d+)", tree)
        if not found:
            return None
        w, h, x, y = map(int, found.groups())
        return (x + w // 2, y + h // 2) if w < 100 else None

    def test_the_icon_shows_and_hides_the_keyboard_and_its_menu_quits(self):
        d = self.desktop
        d.start_keyboard(args=["--tray", "DEFAULT.KMF"])
        d.find_keyboard()
        x, y = wait_for("the icon in the tray", self.icon_centre)
        d.click(x, y)
        self.hidden()
        # A second click as soon would be a double click, which the tray tells apart.
        time.sleep(0.5)
        d.click(x, y)
        d.find_keyboard()
        # The menu's last entry, "Quit", closes the keyboard as its close box does.
        d.xdotool("mousemove", x, y, "click", "3")
        wait_for("the menu", lambda: d.run(["xdotool", "search", "--onlyvisible", "--class",
                                            "quillomar-vk"]).stdout.count("\n") >= 3)
        d.key("Up")
        d.key("Return")
        d.find_window("Save")
        d.key("Escape")
        wait_for("the keyboard to end", lambda: d.vk.poll() is not None)
        self.assertEqual(d.vk.returncode, 0, d.vk_errors())


if __name__ == "__main__":
    scenario = {"focus": Focus, "password": Password, "switch": Switch, "service": Service,
                "dock-openbox": Docked, "dock-icewm": DockedUnderIcewm, "tray": Tray}[sys.argv[4]]
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(scenario)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
