#!/usr/bin/env python3
"""Speed of typing into another program (a measurement, not a test; nothing runs it on its
own):

    PYTHONPATH=tests bench/gui/typing_bench.py BUILD [RUNS]

BUILD is a build folder with tests built (it needs app/vk, tests/harness/x11_helper and
tests/harness/wayland_pointer). On X11 (Xvfb, the tests' focus holder) and on a headless sway
(wev), the keyboard, run with --type, and `xdotool type` or `wtype` type the same characters
into the same program, in interleaved rounds: RUNS of them (30 unless told) after one to warm
up. Medians and 95th percentiles in milliseconds, every time read from the monotonic clock that
all processes of the machine share:

- for a click on a key: from the display server having taken the button's release (X11: after
  XSync; sway: when `swaymsg ... cursor release` returned, which can be after the program had
  it), and from the program having the click (the "input click" line it writes with VK_TRACE
  set), to the key's press at the receiver; the latter split where the program has handed the
  key over ("typing sent"), after which the time is the display server's and the receiver's.
  The button is held 10 ms, and on sway also not at all and 100 ms;
- for a tool: from its start, and from its key request, to the key's press at the receiver.

Each receiver times its keys itself: the X11 focus holder reads the clock as it takes each
one; wev, and wtype for its request, are run with WAYLAND_DEBUG, which stamps each message with
the real-time clock (turned into the monotonic one here). The row "receiver's output read" is
how much later their lines about a key are read here. xdotool's key request is timed by strace
(apt-get install strace; without it that row is left out), in a way of its own, as strace
slows its start.

On sway the keyboard's window takes the focus at each press, and gives it back: the receiver
then draws itself anew twice (wev takes some milliseconds), and the key of a button released
before that is done waits for it, as the rows of the button held 0, 10 and 100 ms show. The
compositor hands every client the key map of whichever keyboard typed last, where that was
another keyboard, and each client reads it anew before the key: the rows "right after wtype"
and "after the keyboard's own" show what that costs. Last, after the interleaved rounds, the
receiver's window is made small (wev fills the screen otherwise), and clicks with no time held
show what its drawing cost.
"""

import ctypes
import os
import queue
import re
import shutil
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
from harness.desktop import Desktop, parse_kmf, wait_for
from harness.sway import CannotStart, Sway

from gui_bench import Pointer

RESOURCES = os.path.join(HERE, "..", "..", "resources")
# what is typed: the layout's key for it, the keysym that arrives, what the tools are given
CHARACTERS = [("[a]", "a", "a"), ("[3]", "sterling", "\u00a3")]
KEYSYM_NUMBERS = {"a": 0x61, "sterling": 0xA3}
LAYOUT = parse_kmf(open(os.path.join(RESOURCES, "DEFAULT.KMF"), "rb").read())
# the spans, in the order the table gives them
FROM_SERVER = "click's release at the server -> key at receiver"
FROM_PROGRAM = "program has the click -> key at receiver"
OWN = "  of it: program has the click -> key handed over"
DELIVERY = "  of it: key handed over -> key at receiver"
FROM_START = "tool's start -> key at receiver"
FROM_REQUEST = "tool's key request -> key at receiver"
READ_LATE = "receiver's output read, later than it had the key"
# how long a click holds the button down, as the X11 clicks do; and as long as a hand holds it
HELD, HAND = 0.01, 0.1


