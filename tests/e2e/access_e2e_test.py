#!/usr/bin/env python3
"""End-to-end runs of dwell and switch scanning in the real keyboard program on a private X
server: the pointer moved with xdotool, the switch keys pressed through the X Test extension, and
what the access methods did read from the lines they write on standard error when
VK_TRACE is set ("access MS WHAT", MS of the monotonic clock). One scenario per run:

    access_e2e_test.py PROGRAM HELPER RESOURCES SCENARIO

Scenarios: dwell, dwell-window-manager, scan, scan-window-manager, step, switch-focus,
screen-reader, switch-taken, switch-types-openbox, switch-types-icewm, dwell-leaving-openbox,
dwell-leaving-icewm.
Times are checked as lower bounds only; an upper bound only ends a wait that failed.
"""

import os
import queue
import re
import signal
import subprocess
import sys
import threading
import time
import unittest

from harness.desktop import Desktop, parse_kmf, wait_for

PROGRAM, HELPER, RESOURCES = sys.argv[1:4]

TRACE = {"VK_TRACE": "1", "XDG_SESSION_TYPE": "x11"}


def monotonic_ms():
    return int(time.clock_gettime(time.CLOCK_MONOTONIC) * 1000)


def original_layout():
    with open(os.path.join(RESOURCES, "DEFAULT.KMF"), "rb") as f:
        return f.read()


class Trace:
    """The lines the access methods wrote so far, read one after another."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.read = 0

    def lines(self):
        found = []
        for line in self.desktop.vk_errors().splitlines():
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[0] == "access":
                found.append((float(parts[1]), parts[2]))
        return found

    def unread(self):
        return self.lines()[self.read:]

    def next(self, pattern, timeout=30.0):
        """Returns (ms, text) of the first unread line matching `pattern` (a regular expression),
        and reads past it."""
        def look():
            for i, (ms, text) in enumerate(self.unread()):
                if re.fullmatch(pattern, text):
                    self.read += i + 1
                    return ms, text
            return None
        try:
            return wait_for(pattern, look, timeout=timeout, step=0.005)
        except AssertionError:
            raise AssertionError("no line %r after line %d; the program wrote:\n%s" % (
                pattern, self.read, self.desktop.vk_errors()))

    def skip(self):
        self.read = len(self.lines())


def highlight_of(*names):
    """The trace line of a highlight of exactly these controls."""
    return "scan-highlight " + " ".join('"%s"' % re.escape(n) for n in names)


def row_with(name):
    """The trace line of a highlighted row (two controls or more) holding `name`."""
    return r'scan-highlight (".*" )?"%s"( ".*")?' % re.escape(name)


class AccessRun(unittest.TestCase):
    desktop_options = {}

    def setUp(self):
        self.desktop = Desktop(PROGRAM, HELPER, RESOURCES, **self.desktop_options)
        self.enterContext(self.desktop)
        self.layout = parse_kmf(original_layout())
        self.trace = Trace(self.desktop)

    def start(self, args, env=None):
        self.desktop.start_keyboard(env=dict(TRACE, **(env or {})), args=args)

    def key_centre(self, window, section):
        x, y = self.desktop.client_origin(window)
        key = self.layout[section]
        return x + int(key["x"]) + int(key["w"]) // 2, y + int(key["y"]) + int(key["h"]) // 2

    def point(self, x, y):
        self.desktop.xdotool("mousemove", x, y)

    def client_size(self, window):
        _, _, _, w, h = self.desktop.tree(window)[0]
        return w, h

    def band_button(self, window, right):
        """The middle of the band's button at its right end ("Close") or left end ("Pause"):
        the band lies below the keyboard's client area, its buttons 80 wide, 3 from its edges,
        and as tall as the layout's keys (those of DEFAULT.KMF all but a few 40 high)."""
        x, y = self.desktop.client_origin(window)
        w, h = self.client_size(window)
        band = int(self.layout["[a]"]["h"]) + 2 * 3
        return (x + w - 3 - 40 if right else x + 3 + 40), y + h - band // 2

    def band_close(self, window):
        return self.band_button(window, right=True)

    def assert_idle(self, what):
        self.assertLess(self.desktop.vk_processor_seconds_over(1.0), 0.1,
                        "processor use while idle " + what)

    def ended(self):
        wait_for("the keyboard to end", lambda: self.desktop.vk.poll() is not None)
        return self.desktop.vk.returncode

    def saved_layout(self):
        with open(self.desktop.layout_path(), "rb") as f:
            return f.read()


