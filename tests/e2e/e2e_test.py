#!/usr/bin/env python3
"""End-to-end runs of the real keyboard program on a private X server, clicked with xdotool and
read back with xclip as another program would. One scenario per run:

    e2e_test.py PROGRAM HELPER RESOURCES SCENARIO

Scenarios: typing, window-manager, clipboard-manager, sound, no-display, plain-server,
display-gone, screen-reader, accessible-places, layout-argument, own-files, messages, two-keyboards, huge-window, type-into-focus,
type-into-focus-window-manager, type-into-focus-server-changes, type-through-portal.
"""

import json
import os
import queue
import re
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import harness
from harness.desktop import SYSTEM_PYTHON, Desktop, parse_kmf, wait_for

PROGRAM, HELPER, RESOURCES = sys.argv[1:4]


def original_layout():
    with open(os.path.join(RESOURCES, "DEFAULT.KMF"), "rb") as f:
        return f.read()


def with_main_place(data, x, y):
    """Returns the key map file `data` with the "[main]" place changed to x, y."""
    head, main, rest = data.partition(b"[main]")
    for name, value in ((b"x=", x), (b"y=", y)):
        start = rest.index(b"\r\n" + name) + 2
        end = rest.index(b"\r\n", start)
        rest = rest[:start] + name + str(value).encode() + rest[end:]
    return head + main + rest


class KeyboardRun(unittest.TestCase):
    desktop_options = {}

    def setUp(self):
        self.desktop = Desktop(PROGRAM, HELPER, RESOURCES, **self.desktop_options)
        self.enterContext(self.desktop)
        self.layout = parse_kmf(original_layout())

    def open_keyboard(self):
        """Starts the program and opens the layouts folder's first layout; returns the keyboard
        window once its frame stands where that layout stores it."""
        self.desktop.start_keyboard()
        return self.desktop.open_first_layout()

    def type_keys(self, window, *sections):
        for section in sections:
            self.desktop.click_key(window, self.layout, section)

    def copy_and_read(self, window, expected):
        self.type_keys(window, "[copy]")
        return wait_for("the clipboard to hold %r" % expected,
                        lambda: self.desktop.clipboard() == expected)

    def assert_idle(self, what):
        """The program, waiting for the user, uses (next to) no processor time."""
        self.assertLess(self.desktop.vk_processor_seconds_over(1.0), 0.1,
                        "processor use while idle " + what)

    def close_unsaved(self, window, errors=""):
        """Closes the keyboard without saving; the program must end well, having said `errors`
        on stderr."""
        d = self.desktop
        # A window manager's close keys would go to the program that has the focus: the close
        # request is sent straight to the keyboard. The save question takes the focus, as
        # message boxes do.
        subprocess.run([HELPER, "close", window], env=d.env, check=True)
        question = d.find_window("Save")
        if d.want["window_manager"]:
            d.activate(question)
        d.key("Escape")
        wait_for("the keyboard to end", lambda: d.vk.poll() is not None)
        self.assertEqual(d.vk.returncode, 0)
        self.assertEqual(d.vk_errors(), errors)

    def saved_layout(self):
        with open(self.desktop.layout_path(), "rb") as f:
            return f.read()


class Typing(KeyboardRun):
    """No window manager, no sound server, nothing on stderr."""

    def test_typed_text_reaches_the_clipboard_and_the_layout_saves_unchanged(self):
        d = self.desktop
        window = self.open_keyboard()
        for name in ("DEFAULT.KMF", "KEYHIT.WAV"):
            self.assertTrue(os.path.isfile(d.layout_path(name)), name + " was not seeded")

        self.type_keys(window, "[lshift]", "[3]", "[lshift]", "[ocb]", "[a]", "[lshift]",
                       "[7]", "[space]", "[enter]", "[b]")
        self.copy_and_read(window, "£¬a& \nb".encode())

        # Copying again replaces the text; another program's paste sees only the new one.
        self.type_keys(window, "[clear]", "[q]")
        self.copy_and_read(window, b"q")

        # The clicked key keeps the focus: Space and Enter press it, Tab and Shift+Tab go to
        # the next key on screen and back ("[s]" stands right of "[a]"), Esc types nothing.
        self.type_keys(window, "[clear]", "[a]")
        for key in ("space", "Return", "Tab", "space", "shift+Tab", "space", "Escape"):
            d.key(key)
        self.copy_and_read(window, b"aaasa")
        self.assert_idle("with the keyboard open")

        self.assertEqual(d.answer_save(window, save=True,
                                       while_asked=lambda: self.assert_idle("while asking")),
                         0, d.vk_errors())
        self.assertEqual(self.saved_layout(), original_layout())
        self.assertEqual(d.vk_errors(), "")
        # Nobody keeps the clipboard once the keyboard is gone: see ClipboardManager.
        self.assertIsNone(d.clipboard())