def key_centre(origin, section):
    key = LAYOUT[section]
    return (origin[0] + int(key["x"]) + int(key["w"]) // 2,
            origin[1] + int(key["y"]) + int(key["h"]) // 2)


class ProgramTrace:
    """The keyboard's trace lines ("TOPIC MS WHAT"), read one key after another from
    `text()`, all it wrote so far."""

    def __init__(self, text):
        self.text = text
        self.read = 0

    def lines(self):
        found = []
        for line in self.text().splitlines():
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[0] in ("input", "typing"):
                found.append((parts[0], float(parts[1]) / 1000, parts[2]))
        return found

    def key(self, keysym):
        """Returns, in seconds, when the program had the click that typed the next `keysym`
        and when it had handed its press over, once it has handed its release over too."""
        number = KEYSYM_NUMBERS[keysym]
        released = "sent 0x%x up" % number

        def done():
            lines = self.lines()[self.read:]
            ends = [i for i, line in enumerate(lines) if line[2] == released]
            return (lines[:ends[0] + 1]) if ends else None
        lines = wait_for("the program to hand over %s" % keysym, done, step=0.005)
        self.read += len(lines)
        sent = next(at for _, at, what in lines if what == "sent 0x%x down" % number)
        clicked = [at for topic, at, what in lines if topic == "input" and at <= sent]
        if not clicked:
            raise AssertionError("%s was handed over with no click before: %s" % (keysym, lines))
        return clicked[-1], sent


def arrival(keys, keysym, pressed):
    """Waits for the press of `keysym` at the receiver, whose queue gives (state, keysym, time,
    ...) with `pressed` the state of a press, and for its release; returns the press."""
    press = keys.get(timeout=30)
    keys.get(timeout=30)
    if press[:2] != (pressed, keysym):
        raise AssertionError("%s arrived instead of %s" % (press, keysym))
    return press


def keyboard_click(click, section, keys, keysym, pressed, trace):
    """Clicks the key, after Shift where the character is shifted; returns its spans."""
    if section == "[3]":
        click("[lshift]")
    released = click(section)
    came = arrival(keys, keysym, pressed)[2]
    clicked, sent = trace.key(keysym)
    return {FROM_SERVER: came - released, FROM_PROGRAM: came - clicked, OWN: sent - clicked,
            DELIVERY: came - sent}


def holder_keys(lines):
    """Returns a queue of the focus holder's keys: (state, keysym, when the holder had it, when
    its line was read)."""
    found = queue.Queue()

    def read():
        for line in lines:
            read_at = time.monotonic()
            fields = line.split()
            if fields[0] in ("press", "release"):
                found.put((fields[0], fields[1], float(fields[3]) / 1000, read_at))
    threading.Thread(target=read, daemon=True).start()
    return found


def keyboard_on_x11(d, layout):
    """Starts the focus holder and the keyboard typing into it on the desktop `d`, with
    `layout`; returns the holder's keys, the keyboard's trace, what clicks one of its keys and
    the pointer that clicks."""
    holder = d.spawn([d.helper, "hold-focus"], stdout=subprocess.PIPE, text=True)
    holder.stdout.readline()
    keys = holder_keys(holder.stdout)
    d.start_keyboard(args=["--type", layout], env={"VK_TRACE": "1"})
    trace = ProgramTrace(d.vk_errors)
    origin = d.client_origin(d.find_keyboard(layout))
    pointer = Pointer(d.env["DISPLAY"])
    return keys, trace, lambda section: pointer.click(*key_centre(origin, section)), pointer


def measure_x11(build, runs):
    with Desktop(os.path.join(build, "app", "vk"),
                 os.path.join(build, "tests", "harness", "x11_helper"), RESOURCES) as d:
        keys, trace, click, pointer = keyboard_on_x11(d, "DEFAULT.KMF")

        ways = {}
        for section, keysym, text in CHARACTERS:
            ways["keyboard click, %s" % text] = lambda s=section, k=keysym: keyboard_click(
                click, s, keys, k, "press", trace)
            ways["xdotool type, %s" % text] = lambda t=text, k=keysym: xdotool(d, keys, t, k)
            if shutil.which("strace"):
                ways["xdotool type, %s, its writes traced" % text] = \
                    lambda t=text, k=keysym: xdotool_request(d, keys, t, k, xtest_opcode(pointer))
        ways["receiver"] = lambda: read_late(click, keys, trace, "press")
        return rounds(ways, runs)


def read_late(click, keys, trace, pressed):
    """Returns how much later than the receiver had a key its line about it was read."""
    click("[a]")
    press = arrival(keys, "a", pressed)
    trace.key("a")
    return {READ_LATE: press[3] - press[2]}


def xdotool(d, keys, text, keysym):
    start = time.monotonic()
    subprocess.run(["xdotool", "type", "--delay", "0", text], env=d.env, check=True)
    return {FROM_START: arrival(keys, keysym, "press")[2] - start}


def xtest_opcode(pointer):
    major, first_event, first_error = (ctypes.c_int() for _ in range(3))
    if not pointer.x11.XQueryExtension(pointer.display, b"XTEST", ctypes.byref(major),
                                       ctypes.byref(first_event), ctypes.byref(first_error)):
        raise AssertionError("the server has no X Test extension")
    return major.value


def xdotool_request(d, keys, text, keysym, opcode):
    """Returns the time from xdotool writing its key press (an X Test FakeInput request of a
    KeyPress) to the server, as strace saw the write begin, to the key at the receiver. strace
    stops xdotool at each write, which makes this longer by the stop's length."""
    log = os.path.join(d.root, "xdotool.strace")
    subprocess.run(["strace", "-f", "-o", log, "-ttt", "-xx", "-s", "4096", "--seccomp-bpf",
                    "-e", "trace=write,writev", "xdotool", "type", "--delay", "0", text],
                   env=d.env, check=True)
    came = arrival(keys, keysym, "press")[2]
    press = "\\x%02x\\x02\\x09\\x00\\x02" % opcode  # FakeInput, 9 words, KeyPress
    with open(log) as f:
        # each line: the process (strace follows any child), the time, the call
        written = [float(line.split()[1]) for line in f if press in line]
    if not written:
        raise AssertionError("xdotool wrote no key press")
    return {FROM_REQUEST: came - (written[0] - time.clock_gettime(time.CLOCK_REALTIME)
                                  + time.monotonic())}


def debug_times(log, message):
    """Returns, as the monotonic clock's seconds, when a Wayland client run with WAYLAND_DEBUG
    sent or received each message matching `message` (a regular expression), from what it wrote
    in `log`: libwayland stamps each line with the real-time clock's microseconds, kept to 32
    bits."""
    real, monotonic = time.clock_gettime(time.CLOCK_REALTIME), time.monotonic()
    now = int(real * 1e6)
    return [monotonic - ((now - int(found.group(1)) * 1000 - int(found.group(2))) % (1 << 32)) / 1e6
            for found in re.finditer(r"^\[\s*(\d+)\.(\d+)\]\s+" + message, log, re.MULTILINE)]


class WevKeys:
    """wev's keys as the focus holder gives them: (state, keysym, when wev had it, when its line
    was read), the first from what WAYLAND_DEBUG makes wev write in `log`, a file."""

    def __init__(self, keys, log):
        self.keys, self.log, self.seen = keys, log, 0

    def get(self, timeout):
        state, keysym, read_at = self.keys.get(timeout=timeout)
        with open(self.log) as f:
            had = debug_times(f.read(), r"wl_keyboard@\d+\.key\(")[self.seen]
        self.seen += 1
        return state, keysym, had, read_at


def wtype(env, keys, text, keysym):
    start = time.monotonic()
    done = subprocess.run(["wtype", text], env=dict(env, WAYLAND_DEBUG="client"), check=True,
                          stderr=subprocess.PIPE, text=True)
    came = arrival(keys, keysym, "pressed")[2]
    requested = debug_times(done.stderr, r"-> zwp_virtual_keyboard_v1@\d+\.key\(\d+, \d+, 1\)")
    if not requested:
        raise AssertionError("wtype sent no key press:\n" + done.stderr)
    return {FROM_START: came - start, FROM_REQUEST: came - requested[0]}


def keyboard_on_sway(sway, build, layout):
    """Starts the keyboard typing on `sway` into wev, which has the focus, with `layout`; returns
    its trace and what clicks one of its keys (the section, how long the button is held), which
    returns when the click's release was done."""
    wait_for("wev to have the focus", lambda: sway.focused() == ["wev"])
    folder = os.path.join(sway.root, "layouts")
    os.makedirs(folder)
    errors = os.path.join(sway.root, "vk.errors")
    sway.spawn([os.path.join(build, "app", "vk"), "--type", layout], cwd=folder,
               env=dict(sway.env, XDG_STATE_HOME=folder, XDG_CONFIG_HOME=folder, VK_TRACE="1"),
               stderr=open(errors, "w"))
    trace = ProgramTrace(lambda: open(errors).read())
    sway.settled_origin("Quillomar Virtual Keyboard")
    wait_for("wev to have the focus", lambda: sway.focused() == ["wev"])

    def click(section, held=HELD):
        x, y = key_centre(sway.settled_origin("Quillomar Virtual Keyboard"), section)
        sway.swaymsg("seat", "seat0", "cursor", "set", str(x), str(y))
        sway.swaymsg("seat", "seat0", "cursor", "press", "button1")
        time.sleep(held)
        sway.swaymsg("seat", "seat0", "cursor", "release", "button1")
        return time.monotonic()
    return trace, click


def measure_sway(build, runs):
    try:
        sway = Sway().__enter__()
    except CannotStart as error:
        print("sway: not measured, headless sway cannot start here: %s" % error)
        return {}
    try:
        sway.give_pointer(os.path.join(build, "tests", "harness", "wayland_pointer"))
        log = os.path.join(sway.root, "wev.log")
        keys = WevKeys(sway.start_wev(debug_log=open(log, "w")), log)
        trace, click = keyboard_on_sway(sway, build, "DEFAULT.KMF")

        def typed(section, keysym, held=HELD):
            return keyboard_click(lambda s: click(s, held), section, keys, keysym, "pressed",
                                  trace)

        def second_click():
            typed("[a]", "a")
            return typed("[a]", "a")

        ways = {}
        for section, keysym, text in CHARACTERS:
            ways["keyboard click, %s" % text] = lambda s=section, k=keysym: typed(s, k)
            ways["wtype, %s" % text] = lambda t=text, k=keysym: wtype(sway.env, keys, t, k)
        # Clicked right after the keyboard typed, not after wtype: sway gives the clicked
        # window the focus, and XWayland then reads the key map of the keyboard that typed last
        # afresh when it is another one.
        ways["keyboard click, a, after the keyboard's own"] = second_click
        # The compositor hands the keyboard's key map to every client at the first key after
        # another keyboard's, and each of them reads it anew.
        ways["keyboard click, a, right after wtype"] = lambda: (
            wtype(sway.env, keys, "a", "a"), typed("[a]", "a"))[1]
        # The focus leaves the receiver at the press and comes back; a receiver draws itself
        # anew each time, and the key of a button released sooner waits for that.
        for held in (0, HAND):
            ways["keyboard click, a, button held %d ms" % (held * 1000)] = \
                lambda h=held: typed("[a]", "a", h)
        ways["receiver"] = lambda: read_late(click, keys, trace, "pressed")
        times = rounds(ways, runs)
        # Then with the receiver's window small, away from the keyboard's, which it draws anew
        # much sooner.
        sway.swaymsg('[app_id="wev"]', "floating", "enable,", "resize", "set", "120", "80,",
                     "move", "position", "900", "600")
        times.update(rounds({"keyboard click, a, button held 0 ms, receiver 120x80":
                             lambda: typed("[a]", "a", 0)}, runs))
        return times
    finally:
        sway.__exit__()


def rounds(ways, runs):
    """Returns {(way, span): [milliseconds]} over `runs` interleaved rounds."""
    times = {}
    for run in range(runs + 1):
        for name, way in ways.items():
            for span, taken in way().items():
                if run:
                    times.setdefault((name, span), []).append(taken * 1000)
    return times


def p95(values):
    return statistics.quantiles(values, n=20, method="inclusive")[18]


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    for tool in ("xdotool", "wtype"):
        if not shutil.which(tool):
            sys.exit("typing_bench: %s is not installed (scripts/install-deps test)" % tool)
    load = os.getloadavg()
    results = [("X11 (Xvfb)", measure_x11(build, runs)), ("headless sway", measure_sway(build, runs))]
    print("%d rounds; load average %.1f at the start, %.1f at the end (%d processors)"
          % (runs, load[0], os.getloadavg()[0], os.cpu_count()))
    print("| desktop | what types | span | median (ms) | 95th percentile (ms) |")
    print("|---|---|---|---|---|")
    order = [FROM_SERVER, FROM_PROGRAM, OWN, DELIVERY, FROM_START, FROM_REQUEST, READ_LATE]
    for desktop, times in results:
        names = list(dict.fromkeys(name for name, _ in times))
        for name in names:
            for span in order:
                values = times.get((name, span))
                if values:
                    print("| %s | %s | %s | %.2f | %.2f |" % (
                        desktop, name, span, statistics.median(values), p95(values)))


if __name__ == "__main__":
    main()