class Dwell(AccessRun):
    def dwell_on_answer(self, title, answer):
        """Rests the pointer on the message box's button `answer`, found by moving along the
        box from the lower right, row by row upwards, until a dwell starts on it."""
        d = self.desktop
        box = d.find_window(title)
        x, y = d.client_origin(box)
        w, h = self.client_size(box)
        for up in range(12, h // 2, 8):
            for across in range(w - 12, 12, -8):
                self.point(x + across, y + h - up)
                if any(re.fullmatch('dwell-start ".*%s"' % answer, text)
                       for _, text in self.trace.unread()):
                    return
        raise AssertionError("no button %s in the box: %s" % (answer, self.trace.unread()))

    def test_rest_presses_after_the_dwell_once_and_every_window_is_worked_by_dwell(self):
        d = self.desktop
        self.start(["--dwell=600"])
        chooser = d.find_window("Select Keyboard to Open..")
        x, y = d.client_origin(chooser)
        self.point(x + 23 + 30, y + 10 + 8)   # the list's first entry
        self.trace.next('dwell-press "DEFAULT.KMF" .*')
        self.point(x + 4 * 6 // 4 + 27, y + 121 * 13 // 8 + 20)   # "Open"
        self.trace.next('dwell-press "Open" .*')
        window = d.find_keyboard()
        self.trace.skip()

        # Held on "A": one press, 600 ms after the pointer came to rest, and no more in 2 s.
        came = monotonic_ms()
        self.point(*self.key_centre(window, "[a]"))
        ms, text = self.trace.next('dwell-press "A" .*')
        self.assertGreaterEqual(ms - came, 550)
        self.assertGreaterEqual(int(text.rsplit(" ", 1)[1]), 600, "the program's own measure")
        time.sleep(max(0, came + 2000 - monotonic_ms()) / 1000)
        self.assertEqual([t for _, t in self.trace.unread() if t.startswith("dwell-press")], [])

        # Moved off "S" after 300 ms: nothing.
        self.point(*self.key_centre(window, "[s]"))
        time.sleep(0.3)
        x, y = d.client_origin(window)
        self.point(x + 3, y + 3)   # the window's own background
        time.sleep(1.0)
        self.assertEqual([t for _, t in self.trace.unread() if t.startswith("dwell-press")], [])

        self.point(*self.key_centre(window, "[copy]"))
        self.trace.next('dwell-press "Copy Text" .*')
        wait_for("the clipboard to hold 'a'", lambda: d.clipboard() == b"a")
        self.assert_idle("with the pointer outside every control")

        # The band's "Close" is the close box once a second dwell confirms it; the save
        # question is answered by dwell too.
        self.close_by_dwell(window)
        self.dwell_on_answer("Save", "No")
        self.trace.next('dwell-press ".*No" .*')
        self.assertEqual(self.ended(), 0, d.vk_errors())
        self.assertEqual(self.saved_layout(), original_layout())

    def close_by_dwell(self, window):
        """Dwells on the band's "Close", which arms it, and again, which closes."""
        x, y = self.desktop.client_origin(window)
        self.point(*self.band_close(window))
        self.trace.next('dwell-press "Close" .*')
        self.trace.next("close-armed")
        self.point(x + 3, y + 3)
        self.point(*self.band_close(window))
        self.trace.next(r'dwell-press "Close\?" .*')

    def test_close_takes_a_second_dwell_and_the_question_leads_back(self):
        d = self.desktop
        self.start(["--dwell=600", "--dwell-repeat=400", "DEFAULT.KMF"])
        window = d.find_keyboard()
        x, y = d.client_origin(window)
        # Armed, it waits: the pointer resting on it repeats nothing, and after 4 s it gives up.
        self.point(*self.band_close(window))
        armed, _ = self.trace.next("close-armed")
        disarmed, _ = self.trace.next("close-disarmed", timeout=60)
        self.assertGreaterEqual(disarmed - armed, 3990)
        self.assertEqual([t for ms, t in self.trace.lines() if armed < ms < disarmed], [])
        self.assertEqual(d.visible("Save"), [], "a question without a second dwell")

        self.point(x + 3, y + 3)
        self.close_by_dwell(window)
        self.dwell_on_answer("Save", "Back")
        self.trace.next('dwell-press "Back" .*')
        wait_for("the question to go", lambda: not d.visible("Save"))
        self.point(*self.key_centre(window, "[a]"))
        self.trace.next('dwell-press "A" .*')
        self.point(*self.key_centre(window, "[copy]"))
        self.trace.next('dwell-press "Copy Text" .*')
        wait_for("the clipboard to hold 'a'", lambda: d.clipboard() == b"a")
        self.assertIsNone(d.vk.poll(), "the keyboard ended")

        # A click closes at once.
        d.click(*self.band_close(window))
        d.find_window("Save")
        self.assertNotIn("close-armed", [t for _, t in self.trace.unread()])
        self.dwell_on_answer("Save", "No")
        self.trace.next('dwell-press ".*No" .*')
        self.assertEqual(self.ended(), 0, d.vk_errors())
        self.assertEqual(self.saved_layout(), original_layout())

    def test_with_repeat_a_resting_pointer_presses_again_no_sooner_than_the_repeat(self):
        d = self.desktop
        self.start(["--dwell=600", "--dwell-repeat=500", "DEFAULT.KMF"])
        window = d.find_keyboard()
        self.point(*self.key_centre(window, "[a]"))
        presses = [self.trace.next('dwell-press "A" .*') for _ in range(4)]
        x, y = d.client_origin(window)
        self.point(x + 3, y + 3)
        self.assertGreaterEqual(int(presses[0][1].rsplit(" ", 1)[1]), 600)
        for before, after in zip(presses, presses[1:]):
            self.assertGreaterEqual(int(after[1].rsplit(" ", 1)[1]), 500)
            # The clock's milliseconds are whole: 500 ms can read as 499.
            self.assertGreaterEqual(after[0] - before[0], 499)
        time.sleep(0.7)
        count = len(presses) + len([t for _, t in self.trace.unread() if t.startswith("dwell-press")])
        self.point(*self.key_centre(window, "[copy]"))
        self.trace.next('dwell-press "Copy Text" .*')
        wait_for("the clipboard to hold %d a" % count, lambda: d.clipboard() == b"a" * count)
        d.vk.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(), 0, d.vk_errors())


class DwellWithWindowManager(Dwell):
    desktop_options = dict(window_manager=True)


class Switch:
    """The switch keys, pressed through the X Test extension by a helper that stays connected,
    so a press follows a highlight without a tool's start-up."""

    # A press this soon after the one before is taken for the switch bouncing (150 ms).
    debounce = 0.2

    def __init__(self, desktop):
        self.keys = desktop.spawn([HELPER, "press-keys"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        self.last = 0.0

    def press(self, key="F12"):
        self._send(key)

    def down(self, key="F12"):
        """Presses the switch and holds it down until up()."""
        self._send("+" + key)

    def up(self, key="F12"):
        self.keys.stdin.write("-%s\n" % key)
        self.keys.stdin.flush()
        self._wait(key)

    def _send(self, line):
        time.sleep(max(0.0, self.last + self.debounce - time.monotonic()))
        self.last = time.monotonic()
        self.keys.stdin.write(line + "\n")
        self.keys.stdin.flush()
        self._wait(line)

    def _wait(self, key):
        if self.keys.stdout.readline().strip() != "pressed":
            raise AssertionError("the key %s was not pressed" % key)


class Scan(AccessRun):
    def choose(self, highlighted, pressed=None):
        """Presses the switch once `highlighted` is; the press must choose what was highlighted
        then: `pressed` when given (a control the switch presses), else the group to go into."""
        self.trace.next(highlighted)
        self.switch.press()
        if pressed:
            self.trace.next('scan-press "%s"' % re.escape(pressed))

    def test_a_layout_is_opened_and_text_typed_by_the_switch_alone(self):
        d = self.desktop
        self.start(["--scan=300"])
        self.switch = Switch(d)
        d.find_window("Select Keyboard to Open..")
        self.choose(highlight_of("Key map files"))
        self.choose(highlight_of("DEFAULT.KMF"), "DEFAULT.KMF")
        self.choose(highlight_of("Open"), "Open")
        window = d.find_keyboard()

        for key, caption in (("[lshift]", "Shift"), ("[h]", "H"), ("[i]", "I")):
            self.choose(row_with(caption))
            self.choose(highlight_of(caption), caption)
        self.choose(highlight_of("Copy Text"), "Copy Text")
        wait_for("the clipboard to hold 'Hi'", lambda: d.clipboard() == b"Hi")

        # Three rounds of the rows without a press: nothing highlighted, no timer running.
        self.trace.next("scan-stopped timers 0", timeout=60)
        self.assert_idle("once scanning has stopped")
        self.assertEqual([t for _, t in self.trace.unread()], [], "it went on once stopped")
        self.switch.press()   # only starts it again, at the first row ("Copy Text", now "Copied")
        self.trace.next("scan-highlight .*")
        self.assertEqual([t for _, t in self.trace.unread() if t.startswith("scan-press")], [])

        # "Close" waits, highlighted alone, for a second press.
        self.choose(highlight_of("Close"), "Close")
        armed, _ = self.trace.next("close-armed")
        self.choose(highlight_of("Close?"), "Close?")
        pressed = max(ms for ms, t in self.trace.lines() if t == 'scan-press "Close?"')
        self.assertEqual({t for ms, t in self.trace.lines()
                          if armed < ms < pressed and t.startswith("scan-highlight")},
                         {'scan-highlight "Close?"'})
        self.choose(highlight_of("&No"), "&No")
        self.assertEqual(self.ended(), 0, d.vk_errors())
        self.assertEqual(self.saved_layout(), original_layout())


class ScanWithWindowManager(Scan):
    desktop_options = dict(window_manager=True)


class StepScan(AccessRun):
    def test_the_highlight_moves_only_on_the_step_switch(self):
        d = self.desktop
        self.start(["--step-switch=F11"])
        switch = Switch(d)
        d.find_window("Select Keyboard to Open..")
        self.trace.next(highlight_of("Key map files"))
        time.sleep(1.5)   # longer than any step of timed scanning
        self.assertEqual(self.trace.unread(), [], "it moved without the step switch")

        # Open without a file chosen: the message box is scanned, its button pressed by the switch.
        switch.press("F11")
        self.trace.next(highlight_of("Open"))
        switch.press()
        self.trace.next('scan-press "Open"')
        d.find_window("Error")
        self.trace.next(highlight_of("OK"))
        switch.press()
        self.trace.next('scan-press "OK"')

        self.trace.next(highlight_of("Key map files"))
        for then in ("Open", "New", "Close", "Key map files", "Open", "New"):
            switch.press("F11")
            self.trace.next(highlight_of(then))
        # "New": the name field is filled, so the switch alone saves a new layout.
        switch.press()
        self.trace.next('scan-press "New"')
        d.find_window("Save File")
        self.trace.next(highlight_of("Save"))
        switch.press()
        self.trace.next('scan-press "Save"')
        d.find_keyboard("LAYOUT1.KMF")
        with open(d.layout_path("LAYOUT1.KMF"), "rb") as f:
            self.assertEqual(f.read(), original_layout())
        d.vk.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(), 0, d.vk_errors())


class SwitchFocus(AccessRun):
    """--type: another program holds the focus; the switch keys reach the keyboard, with and
    without Num Lock, and never that program."""

    def test_the_switch_reaches_the_keyboard_and_not_the_focused_program(self):
        d = self.desktop
        held, lines = d.hold_focus()
        self.start(["--type", "--step-switch=F11", "DEFAULT.KMF"],
                   env={"XDG_SESSION_TYPE": "wayland"})
        d.find_keyboard()
        switch = Switch(d)
        self.trace.next("scan-highlight .*")
        for lock in ("none", "Num_Lock"):
            with self.subTest(lock=lock):
                if lock != "none":
                    switch.press(lock)
                # Without a timer, each line the access methods write answers a switch.
                switch.press()
                self.trace.next("scan-(press|highlight) .*")
                switch.press("F11")
                self.trace.next("scan-highlight .*")
        focus = int(d.run(["xdotool", "getwindowfocus"]).stdout.strip() or 0)
        self.assertEqual(focus, held, "the focus moved")
        got = []
        while not lines.empty():
            got.append(lines.get())
        self.assertEqual([g for g in got if g[1:2] in (("F12",), ("F11",))], [],
                         "the focused program received a switch key")
        self.assertIn("only while one of its windows or another X11 program has the focus",
                      d.vk_errors())
        d.vk.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(), 0, d.vk_errors())


def keys_got(lines, count, timeout=30.0):
    """Returns (press or release, keysym) of the next `count` keys the focus holder gets. A
    switch's grab takes the focus from it for a moment, which it tells too."""
    got = []
    end = time.monotonic() + timeout
    while len(got) < count:
        try:
            line = lines.get(timeout=max(0.0, end - time.monotonic()))
        except queue.Empty:
            raise AssertionError("the focus holder got only %s" % got)
        if line[0] != "focus-lost":
            got.append(line[:2])
    return got


def nothing_more(lines):
    return [line for line in list(lines.queue) if line[0] != "focus-lost"]


class SwitchTypesIntoFocus(AccessRun):
    """--type with an editor focused: the key the key switch chooses reaches the editor, also
    when the switch is held down long enough to repeat, and once."""
    desktop_options = dict(window_manager=True)

    def step_to(self, switch, pattern):
        """Steps the highlight on until it matches `pattern`; the highlight it starts from must
        have been read."""
        for _ in range(20):
            switch.press("F11")
            if re.fullmatch(pattern, self.trace.next("scan-highlight .*")[1]):
                return
        raise AssertionError("no highlight %r: %s" % (pattern, self.desktop.vk_errors()))

    def test_a_chosen_key_reaches_the_focused_program_once(self):
        d = self.desktop
        held, lines = d.hold_focus()
        self.start(["--type", "--step-switch=F11", "DEFAULT.KMF"])
        d.find_keyboard()
        switch = Switch(d)
        self.trace.next(highlight_of("Copy Text"))
        for letter, hold in (("H", True), ("I", False)):
            self.step_to(switch, row_with(letter))
            switch.press()
            self.trace.next("scan-highlight .*")   # the row's first key
            self.step_to(switch, highlight_of(letter))
            if hold:
                # Chosen at the press; typed once the switch is up, however long it was down.
                switch.down()
                self.trace.next('scan-chosen "H"')
                time.sleep(1.0)   # past the server's delay before a held key repeats
                switch.up()
            else:
                switch.press()
            self.trace.next('scan-press "%s"' % letter)
            self.trace.next(highlight_of("Copy Text"))   # the first row again
            self.assertEqual(keys_got(lines, 2), [("press", letter.lower()),
                                                  ("release", letter.lower())])
        self.assertEqual(nothing_more(lines), [])
        focus = int(d.run(["xdotool", "getwindowfocus"]).stdout.strip() or 0)
        self.assertEqual(focus, held, "the focus moved")
        d.vk.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(), 0, d.vk_errors())


