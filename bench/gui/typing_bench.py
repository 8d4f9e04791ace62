#!/usr/bin/env python3
"""Speed of typing into another program (a measurement, not a test; nothing runs it on its
own):

    bench/gui/typing_bench.py BUILD [RUNS]

BUILD is a build folder with tests built (it needs app/vk, tests/gui/x11_helper and
tests/gui/wayland_pointer). From a click on a key of the keyboard, run with --type, to the key
event at the program that has the focus, on X11 (Xvfb, the tests' focus holder) and on a
headless sway (wev), side by side with `xdotool type` and `wtype` typing the same characters
into the same program, timed from their start. A click is timed from when the display server
has taken the button's release, which is when the keyboard acts. Medians in milliseconds over
RUNS rounds (30 unless told), interleaved, after one to warm up.

On sway the keyboard's window takes the focus at each click (and gives it back): XWayland then
reads afresh the key map of whichever keyboard typed last, which costs what the rows after
wtype show; the last row has the keyboard typing after itself.
"""

import os
import queue
import shutil
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gui"))
from desktop import Desktop, parse_kmf, wait_for  # noqa: E402
from gui_bench import Pointer  # noqa: E402
from sway import CannotStart, Sway  # noqa: E402

RESOURCES = os.path.join(HERE, "..", "..", "resources")
# what is typed: the layout's key for it, the keysym that arrives, what the tools are given
CHARACTERS = [("[a]", "a", "a"), ("[3]", "sterling", "\u00a3")]
LAYOUT = parse_kmf(open(os.path.join(RESOURCES, "DEFAULT.KMF"), "rb").read())


def key_centre(origin, section):
    key = LAYOUT[section]
    return (origin[0] + int(key["x"]) + int(key["w"]) // 2,
            origin[1] + int(key["y"]) + int(key["h"]) // 2)


def arrival(keys, keysym, pressed):
    """Waits for the press of `keysym` at the receiver, whose queue gives (state, keysym, time)
    with `pressed` the state of a press, and for its release; returns the time the press
    arrived."""
    press = keys.get(timeout=30)
    keys.get(timeout=30)
    if press[:2] != (pressed, keysym):
        raise AssertionError("%s arrived instead of %s" % (press, keysym))
    return press[2]


def keyboard_click(click, section, keys, keysym, pressed):
    """Clicks the key, after Shift where the character is shifted; returns the time from the
    click to the key event."""
    if section == "[3]":
        click("[lshift]")
    clicked = click(section)
    return arrival(keys, keysym, pressed) - clicked


def timed(lines, parse):
    """Returns a queue of what `parse` makes of each of `lines`, with the time it came."""
    found = queue.Queue()

    def read():
        for line in lines:
            parsed = parse(line)
            if parsed:
                found.put((*parsed, time.monotonic()))
    threading.Thread(target=read, daemon=True).start()
    return found


def measure_x11(build, runs):
    with Desktop(os.path.join(build, "app", "vk"), os.path.join(build, "tests", "gui", "x11_helper"),
                 RESOURCES) as d:
        holder = d.spawn([d.helper, "hold-focus"], stdout=subprocess.PIPE, text=True)
        holder.stdout.readline()
        keys = timed(holder.stdout, lambda line: tuple(line.split()[:2])
                     if line.startswith(("press", "release")) else None)
        d.start_keyboard(args=["--type", "DEFAULT.KMF"])
        origin = d.client_origin(d.find_keyboard())
        pointer = Pointer(d.env["DISPLAY"])

        def click(section):
            return pointer.click(*key_centre(origin, section))
        ways = {}
        for section, keysym, text in CHARACTERS:
            ways["keyboard click, %s" % text] = lambda s=section, k=keysym: keyboard_click(
                click, s, keys, k, "press")
            ways["xdotool type, %s" % text] = lambda t=text, k=keysym: xdotool(d, keys, t, k)
        return rounds(ways, runs)


def xdotool(d, keys, text, keysym):
    start = time.monotonic()
    subprocess.run(["xdotool", "type", "--delay", "0", text], env=d.env, check=True)
    return arrival(keys, keysym, "press") - start


def measure_sway(build, runs):
    try:
        sway = Sway().__enter__()
    except CannotStart as error:
        print("sway: not measured, headless sway cannot start here: %s" % error)
        return {}
    try:
        sway.give_pointer(os.path.join(build, "tests", "gui", "wayland_pointer"))
        wev = sway.start_wev()
        keys = timed(iter(wev.get, None), lambda key: key)
        wait_for("wev to have the focus", lambda: sway.focused() == ["wev"])
        folder = os.path.join(sway.root, "layouts")
        os.makedirs(folder)
        sway.spawn([os.path.join(build, "app", "vk"), "--type", "DEFAULT.KMF"], cwd=folder,
                   env=dict(sway.env, XDG_STATE_HOME=folder, XDG_CONFIG_HOME=folder))
        sway.settled_origin("Quillomar Virtual Keyboard")
        wait_for("wev to have the focus", lambda: sway.focused() == ["wev"])

        def click(section):
            x, y = key_centre(sway.settled_origin("Quillomar Virtual Keyboard"), section)
            sway.swaymsg("seat", "seat0", "cursor", "set", str(x), str(y))
            sway.swaymsg("seat", "seat0", "cursor", "press", "button1")
            sway.swaymsg("seat", "seat0", "cursor", "release", "button1")
            return time.monotonic()

        def wtype(text, keysym):
            start = time.monotonic()
            subprocess.run(["wtype", text], env=sway.env, check=True)
            return arrival(keys, keysym, "pressed") - start

        def second_click():
            keyboard_click(click, "[a]", keys, "a", "pressed")
            return keyboard_click(click, "[a]", keys, "a", "pressed")

        ways = {}
        for section, keysym, text in CHARACTERS:
            ways["keyboard click, %s" % text] = lambda s=section, k=keysym: keyboard_click(
                click, s, keys, k, "pressed")
            ways["wtype, %s" % text] = lambda t=text, k=keysym: wtype(t, k)
        # Clicked right after the keyboard typed, not after wtype: sway gives the clicked
        # window the focus, and XWayland then reads the key map of the keyboard that typed last
        # afresh when it is another one.
        ways["keyboard click, a, after the keyboard's own"] = second_click
        return rounds(ways, runs)
    finally:
        sway.__exit__()


def rounds(ways, runs):
    """Returns each way's median in milliseconds over `runs` interleaved rounds."""
    times = {name: [] for name in ways}
    for run in range(runs + 1):
        for name, way in ways.items():
            taken = way()
            if run:
                times[name].append(taken * 1000)
    return {name: statistics.median(values) for name, values in times.items()}


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    for tool in ("xdotool", "wtype"):
        if not shutil.which(tool):
            sys.exit("typing_bench: %s is not installed (scripts/install-deps test)" % tool)
    results = [("X11 (Xvfb)", measure_x11(build, runs)), ("headless sway", measure_sway(build, runs))]
    print("| desktop | what types | median, click or start to key event (ms) |")
    print("|---|---|---|")
    for desktop, medians in results:
        for name, median in medians.items():
            print("| %s | %s | %.2f |" % (desktop, name, median))


if __name__ == "__main__":
    main()