class WindowManager(KeyboardRun):
    desktop_options = dict(window_manager=True)

    def open_and_save(self, drag=None):
        d = self.desktop
        window = self.open_keyboard()
        if drag:
            x, y = d.client_origin(window)
            d.xdotool("mousemove", "--sync", x + 200, y - 8)   # the title bar
            d.xdotool("mousedown", "1")
            for step in range(1, 11):
                d.xdotool("mousemove", "--sync", x + 200 + drag[0] * step // 10,
                          y - 8 + drag[1] * step // 10)
            d.xdotool("mouseup", "1")
            wait_for("the window to move", lambda: d.client_origin(window) == (x + drag[0],
                                                                              y + drag[1]))
        self.assertEqual(d.answer_save(window, save=True), 0)
        return self.saved_layout()

    def test_unmoved_window_saves_its_place_unchanged_over_three_runs(self):
        for run in range(3):
            with self.subTest(run=run):
                self.assertEqual(self.open_and_save(), original_layout())

    def test_window_dragged_by_the_window_manager_is_saved_where_it_was_left(self):
        main = self.layout["[main]"]
        moved = with_main_place(original_layout(), int(main["x"]) + 120, int(main["y"]) + 60)
        self.assertEqual(self.open_and_save(drag=(120, 60)), moved)
        self.assertEqual(self.open_and_save(), moved)
        self.assertEqual(self.open_and_save(), moved)


class ClipboardManager(KeyboardRun):
    desktop_options = dict(clipboard_manager=True)

    def test_text_stays_pasteable_after_the_keyboard_ended(self):
        d = self.desktop
        window = self.open_keyboard()
        self.type_keys(window, "[lshift]", "[3]", "[z]")
        self.copy_and_read(window, "£z".encode())
        self.assertEqual(d.answer_save(window, save=False), 0)
        self.assertEqual(self.saved_layout(), original_layout())
        self.assertEqual(d.clipboard(), "£z".encode())

    def test_asked_to_end_while_the_save_question_waits_it_ends_unsaved(self):
        d = self.desktop
        window = self.open_keyboard()
        self.type_keys(window, "[x]")
        self.copy_and_read(window, b"x")
        d.close_box(window)
        d.find_window("Save")
        d.vk.send_signal(signal.SIGTERM)
        wait_for("the keyboard to end", lambda: d.vk.poll() is not None)
        self.assertEqual(d.vk.returncode, 0, d.vk_errors())
        self.assertEqual(self.saved_layout(), original_layout())
        self.assertEqual(d.clipboard(), b"x")


def loud_stretches(samples, rate, threshold=500, gap_ms=10):
    """Returns (start ms, length ms, peak) of each stretch of sound louder than `threshold`."""
    gap = rate * gap_ms // 1000
    stretches = []
    start = last = None
    for i, value in enumerate(samples):
        if abs(value) <= threshold:
            continue
        if start is not None and i - last > gap:
            stretches.append((start, last))
            start = None
        if start is None:
            start = i
        last = i
    if start is not None:
        stretches.append((start, last))
    return [(a * 1000 / rate, (b - a + 1) * 1000 / rate, max(abs(v) for v in samples[a:b + 1]))
            for a, b in stretches]


def heard_clicks(recording, rate=44100, quiet_after_ms=50):
    """Returns the loud stretches of the recording made so far, without one still sounding
    (or too close to the recording's end to tell)."""
    with open(recording, "rb") as f:
        raw = f.read()
    samples = struct.unpack("<%dh" % (len(raw) // 2), raw[:len(raw) // 2 * 2])
    recorded_ms = len(samples) * 1000 / rate
    return [c for c in loud_stretches(samples, rate) if c[0] + c[1] + quiet_after_ms < recorded_ms]


class Sound(KeyboardRun):
    desktop_options = dict(sound_server=True)

    def test_each_key_click_is_heard_at_the_sound_server(self):
        d = self.desktop
        window = self.open_keyboard()
        recording = os.path.join(d.root, "sink.raw")
        with open(recording, "wb") as out:
            parec = d.spawn(["parec", "-d", "vk_null.monitor", "--raw", "--rate=44100",
                             "--channels=1", "--format=s16le", "--latency-msec=10"], stdout=out)
            wait_for("the recording to start", lambda: os.path.getsize(recording) > 4410)
            # Each click is waited for before the next, so two can never run into one.
            for count in range(1, 4):
                self.type_keys(window, "[a]")
                wait_for("click %d to be heard" % count,
                         lambda: len(heard_clicks(recording)) >= count, step=0.05)
            parec.send_signal(signal.SIGINT)
            parec.wait(timeout=10)
        clicks = heard_clicks(recording)
        self.assertEqual(len(clicks), 3, clicks)
        for start, length, peak in clicks:
            self.assertGreater(peak, 4000, clicks)
            self.assertTrue(15 <= length <= 45, "a click lasted %.1f ms" % length)
        self.assertEqual(d.answer_save(window, save=False), 0)
        self.assertEqual(d.vk_errors(), "")


PORTAL = harness.script("portal_standin.py")


class AccessibleRun(KeyboardRun):
    """A run read as a screen reader reads it, through AT-SPI, on a session bus of the desktop's
    own."""
    desktop_options = dict(screen_reader=True)
    # Qt 6.8 says so on standard error when a reader asks for an object just gone (a box closed
    # while the test reads the tree): the reader's race, not the program's error.
    gone = "qt.accessibility.atspi: Could not find accessible on path: "

    def program_errors(self):
        """What the program wrote to standard error, less Qt's word of objects asked for gone."""
        return "".join(line for line in self.desktop.vk_errors().splitlines(keepends=True)
                       if not line.startswith(self.gone))

    def accessible_tree(self):
        return self.desktop.accessible_tree()

    def tree_with(self, what, check):
        """Returns the program's accessible tree once check(tree) holds."""
        found = []

        def holds():
            found[:] = self.accessible_tree()
            return check(found)
        wait_for(what, holds, step=0.5)
        return found

    @staticmethod
    def windows(tree):
        return {(o["role"], o["name"]) for o in tree if o["depth"] == 1}

    def find(self, tree, role, name):
        found = [o for o in tree if o["role"] == role and o["name"] == name]
        self.assertEqual(len(found), 1, "%s %r in %s" % (role, name, tree))
        return found[0]


class ScreenReader(AccessibleRun):
    """What a screen reader finds."""

    def test_latched_keys_are_held_the_shift_keys_named_apart_and_the_boxes_picture_named(self):
        d = self.desktop
        changes = d.listen_for_state_changes()
        d.start_keyboard(args=["DEFAULT.KMF"])
        window = d.find_keyboard()

        # A bridge may tell a push button that can be held as a toggle button.
        def keys(tree):
            return {o["name"]: o for o in tree if o["role"] in ("push button", "toggle button")}

        def held(tree):
            return {name for name, o in keys(tree).items()
                    if {"checked", "pressed"} <= set(o["states"])}

        tree = self.tree_with("the keyboard in the accessible tree",
                              lambda t: "Left Shift" in keys(t))
        self.assertIn("Right Shift", keys(tree))
        self.assertNotIn("Shift", keys(tree))
        self.assertEqual(self.find(tree, "text", "Composed text")["text"],
                         "Click on 'Copy Text' to send text to clipboard.")
        self.assertEqual(held(tree), set())
        # clicked, the keys held then, the changes told (name, value); the Caps Lock caption
        # shows an "x" while either latch is on, and pads itself with blanks after
        steps = [("[lshift]", {"Left Shift", "Right Shift"},
                  {("Left Shift", 1), ("Right Shift", 1)}),
                 ("[rshift]", set(), {("Left Shift", 0), ("Right Shift", 0)}),
                 ("[capsl]", {"Caps Lock x"}, {("Caps Lock x", 1)}),
                 ("[capsl]", set(), {("Caps Lock", 0)})]
        for step, (section, holds, changed) in enumerate(steps):
            with self.subTest(step=step, click=section):
                self.type_keys(window, section)
                tree = self.tree_with("%s held" % sorted(holds), lambda t: held(t) == holds)
                changes.told(d.vk.pid, "checked", changed)
        self.assertIn("Caps Lock", keys(tree), "a caption's blanks are no part of its name")

        # A box without a picture holds no empty label in its place.
        self.type_keys(window, "[about]")
        tree = self.tree_with("the About box in the accessible tree",
                              lambda t: ("alert", "About...") in self.windows(t))
        self.assertNotIn("image", {o["role"] for o in tree})
        self.assertNotIn(("label", ""), {(o["role"], o["name"]) for o in tree})
        d.key("Return")
        self.tree_with("the About box gone", lambda t: ("alert", "About...") not in self.windows(t))

        d.close_box(window)
        tree = self.tree_with("the save question in the accessible tree",
                              lambda t: ("alert", "Save") in self.windows(t))
        self.find(tree, "image", "Question")
        self.find(tree, "label", "Save new button configuration?")
        self.assertNotIn(("label", ""), {(o["role"], o["name"]) for o in tree})
        d.key("Escape")
        wait_for("the keyboard to end", lambda: d.vk.poll() is not None)
        self.assertEqual(self.program_errors(), "")

    def test_controls_are_named_with_their_roles_and_the_text_is_read_as_typed(self):
        d = self.desktop
        d.start_keyboard()
        tree = self.tree_with("the file choice in the accessible tree", lambda t: any(
            (role, "Select Keyboard to Open..") in self.windows(t) for role in ("dialog", "frame")))
        self.assertIn(("list", "Key map files"), {(o["role"], o["name"]) for o in tree})

        window = d.open_first_layout()
        title = "Quillomar Virtual Keyboard - Tarnwick Edition"
        tree = self.tree_with("the keyboard in the accessible tree",
                              lambda t: ("frame", title) in self.windows(t))
        buttons = [o["name"] for o in tree if o["role"] == "push button"]
        self.assertGreater(len(buttons), 60)
        self.assertNotIn("", buttons, "an unnamed button")
        for arrow in ("Right", "Down", "Left", "Up"):
            self.assertIn(arrow, buttons)
        radios = sorted(o["name"] for o in tree if o["role"] == "radio button")
        self.assertEqual(radios, ["Position", "Size"])
        self.assertNotIn("filler", {role for role, name in self.windows(tree)})

        self.type_keys(window, "[a]", "[b]", "[lshift]", "[3]")
        self.tree_with("the typed text in the accessible tree", lambda t: any(
            o["role"] == "text" and o.get("text") == "ab£" for o in t))
        self.assertEqual(d.answer_save(window, save=False), 0, self.program_errors())


class AccessiblePlaces(AccessibleRun):
    """Where a screen reader is told each control is is where it is drawn: a tool that clicks
    there hits it."""
    scale = 1

    def client_rect(self, window):
        info = self.desktop.run(["xwininfo", "-id", window]).stdout
        size = dict(re.findall(r"(Width|Height):\s+(\d+)", info))
        return [*self.desktop.client_origin(window), int(size["Width"]), int(size["Height"])]

    def assert_drawn_at(self, found, drawn):
        """`found`'s extents are `drawn` (x, y, width, height) to within 2 pixels."""
        self.assertTrue(all(abs(a - b) <= 2 for a, b in zip(found["extents"], drawn)),
                        "%r is said to be at %s, drawn at %s" % (
                            found["name"], found["extents"], drawn))

    def click_on(self, found):
        x, y, width, height = found["extents"]
        self.desktop.click(x + width // 2, y + height // 2)

    def test_clicks_where_the_controls_are_said_to_be_hit_them(self):
        d = self.desktop
        d.start_keyboard(env={"QT_SCALE_FACTOR": str(self.scale)})
        title = "Select Keyboard to Open.."
        tree = self.tree_with("the file choice's entry in the accessible tree", lambda t: any(
            (o["role"], o["name"]) == ("list item", "DEFAULT.KMF") for o in t))
        self.assert_drawn_at(self.find(tree, "dialog", title),
                             self.client_rect(d.find_window(title)))
        self.click_on(self.find(tree, "list item", "DEFAULT.KMF"))
        self.click_on(self.find(tree, "push button", "Open"))

        window = d.find_keyboard()
        tree = self.tree_with("the keyboard in the accessible tree",
                              lambda t: any(o["name"] == "Left Shift" for o in t))
        x, y = d.client_origin(window)
        for section, name in (("[a]", "A"), ("[lshift]", "Left Shift"), ("[space]", "Space Bar"),
                              ("[textarea]", "Composed text")):
            key = self.layout[section]
            self.assert_drawn_at(self.find(tree, "text" if section == "[textarea]" else
                                           "push button", name),
                                 [x + int(key["x"]) * self.scale, y + int(key["y"]) * self.scale,
                                  int(key["w"]) * self.scale, int(key["h"]) * self.scale])
        for name in ("Left Shift", "A", "Space Bar", "B"):
            self.click_on(self.find(tree, "push button", name))
        self.tree_with("the text typed by the places told", lambda t: any(
            o["role"] == "text" and o.get("text") == "A b" for o in t))

        d.close_box(window)
        tree = self.tree_with("the save question in the accessible tree",
                              lambda t: ("alert", "Save") in self.windows(t))
        self.assert_drawn_at(self.find(tree, "alert", "Save"),
                             self.client_rect(d.find_window("Save")))
        self.click_on(self.find(tree, "push button", "No"))
        wait_for("the keyboard to end", lambda: d.vk.poll() is not None)
        self.assertEqual(self.program_errors(), "")


class AccessiblePlacesUnderIcewm(AccessiblePlaces):
    # icewm tells Qt nothing of where it puts a message box: Qt's own idea was 19 px below.
    desktop_options = dict(screen_reader=True, window_manager="icewm")


class AccessiblePlacesAtScale2(AccessiblePlaces):
    # Qt's own places are in its pixels, half the screen's here. The screen holds the keyboard
    # at twice its size, so that it is not drawn smaller to fit.
    desktop_options = dict(screen_reader=True, screen="1920x1080")
    scale = 2


def without_display(folder):
    """Returns the environment without a display, the program's folders all being `folder`."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    if "LSAN_OPTIONS" in env:
        env["LSAN_OPTIONS"] += ":print_suppressions=0"
    env.update(XDG_RUNTIME_DIR=folder, XDG_CONFIG_HOME=folder, XDG_STATE_HOME=folder)
    return env


class NoDisplay(unittest.TestCase):
    def test_without_a_display_one_line_says_so_and_the_program_fails(self):
        # case, environment, what the one line must say (a pattern)
        cases = [("no display set", {}, "DISPLAY is not set"),
                 ("a display nobody serves", {"DISPLAY": ":65534"}, '":65534"'),
                 ("X11 asked for without a display", {"QT_QPA_PLATFORM": "xcb"},
                  "cannot open the display"),
                 ("a Wayland session only", {"WAYLAND_DISPLAY": "wayland-0"},
                  "needs an X11 display.*XWayland")]
        for name, env, says in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                result = subprocess.run([PROGRAM], env=dict(without_display(folder), **env),
                                        cwd=folder, capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 1, result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertTrue(lines[0].startswith("quillomar-vk: "), result.stderr)
                self.assertRegex(lines[0], says)
                self.assertEqual(result.stdout, "")


class PlainServer(unittest.TestCase):
    """An X server that resets when its last client leaves, and no other client than the
    keyboard when it starts: every start must reach the file choice."""

    def test_thirty_starts_in_a_row_all_show_the_file_choice(self):
        with Desktop(PROGRAM, HELPER, RESOURCES, server_resets=True) as d:
            # A server that shares its processor with a busy program, as on a loaded machine,
            # is slow to see a client leave: a connection opened and closed just before Qt's
            # then makes it reset while Qt connects, and Qt's connection fails.
            # The processor is one of those this test may use, picked by its process id: copies
            # run side by side (and other suites) would otherwise all pile onto the same one,
            # where a server starved long enough leaves a connection it took unanswered.
            processors = sorted(os.sched_getaffinity(0))
            processor = processors[os.getpid() % len(processors)]
            busy = d.spawn([sys.executable, "-c", "while True: pass"])
            for process in (d.server, busy):
                os.sched_setaffinity(process.pid, {processor})
            sound = d.layout_path("KEYHIT.WAV")
            for start in range(30):
                with self.subTest(start=start):
                    if os.path.exists(sound):
                        os.remove(sound)
                    d.wait_until_clients_gone()
                    d.start_keyboard()
                    # The program puts the click sound back once Qt has connected. The tools
                    # connect only then, so none of them can be the last client to leave while
                    # the keyboard's connection is still being set up.
                    try:
                        wait_for("the keyboard to connect",
                                 lambda: os.path.exists(sound) or d.vk.poll() is not None)
                    except AssertionError:
                        held = d.held_connections()
                        d.vk.kill()
                        d.vk.wait()
                        self.fail("the keyboard did not connect; connections the server held: "
                                  "%d" % held)
                    self.assertIsNone(d.vk.poll(), d.vk_errors())
                    d.find_window("Select Keyboard to Open..")
                    d.vk.send_signal(signal.SIGTERM)
                    wait_for("the keyboard to end", lambda: d.vk.poll() is not None)
                    self.assertEqual(d.vk.returncode, 0, d.vk_errors())
                    self.assertEqual(d.vk_errors(), "")
                # A connection the server took and never answered stays open on its side, and
                # every later start would wait for it to go.
                if d.vk.returncode == -signal.SIGKILL:
                    break


class DisplayGone(unittest.TestCase):
    """A keyboard whose X server goes away, as at the end of the user's session, ends."""

    def test_the_keyboard_ends_when_its_server_goes(self):
        # case, options, window manager, the window to wait for, how the server ends
        choice, keyboard = "Select Keyboard to Open..", "Quillomar Virtual Keyboard"
        cases = [("file choice", [], False, choice, signal.SIGKILL),
                 ("keyboard window", ["DEFAULT.KMF"], False, keyboard, signal.SIGTERM),
                 ("under a window manager", ["DEFAULT.KMF"], True, keyboard, signal.SIGKILL),
                 ("typing into programs", ["--type", "DEFAULT.KMF"], False, keyboard,
                  signal.SIGKILL),
                 ("typing, at the file choice", ["--type"], False, choice, signal.SIGKILL),
                 ("dwell", ["--dwell", "DEFAULT.KMF"], False, keyboard, signal.SIGKILL),
                 ("scanning", ["--scan", "DEFAULT.KMF"], False, keyboard, signal.SIGKILL),
                 ("scanning, at the file choice", ["--scan"], False, choice, signal.SIGKILL)]
        for name, options, manager, title, ending in cases:
            with self.subTest(name), Desktop(PROGRAM, HELPER, RESOURCES,
                                             window_manager=manager) as d:
                d.start_keyboard(args=options)
                d.find_window(title, prefix=True)
                d.server.send_signal(ending)
                d.server.wait()
                wait_for("the keyboard to end", lambda: d.vk.poll() is not None)
                self.assertNotEqual(d.vk.returncode, 0, d.vk_errors())


class OwnFiles(KeyboardRun):
    """The files the program keeps for itself: the settings and the state file."""

    def state_file(self):
        return os.path.join(self.desktop.state, "quillomar-vk", "state")

    def test_fifos_as_settings_and_state_files_are_named_and_the_keyboard_starts(self):
        d = self.desktop
        usual = os.path.join(d.config, "quillomar-vk", "quillomar-vk.conf")
        named = os.path.join(d.root, "named.conf")
        for fifo in (usual, named, self.state_file()):
            os.makedirs(os.path.dirname(fifo), exist_ok=True)
            os.mkfifo(fifo)
        # settings file | the options | what stderr says of it
        cases = [(usual, [], usual), (named, ["--settings=" + named], named)]
        for settings, options, said in cases:
            with self.subTest(settings=settings):
                # Zoom on, the keyboard keeps the layout's factor at its end.
                d.start_keyboard(args=[*options, "--zoom", "DEFAULT.KMF"])
                window = d.find_keyboard(timeout=20)
                self.assertEqual(d.answer_save(window, save=False), 0)
                self.assertEqual(d.vk_errors().splitlines(), [
                    "quillomar-vk: %s: cannot be read (not a regular file); the settings keep "
                    "their defaults" % said,
                    "quillomar-vk: %s: cannot be read (not a regular file); the keyboard starts "
                    "without what it kept there" % self.state_file(),
                    "quillomar-vk: %s: cannot be written (not a regular file)"
                    % self.state_file()])
        for fifo in (usual, named, self.state_file()):
            self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode), fifo)

    def test_a_state_file_of_over_a_mebibyte_keeps_the_factor_just_learnt(self):
        """The file is read up to 1 MiB: it is kept that small, forgetting the oldest zoom
        factors, so that the factor a run keeps is read by the next."""
        d = self.desktop
        default = "zoom.%s=1.25\n" % d.layout_path()
        others = "".join("zoom./a/%06d.KMF=1\n" % n for n in range(60000))
        os.makedirs(os.path.dirname(self.state_file()))
        with open(self.state_file(), "w") as f:
            f.write("typing.portal-restore-token=kept\n" + default + others)
        self.assertGreater(os.path.getsize(self.state_file()), 2**20)
        main = self.layout["[main]"]
        for start in range(2):
            with self.subTest(start=start):
                d.start_keyboard(args=["--zoom", "DEFAULT.KMF"])
                window = d.find_keyboard()
                _, _, w, h = d.frame_rect(window)
                self.assertAlmostEqual(w, int(main["w"]) * 1.25, delta=2)
                self.assertAlmostEqual(h, int(main["h"]) * 1.25, delta=2)
                self.assertEqual(d.answer_save(window, save=False), 0)
                self.assertEqual(d.vk_errors(), "")
                self.assertLessEqual(os.path.getsize(self.state_file()), 2**20)
        with open(self.state_file()) as f:
            lines = f.read().splitlines()
        self.assertIn("typing.portal-restore-token=kept", lines)
        self.assertEqual(lines[-1], default.strip(), "the factor set last comes last")
        self.assertNotIn("zoom./a/000000.KMF=1", lines, "the oldest factor is forgotten")


class Messages(unittest.TestCase):
    """What the program says of the files it reads echoes their bytes: control bytes are shown
    escaped, and a file of many damaged lines gets twenty lines and a count."""

    def run_program(self, folder, *args):
        return subprocess.run([PROGRAM, *args], env=without_display(folder), cwd=folder,
                              capture_output=True, timeout=30)

    def test_settings_messages_are_escaped_and_twenty_at_most(self):
        with tempfile.TemporaryDirectory() as folder:
            settings = os.path.join(folder, "s.conf")
            with open(settings, "wb") as f:
                f.write(b"[\x1b]0;owned\x07]\n[window]\n" +
                        b"".join(b"zoom = %d\n" % n for n in range(2, 40)))
            result = self.run_program(folder, "--settings=" + settings)
            self.assertEqual(result.returncode, 1)
            lines = result.stderr.decode().splitlines()
            self.assertNotIn("\x1b", result.stderr.decode())
            self.assertEqual(lines[0], "quillomar-vk: %s:1: unknown section [\\x1b]0;owned\\x07]; "
                                       "its lines are not read" % settings)
            self.assertEqual(lines[20], "quillomar-vk: %s: 19 more problems are not shown"
                             % settings)
            self.assertEqual(len(lines), 22, result.stderr)
            self.assertIn("no display", lines[21])

    def test_check_reports_from_a_table(self):
        shipped = original_layout()
        fifo = "FIFO.KMF"
        # what | the shipped layout's first `from` becomes `to` | exit status | the report
        cases = [
            ("a window far too high", b"h=348", b"h=16384", 1,
             "L.KMF:18: the window is 16384 pixels high, more than 8192: the keyboard opens it "
             "no higher than its screen\n"),
            ("a window far too wide", b"w=898", b"w=32767", 1,
             'L.KMF:17: "w=" in [main] is "32767", beyond what a screen can show: the keyboard '
             "uses 16384\nL.KMF:17: the window is 16384 pixels wide, more than 8192: the "
             "keyboard opens it no wider than its screen\n"),
            ("a window too narrow to be seen", b"w=898", b"w=30", 1,
             "L.KMF:17: the window is 30 pixels wide, too narrow to be seen: the keyboard opens "
             "it wide enough to hold its controls\n"),
            ("an invisible byte behind a number", b"w=898", b"w=898\x1a", 1,
             'L.KMF:17: "w=" in [main] is "898\\x1a", not a plain number: it reads as 898\n'),
            ("the largest window that may be", b"w=898", b"w=8192", 0, ""),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for what, before, after, status, report in cases:
                with self.subTest(what):
                    with open(os.path.join(folder, "L.KMF"), "wb") as f:
                        f.write(shipped.replace(before, after, 1))
                    result = self.run_program(folder, "--check", "L.KMF")
                    self.assertEqual((result.returncode, result.stdout.decode(), result.stderr),
                                     (status, report, b""))
            with self.subTest("a FIFO that nothing writes"):
                os.mkfifo(os.path.join(folder, fifo))
                result = self.run_program(folder, "--check", fifo)
                self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                                 (2, b"", fifo + ": cannot be read: not a regular file\n"))


class TwoKeyboards(KeyboardRun):
    """Two keyboards on one layout: the one that saves last is told that the other saved."""

    def move_key_a(self, window):
        """Moves the key "a" one step right in edit mode, as a user does."""
        d = self.desktop
        x, y = d.client_origin(window)
        edit = self.layout["[edit controls]"]
        ex, ey = int(edit["x"]), int(edit["y"])
        self.type_keys(window, "[hide]")          # "Show Edit Controls"
        d.click(x + ex + 37, y + ey + 140 + 10)   # "Edit"
        d.find_window("Edit Mode")
        d.key("Return")
        wait_for("the help to go", lambda: not d.visible("Edit Mode"))
        self.type_keys(window, "[a]")
        d.click(x + ex + 55 + 16, y + ey + 34 + 10)   # the right arrow

    def test_the_later_save_asks_before_it_replaces_the_other_keyboards(self):
        d = self.desktop
        shipped = original_layout()
        title = "Quillomar Virtual Keyboard"
        # what | the key pressed at the second question | where "a" is saved
        cases = [("Enter keeps the other keyboard's layout", "Return", 96 + 4),
                 ("Yes replaces it", "alt+y", 96)]
        for what, key, saved_a in cases:
            with self.subTest(what):
                with open(d.layout_path(), "wb") as f:
                    f.write(shipped)
                first = d.start_keyboard(args=["DEFAULT.KMF"])
                first_window = d.find_keyboard()
                second = d.start_keyboard(args=["DEFAULT.KMF"])
                wait_for("two keyboards", lambda: len(d.visible(title, prefix=True)) == 2)
                second_window, = set(d.visible(title, prefix=True)) - {first_window}
                self.move_key_a(second_window)
                self.assertEqual(d.answer_save(second_window, save=True), 0)
                self.assertEqual(parse_kmf(self.saved_layout())["[a]"]["x"], "100")

                d.vk = first
                d.close_box(first_window)
                question = d.find_window("Save")
                d.key("Return")
                wait_for("the second question",
                         lambda: d.visible("Save") and d.visible("Save") != [question])
                d.key(key)
                wait_for("the keyboard to end", lambda: first.poll() is not None)
                self.assertEqual(first.returncode, 0)
                self.assertEqual(parse_kmf(self.saved_layout())["[a]"]["x"], str(saved_a))
                self.assertEqual(second.returncode, 0)


class LayoutArgument(KeyboardRun):
    def test_a_layout_named_on_the_command_line_opens_without_the_file_choice(self):
        d = self.desktop
        d.start_keyboard(args=["DEFAULT.KMF"])
        window = d.find_keyboard()
        self.assertNotIn("Select Keyboard to Open..", d.window_titles())
        self.type_keys(window, "[h]", "[i]")
        self.copy_and_read(window, b"hi")
        self.assertEqual(d.answer_save(window, save=False), 0)
        self.assertEqual(d.vk_errors(), "")

    def test_a_layout_is_found_by_the_bytes_of_its_name_and_one_not_found_ends_with_1(self):
        d = self.desktop
        name = os.path.join("Документы", "日本.KMF")
        os.mkdir(d.layout_path("Документы"))
        shutil.copy(os.path.join(RESOURCES, "DEFAULT.KMF"), d.layout_path(name))
        d.start_keyboard(args=[d.layout_path(name)])
        window = d.find_keyboard(name)
        self.type_keys(window, "[h]", "[i]")
        self.copy_and_read(window, b"hi")
        self.assertEqual(d.answer_save(window, save=False), 0)

        d.start_keyboard(args=[d.layout_path(os.fsdecode(b"caf\xe9.KMF"))])
        d.find_window("Error")
        d.key("Return")
        wait_for("the keyboard to end", lambda: d.vk.poll() is not None)
        self.assertEqual(d.vk.returncode, 1, d.vk_errors())
        # Also said on the terminal, the byte that is no UTF-8 escaped.
        self.assertEqual(d.vk_errors(), "quillomar-vk: %s: cannot be opened (No such file or "
                         "directory)\n" % d.layout_path("caf\\xe9.KMF"))


class HugeWindow(KeyboardRun):
    """24 bytes once made a window of 32767x32767 pixels, which took gigabytes and left the close
    box unanswered for seconds: the sizes a file gives are kept within what a screen can show."""

    def peak_memory(self):
        with open("/proc/%d/status" % self.desktop.vk.pid) as f:
            return int(re.search(r"^VmHWM:\s+(\d+) kB", f.read(), re.M).group(1)) * 1024

    def test_a_window_of_the_largest_size_stays_small_and_closes_at_once(self):
        d = self.desktop
        with open(d.layout_path("HUGE.KMF"), "wb") as f:
            f.write(b"[main]\r\nw=32767\r\nh=32767")
        d.start_keyboard(args=["HUGE.KMF"])
        window = d.find_window("Quillomar Virtual Keyboard", prefix=True)
        self.assert_idle("with the largest window open")
        self.assertLess(self.peak_memory(), 200 * 2**20)
        d.close_box(window)
        wait_for("the keyboard to end or ask whether to save", lambda: d.vk.poll() is not None
                 or d.visible("Save"), timeout=2.0)
        if d.vk.poll() is None:
            d.key("Escape")
            wait_for("the keyboard to end", lambda: d.vk.poll() is not None)
        self.assertEqual(d.vk.returncode, 0, d.vk_errors())

    def test_a_window_larger_than_its_screen_is_cut_to_it_and_its_keys_keep_their_size(self):
        d = self.desktop
        shipped = original_layout()
        # layout | its window's size becomes | the frame on the 1280x1024 screen
        cases = [("TALL.KMF", b"h=348", b"h=16384", (40, 0, 898, 1024)),
                 ("WIDE.KMF", b"w=898", b"w=32767", (0, 40, 1280, 348))]
        for name, before, after, frame in cases:
            with self.subTest(name):
                stored = shipped.replace(before, after, 1)
                with open(d.layout_path(name), "wb") as f:
                    f.write(stored)
                d.start_keyboard(args=[name])
                window = d.find_window("Quillomar Virtual Keyboard", prefix=True)
                self.assertEqual(d.frame_rect(window), frame)
                # The keys are where the layout puts them, at their own size.
                self.type_keys(window, "[h]", "[i]")
                self.copy_and_read(window, b"hi")
                self.assertEqual(d.answer_save(window, save=True), 0)
                with open(d.layout_path(name), "rb") as f:
                    self.assertEqual(f.read(), stored, "the file keeps its values")


class TypeIntoFocus(KeyboardRun):
    """--type: a program of the tests holds the focus and receives the keysyms typed, in order,
    while the focus never moves to the keyboard."""

    route = "quillomar-vk: typing into programs through the X server's X Test extension\n"
    # section clicked, the keysym the holder then receives (None: the key types nothing)
    sequence = [("[lshift]", None), ("[k]", "K"), ("[l]", "l"),
                ("[capsl]", None), ("[m]", "M"), ("[1]", "1"), ("[capsl]", None),
                ("[lshift]", None), ("[3]", "sterling"), ("[rshift]", None), ("[ocb]", "notsign"),
                ("[bckspc]", "BackSpace"), ("[enter]", "Return"), ("[tab]", "Tab"),
                ("[space]", "space"), ("[copy]", None), ("[x]", "x")]

    def start_typing(self):
        """Starts the focus holder and the keyboard typing into it; returns the keyboard window
        and the holder's queue."""
        holder, self.lines = self.desktop.hold_focus()
        self.desktop.start_keyboard(args=["--type", "DEFAULT.KMF"])
        window = self.desktop.find_keyboard()
        self.assertEqual(self.focus(), holder, "the focus moved when the keyboard opened")
        wait_for("the line naming the route", lambda: self.desktop.vk_errors() == self.route)
        return window, holder

    def typed(self, after):
        """Returns the keysym of the next key the holder receives, and its key code, once that
        key went up again with the code it went down with."""
        try:
            press = self.lines.get(timeout=10)
            release = self.lines.get(timeout=10)
        except queue.Empty:
            raise AssertionError("nothing reached the holder after " + after)
        self.assertEqual((press[0], release[0], press[2]), ("press", "release", release[2]),
                         "after %s: %s then %s" % (after, press, release))
        return press[1], int(press[2])

    def focus(self):
        return int(self.desktop.run(["xdotool", "getwindowfocus"]).stdout.strip() or 0)

    def test_each_key_reaches_the_focused_program_and_the_focus_stays_there(self):
        d = self.desktop
        window, holder = self.start_typing()
        received = []
        for section, keysym in self.sequence:
            self.type_keys(window, section)
            if keysym:
                received.append(self.typed(section)[0])
                self.assertEqual(received[-1], keysym, "after %s: %s" % (section, received))
            self.assertEqual(self.focus(), holder, "the focus moved on clicking " + section)
        # The keyboard composed as it does without --type: Tab as five spaces.
        composed = ("KlM1\u00a3\n" + " " * 6 + "x").encode()
        self.type_keys(window, "[copy]")
        wait_for("the clipboard to hold %r (it holds %r)" % (composed, d.clipboard()),
                 lambda: d.clipboard() == composed)
        self.assertTrue(self.lines.empty(), "more came to the holder: %s" % list(self.lines.queue))
        self.close_unsaved(window, self.route)


class TypeIntoFocusWithWindowManager(TypeIntoFocus):
    desktop_options = {"window_manager": True}


class TypeIntoFocusAsTheServerChanges(TypeIntoFocus):
    """--type on X11 while the server's key map and locks change under the keyboard."""

    def setxkbmap(self, *args):
        result = self.desktop.run(["setxkbmap", *args])
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_after_a_change_of_layout_a_key_goes_up_with_the_code_it_went_down_with(self):
        window, _ = self.start_typing()
        self.type_keys(window, "[x]")
        self.assertEqual(self.typed("[x]")[0], "x")
        self.setxkbmap("de")
        self.type_keys(window, "[y]")
        self.assertEqual(self.typed("[y] under the German layout")[0], "y")
        # A key left down would repeat until the next one.
        with self.assertRaises(queue.Empty, msg="the key repeated"):
            print(self.lines.get(timeout=2))
        self.close_unsaved(window, self.route)

    def test_with_caps_lock_on_in_the_server_what_arrives_is_what_was_composed(self):
        window, _ = self.start_typing()
        self.desktop.key("Caps_Lock")
        wait_for("Caps Lock on in the server",
                 lambda: re.search(r"Caps Lock:\s+on", self.desktop.run(["xset", "q"]).stdout))
        for sections, keysym in ((["[a]"], "a"), (["[lshift]", "[c]"], "C"),
                                 (["[lshift]", "[3]"], "sterling"), (["[1]"], "1")):
            self.type_keys(window, *sections)
            self.assertEqual(self.typed(" ".join(sections))[0], keysym)
        self.close_unsaved(window, self.route)

    def test_a_key_code_lent_before_a_reload_of_the_map_is_lent_again(self):
        window, _ = self.start_typing()
        self.type_keys(window, "[lshift]", "[3]")
        self.assertEqual(self.typed("the first pound sign")[0], "sterling")
        self.setxkbmap("us")
        self.type_keys(window, "[lshift]", "[3]", "[rshift]", "[ocb]")
        self.assertEqual(self.typed("the pound sign after the reload")[0], "sterling")
        self.assertEqual(self.typed("the not sign after the reload")[0], "notsign")
        self.close_unsaved(window, self.route)

    def key_code_holds(self, code):
        """Returns the symbols the server's key map gives key code `code`."""
        line = re.search(r"^keycode\s+%d =(.*)$" % code,
                         self.desktop.run(["xmodmap", "-pke"]).stdout, re.MULTILINE)
        return line.group(1).split() if line else []

    def test_a_later_start_gives_back_the_key_codes_a_killed_run_lent(self):
        d = self.desktop
        window, _ = self.start_typing()
        self.type_keys(window, "[lshift]", "[3]")
        keysym, code = self.typed("the pound sign")
        self.assertEqual(keysym, "sterling")
        d.vk.kill()
        d.vk.wait()
        self.assertIn("sterling", self.key_code_holds(code), "the killed run gave it back")
        d.start_keyboard(args=["--type", "DEFAULT.KMF"])
        window = d.find_keyboard()
        wait_for("key code %d to be free again (it holds %s)" % (code, self.key_code_holds(code)),
                 lambda: self.key_code_holds(code) == [])
        # The pound sign still types: it is lent again.
        self.type_keys(window, "[lshift]", "[3]")
        self.assertEqual(self.typed("the pound sign of the second run")[0], "sterling")
        self.close_unsaved(window, self.route)


class PortalRun(KeyboardRun):
    """--type on a Wayland desktop without virtual keyboards: the keys go to a stand-in for the
    desktop portal on the test's own session bus, which records the calls."""

    desktop_options = {"session_bus": True}
    route = ("quillomar-vk: typing into programs through the desktop portal's remote desktop "
             "interface\n")
    unavailable = "quillomar-vk: typing into programs is not available on this desktop: "
    lacks_pound = ("quillomar-vk: \u00a3 cannot be typed into programs on this desktop with its "
                   "current layout (the keyboard's own text still has it, for Copy Text)\n")
    shift = 0xFFE1

    def start_portal(self, version, answer=0, hold=False):
        """Starts the stand-in giving interface `version` and answering Start with `answer`
        (with `hold`, once answer_start is called); keeps a queue of the calls it gets."""
        portal = self.desktop.spawn([SYSTEM_PYTHON, PORTAL, str(version), str(answer)] +
                                    (["hold"] if hold else []),
                                    stdin=subprocess.PIPE if hold else None,
                                    stdout=subprocess.PIPE, text=True)
        self.portal = portal
        if portal.stdout.readline().strip() != "ready":
            raise AssertionError("the stand-in portal did not start")
        self.calls = queue.Queue()
        threading.Thread(target=lambda: [self.calls.put(json.loads(line))
                                         for line in portal.stdout], daemon=True).start()

    def start_keyboard(self, layout="DEFAULT.KMF"):
        """Starts the keyboard on a Wayland desktop that has no compositor of its own to offer,
        so that the portal is its way; returns its window id."""
        d = self.desktop
        d.start_keyboard(args=["--type", layout],
                         env={"WAYLAND_DISPLAY": "wayland-of-none",
                              "XDG_STATE_HOME": os.path.join(d.root, "state"),
                              "XDG_CONFIG_HOME": os.path.join(d.root, "config")})
        return d.find_keyboard(layout)

    def called(self, method):
        """Returns the arguments of the stand-in's next call, which must be to `method`."""
        try:
            name, arguments = self.calls.get(timeout=30)
        except queue.Empty:
            raise AssertionError("no call to %s came; the keyboard said %r" % (
                method, self.desktop.vk_errors()))
        self.assertEqual(name, method, arguments)
        return arguments

    def keysyms(self, count):
        """Returns the next `count` keysyms sent, as (keysym, pressed)."""
        return [tuple(self.called("NotifyKeyboardKeysym")[2:]) for _ in range(count)]

    def start_session(self, window):
        """Follows the calls up to a started session; returns SelectDevices' options."""
        self.called("CreateSession")
        session, options = self.called("SelectDevices")
        self.assertEqual(options["types"], 1, "the keyboard is the device asked for")
        started = self.called("Start")
        self.assertEqual(started[:2], [session, "x11:%x" % int(window)])
        # Each request's token is the keyboard's to choose.
        return {name: value for name, value in options.items() if name != "handle_token"}

    def answer_start(self):
        self.portal.stdin.write("answered\n")
        self.portal.stdin.flush()


class TypeThroughPortal(PortalRun):
    def consent_kept_over_two_starts(self, version):
        """Types through a portal of `version` twice; returns each start's SelectDevices
        options."""
        d = self.desktop
        self.start_portal(version)
        selected = []
        for run in range(2):
            window = self.start_keyboard()
            selected.append(self.start_session(window))
            # The desktop may lose the first key: a Shift it can lose goes first.
            self.assertEqual(self.keysyms(2), [(self.shift, 1), (self.shift, 0)])
            self.type_keys(window, "[h]", "[lshift]", "[3]", "[lshift]", "[i]")
            self.assertEqual(self.keysyms(6), [(0x68, 1), (0x68, 0), (0xA3, 1), (0xA3, 0),
                                               (0x49, 1), (0x49, 0)])
            # The test's X server has a US layout, without the pound sign.
            wait_for("the line on the pound sign (the keyboard said %r)" % d.vk_errors(),
                     lambda: d.vk_errors() == self.route + self.lacks_pound)
            self.close_unsaved(window, self.route + self.lacks_pound)
        self.assertTrue(self.calls.empty(), list(self.calls.queue))
        return selected

    def test_from_version_2_the_consent_is_kept_and_a_second_start_sends_its_token(self):
        first, second = self.consent_kept_over_two_starts(2)
        self.assertEqual(first, {"types": 1, "persist_mode": 2})
        self.assertEqual(second, {"types": 1, "persist_mode": 2,
                                  "restore_token": "stand-in-token-1"})

    def test_below_version_2_the_desktop_asks_at_every_start(self):
        for options in self.consent_kept_over_two_starts(1):
            self.assertEqual(options, {"types": 1})

    def test_keys_clicked_while_the_desktop_asks_are_typed_once_it_has_started(self):
        """Also those clicked between the user's answer and the desktop's: the first ones a
        user clicks after consenting."""
        self.start_portal(2, hold=True)
        window = self.start_keyboard()
        self.start_session(window)
        self.type_keys(window, "[lshift]", "[h]", "[i]")
        self.copy_and_read(window, b"Hi")  # the keyboard has had the clicks
        self.assertTrue(self.calls.empty(), list(self.calls.queue))
        self.answer_start()
        self.assertEqual(self.keysyms(6), [(self.shift, 1), (self.shift, 0), (0x48, 1),
                                           (0x48, 0), (0x69, 1), (0x69, 0)])
        self.close_unsaved(window, self.route)
        self.assertTrue(self.calls.empty(), list(self.calls.queue))

    def test_the_whole_keyboard_sends_modifiers_around_the_key(self):
        self.start_portal(2)
        window = self.start_keyboard("FULL.KMF")
        self.start_session(window)
        self.assertEqual(self.keysyms(2), [(self.shift, 1), (self.shift, 0)])
        for name in ("FULL.KMF", "FULL.KMX"):
            with open(os.path.join(RESOURCES, name), "rb") as f:
                data = f.read()
            self.layout.update(parse_kmf(data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")))
        control, left = 0xFFE3, 0xFF51
        self.type_keys(window, "[lctrl]", "[c]", "[lshift]", "[left]")
        self.assertEqual(self.keysyms(8), [(control, 1), (0x63, 1), (0x63, 0), (control, 0),
                                           (self.shift, 1), (left, 1), (left, 0),
                                           (self.shift, 0)])
        self.close_unsaved(window, self.route)
        self.assertTrue(self.calls.empty(), list(self.calls.queue))

    def assert_composing(self, window):
        self.type_keys(window, "[h]", "[i]")
        self.copy_and_read(window, b"hi")

    def test_a_refusal_is_said_in_one_line_and_the_keyboard_goes_on_composing(self):
        d = self.desktop
        self.start_portal(2, answer=1)
        window = self.start_keyboard()
        self.start_session(window)
        said = self.route + self.unavailable + "the user did not allow it\n"
        wait_for("the line on the refusal", lambda: d.vk_errors() == said)
        self.assert_composing(window)
        self.assertTrue(self.calls.empty(), list(self.calls.queue))
        self.close_unsaved(window, said)

    def test_without_a_portal_one_line_says_so_and_the_keyboard_goes_on_composing(self):
        d = self.desktop
        window = self.start_keyboard()
        wait_for("the line on the missing portal", lambda: d.vk_errors().endswith("\n"))
        errors = d.vk_errors()
        self.assertTrue(errors.startswith(self.unavailable), errors)
        self.assertEqual(errors.count("\n"), 1, errors)
        self.assert_composing(window)
        self.close_unsaved(window, errors)


class PortalAskingUnderAWindowManager(PortalRun):
    """A desktop may place its question without regard to the keyboard as its parent (GNOME's
    does, on Wayland), and the keyboard kept on top would hide it."""

    desktop_options = {"session_bus": True, "window_manager": True}

    def above(self, window):
        state = self.desktop.run(["xprop", "-id", str(window), "_NET_WM_STATE"]).stdout
        return "_NET_WM_STATE_ABOVE" in state

    def test_the_keyboard_steps_down_from_above_while_the_desktop_asks(self):
        self.start_portal(2, hold=True)
        window = self.start_keyboard()
        self.start_session(window)
        wait_for("the keyboard to step down from above while the desktop asks",
                 lambda: not self.above(window))
        self.answer_start()
        self.assertEqual(self.keysyms(2), [(self.shift, 1), (self.shift, 0)])
        wait_for("the keyboard above the others again", lambda: self.above(window))
        self.close_unsaved(window, self.route)


if __name__ == "__main__":
    scenario = {"typing": Typing, "window-manager": WindowManager,
                "clipboard-manager": ClipboardManager, "sound": Sound,
                "no-display": NoDisplay, "plain-server": PlainServer,
                "display-gone": DisplayGone,
                "screen-reader": ScreenReader,
                "accessible-places": (AccessiblePlacesUnderIcewm, AccessiblePlacesAtScale2),
                "layout-argument": LayoutArgument,
                "own-files": OwnFiles,
                "messages": Messages,
                "two-keyboards": TwoKeyboards,
                "huge-window": HugeWindow,
                "type-into-focus": TypeIntoFocus,
                "type-into-focus-window-manager": TypeIntoFocusWithWindowManager,
                "type-into-focus-server-changes": TypeIntoFocusAsTheServerChanges,
                "type-through-portal": (TypeThroughPortal, PortalAskingUnderAWindowManager)}[
                    sys.argv[4]]
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(case)
                               for case in (scenario if isinstance(scenario, tuple) else
                                            (scenario,)))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