class SwitchTypesIntoFocusWithIcewm(SwitchTypesIntoFocus):
    desktop_options = dict(window_manager="icewm")


class DwellLeaving(AccessRun):
    """The pointer leaving the keyboard window ends the dwell it rested for, whichever way it
    goes; coming back straight onto the same key starts a new one."""
    desktop_options = dict(window_manager=True)

    def bare_desktop(self, window):
        """A point of the root window beside the keyboard window, and checks it is one."""
        x, y = self.desktop.client_origin(window)
        w, _ = self.client_size(window)
        point = (x + w + 100, y + 50)
        self.point(*point)
        under = self.desktop.run(["xdotool", "getmouselocation", "--shell"]).stdout
        root = self.desktop.run(["xwininfo", "-root"]).stdout
        self.assertEqual(int(re.search(r"WINDOW=(\d+)", under).group(1)),
                         int(re.search(r"Window id: (0x[0-9a-f]+)", root).group(1), 16))
        return point

    def beside(self, window, holder):
        """Moves the focus holder's window below the keyboard window (a window manager may
        have placed it under); returns its middle."""
        x, y, w, h = self.desktop.frame_rect(window)
        self.desktop.xdotool("windowmove", hex(holder), x, y + h + 20)

        def middle():
            _, hx, hy, hw, hh = self.desktop.tree(hex(holder))[0]
            return hy > y + h and (hx + hw // 2, hy + hh // 2)
        return wait_for("the focus holder below the keyboard", middle)

    def test_leaving_ends_the_dwell_and_coming_back_starts_one(self):
        d = self.desktop
        holder, lines = d.hold_focus()
        self.start(["--type", "--dwell=800", "DEFAULT.KMF"])
        window = d.find_keyboard()
        elsewhere = self.beside(window, holder)
        desktop = self.bare_desktop(window)
        x, y = d.client_origin(window)
        w, h = self.client_size(window)
        below = (x + w // 2, y + h + 40)
        band_pause = self.band_button(window, right=False)
        # way out, the key rested on and its caption, the points the pointer goes through at once
        ways = [("to another window", "[e]", "E", [elsewhere]),
                ("to the bare desktop", "[r]", "R", [desktop]),
                ("fast over the band's Pause", "[t]", "T", [band_pause, below]),
                ("fast over the band's Close", "[y]", "Y", [self.band_close(window), below])]
        for way, section, caption, path in ways:
            with self.subTest(way=way):
                self.point(*self.key_centre(window, section))
                self.trace.next('dwell-start "%s"' % caption)
                time.sleep(0.3)
                self.desktop.xdotool(*[word for p in path for word in ("mousemove", *p)])
                self.trace.next("dwell-left .*")
                time.sleep(1.0)   # past the end of the dwell on the key
                self.assertEqual([t for _, t in self.trace.unread()
                                  if t.startswith("dwell-press")], [], way)
                came = monotonic_ms()
                self.point(*self.key_centre(window, section))
                ms, _ = self.trace.next('dwell-press "%s" .*' % caption)
                self.assertGreaterEqual(ms - came, 750)
                self.assertEqual(keys_got(lines, 2), [("press", caption.lower()),
                                                      ("release", caption.lower())])
                self.point(*desktop)
                self.trace.next("dwell-left .*")
        self.assertEqual(nothing_more(lines), [])
        d.vk.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(), 0, d.vk_errors())

    def test_leaving_ends_the_repeat(self):
        d = self.desktop
        holder, lines = d.hold_focus()
        self.start(["--type", "--dwell=600", "--dwell-repeat=500", "DEFAULT.KMF"])
        window = d.find_keyboard()
        elsewhere = self.beside(window, holder)
        self.point(*self.key_centre(window, "[a]"))
        for _ in range(2):
            self.trace.next('dwell-press "A" .*')
        self.point(*elsewhere)
        self.trace.next('dwell-left "A"')
        time.sleep(1.5)   # three times the repeat
        seen = [text for _, text in self.trace.lines()]
        left = seen.index('dwell-left "A"')
        self.assertEqual([t for t in seen[left:] if t.startswith("dwell-press")], [])
        presses = len([t for t in seen[:left] if t.startswith('dwell-press "A"')])
        self.assertEqual(keys_got(lines, 2 * presses), [("press", "a"), ("release", "a")] * presses)
        self.assertEqual(nothing_more(lines), [])
        d.vk.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(), 0, d.vk_errors())


class DwellLeavingWithIcewm(DwellLeaving):
    desktop_options = dict(window_manager="icewm")


class SwitchTaken(AccessRun):
    """Another program holds the switch key: one line says so, and the mouse is the switch."""

    def test_a_switch_key_held_elsewhere_leaves_the_mouse_switch(self):
        d = self.desktop
        other = d.spawn([HELPER, "hold-key", "F12"], stdout=subprocess.PIPE, text=True)
        self.assertEqual(other.stdout.readline().strip(), "ready")
        self.start(["--step-switch=F11", "DEFAULT.KMF"])
        window = d.find_keyboard()
        self.trace.next(highlight_of("Copy Text"))
        said = [line for line in d.vk_errors().splitlines() if "switch key F12" in line]
        self.assertEqual(len(said), 1, d.vk_errors())
        self.assertIn("another program holds it", said[0])
        Switch(d).press("F11")   # the step switch is the program's own
        self.trace.next(highlight_of("Clear String"))
        x, y = d.client_origin(window)
        time.sleep(Switch.debounce)
        d.click(x + 3, y + 3)   # any mouse button on a window of the keyboard
        self.trace.next('scan-press "Clear String"')
        d.vk.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(), 0, d.vk_errors())


# What a screen reader would register for to follow the highlight and the focus.
HEARD = ("object:state-changed:selected", "object:state-changed:focused")


class ScanScreenReader(AccessRun):
    """What a screen reader is told of the highlight: each control highlighted becomes selected
    and each one left unselected, with the changes of state a listener hears; the focus stays
    where it was."""
    desktop_options = dict(screen_reader=True)

    def with_state(self, state, count=None):
        """Returns the names of the keyboard's objects in `state`, once there are `count`."""
        found = []

        def holds():
            found[:] = [o["name"] for o in self.desktop.accessible_tree()
                        if state in o["states"]]
            return count is None or len(found) == count
        wait_for("%s objects in state %s" % (count, state), holds, step=0.5)
        return found

    def test_the_highlighted_row_and_then_key_are_selected_and_told(self):
        d = self.desktop
        changes = d.listen_for_state_changes(*HEARD)
        self.start(["--step-switch=F11", "DEFAULT.KMF"])
        d.find_keyboard()
        switch = Switch(d)
        self.trace.next(highlight_of("Copy Text"))
        # Once the keyboard is in the tree, its bridge tells every change from then on; the
        # first highlight may come before.
        self.assertEqual(self.with_state("selected", 1), ["Copy Text"])
        # The window gives the focus to its first control when it is shown, and then keeps it.
        focused = self.with_state("focused", 1)
        focus = d.run(["xdotool", "getwindowfocus"]).stdout

        for then in ("Clear String", r"`  ¬"):
            switch.press("F11")
            self.trace.next("scan-highlight \"%s\".*" % re.escape(then))
        digits = self.with_state("selected", 14)
        self.assertIn("`  ¬", digits)
        told = changes.told(d.vk.pid, "selected",
                            {("Copy Text", 0), ("Clear String", 1), ("Clear String", 0)}
                            | {(name, 1) for name in digits})
        self.assertLess(told.index(("Clear String", 1)), told.index(("Clear String", 0)))

        switch.press()
        self.trace.next(highlight_of("`  ¬"))
        self.assertEqual(self.with_state("selected", 1), ["`  ¬"])
        changes.told(d.vk.pid, "selected", {(name, 0) for name in digits if name != "`  ¬"})

        self.assertEqual(self.with_state("focused"), focused, "scanning moved the focus")
        self.assertEqual(d.run(["xdotool", "getwindowfocus"]).stdout, focus)
        told_focus = {(c["name"], c["value"]) for c in changes.read
                      if (c["pid"], c["type"]) == (d.vk.pid, "object:state-changed:focused")}
        self.assertLessEqual(told_focus, {(focused[0], 1)}, "scanning moved the focus")
        d.vk.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(), 0, d.vk_errors())

    def test_a_list_entry_highlighted_is_told_selected(self):
        d = self.desktop
        # Named to come right after DEFAULT.KMF, before the whole keyboard FULL.KMF.
        with open(d.layout_path("DESK.KMF"), "wb") as f:
            f.write(original_layout())
        changes = d.listen_for_state_changes(*HEARD)
        self.start(["--step-switch=F11"])
        d.find_window("Select Keyboard to Open..")
        switch = Switch(d)
        self.trace.next(highlight_of("Key map files"))
        self.assertEqual(self.with_state("selected", 1), ["Key map files"])
        switch.press()
        self.trace.next(highlight_of("DEFAULT.KMF"))
        switch.press("F11")
        self.trace.next(highlight_of("DESK.KMF"))
        told = changes.told(d.vk.pid, "selected", {("Key map files", 0), ("DEFAULT.KMF", 1),
                                                   ("DEFAULT.KMF", 0), ("DESK.KMF", 1)})
        self.assertLess(told.index(("DEFAULT.KMF", 1)), told.index(("DEFAULT.KMF", 0)))
        self.assertEqual(self.with_state("selected", 1), ["DESK.KMF"])
        d.vk.send_signal(signal.SIGTERM)
        self.assertEqual(self.ended(), 0, d.vk_errors())


if __name__ == "__main__":
    scenario = {"dwell": Dwell, "dwell-window-manager": DwellWithWindowManager,
                "scan": Scan, "scan-window-manager": ScanWithWindowManager,
                "step": StepScan, "switch-focus": SwitchFocus,
                "switch-types-openbox": SwitchTypesIntoFocus,
                "switch-types-icewm": SwitchTypesIntoFocusWithIcewm,
                "dwell-leaving-openbox": DwellLeaving, "dwell-leaving-icewm": DwellLeavingWithIcewm,
                "screen-reader": ScanScreenReader, "switch-taken": SwitchTaken}[sys.argv[4]]
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(scenario)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
