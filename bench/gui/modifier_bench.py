#!/usr/bin/env python3
"""Speed of a key typed with Control beside the same key typed plain, on the whole PC keyboard
(FULL.KMF), into another program (a measurement, not a test; nothing runs it on its own):

    PYTHONPATH=tests bench/gui/modifier_bench.py BUILD [RUNS]

BUILD is a build folder with tests built, as for typing_bench.py, whose method this follows: on
X11 (Xvfb, the tests' focus holder) and on a headless sway (wev), in interleaved rounds (RUNS of
them, 30 unless told, after one to warm up), the time from the display server having the click's
release, and from the program having the click, to the key's press at the receiver. The modified
key is the click on "c" after one on Control, which latched it: Control goes down just before
"c", so the receiver has Control's press first, then the press of "c", which is timed.
"""

import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

import typing_bench
from typing_bench import FROM_PROGRAM, FROM_SERVER, OWN, DELIVERY, keyboard_click, p95, rounds
from harness.desktop import Desktop, parse_kmf
from harness.sway import CannotStart, Sway


RESOURCES = os.path.join(HERE, "..", "..", "resources")


def full_layout():
    sections = {}
    for name in ("FULL.KMF", "FULL.KMX"):
        with open(os.path.join(RESOURCES, name), "rb") as f:
            data = f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        sections.update(parse_kmf(data))
    return sections


class Without:
    """A receiver's keys with those of Control taken out."""

    def __init__(self, keys):
        self.keys = keys

    def get(self, timeout):
        while True:
            key = self.keys.get(timeout=timeout)
            if key[1] != "Control_L":
                return key


def ways_of(click, keys, pressed, trace):
    plain = lambda: keyboard_click(click, "[c]", keys, "c", pressed, trace)

    def with_control():
        click("[lctrl]")
        return keyboard_click(click, "[c]", keys, "c", pressed, trace)
    return {"keyboard click, c": plain, "keyboard click, c after a latched Control": with_control}


def measure_x11(build, runs):
    with Desktop(os.path.join(build, "app", "vk"),
                 os.path.join(build, "tests", "harness", "x11_helper"), RESOURCES) as d:
        keys, trace, click, _ = typing_bench.keyboard_on_x11(d, "FULL.KMF")
        return rounds(ways_of(click, keys, "press", trace), runs)


def measure_sway(build, runs):
    try:
        sway = Sway().__enter__()
    except CannotStart as error:
        print("sway: not measured, headless sway cannot start here: %s" % error)
        return {}
    try:
        sway.give_pointer(os.path.join(build, "tests", "harness", "wayland_pointer"))
        keys = Without(sway.start_wev())
        trace, click = typing_bench.keyboard_on_sway(sway, build, "FULL.KMF")
        return rounds(ways_of(click, keys, "pressed", trace), runs)
    finally:
        sway.__exit__()


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    # The typing benchmark's helpers look keys up in the layout they were given.
    typing_bench.LAYOUT = full_layout()
    typing_bench.KEYSYM_NUMBERS["c"] = 0x63
    load = os.getloadavg()
    results = [("X11 (Xvfb)", measure_x11(build, runs)), ("headless sway", measure_sway(build, runs))]
    print("%d rounds; load average %.1f at the start, %.1f at the end (%d processors)"
          % (runs, load[0], os.getloadavg()[0], os.cpu_count()))
    print("| desktop | what types | span | median (ms) | 95th percentile (ms) |")
    print("|---|---|---|---|---|")
    for desktop, times in results:
        for name in dict.fromkeys(name for name, _ in times):
            for span in (FROM_SERVER, FROM_PROGRAM, OWN, DELIVERY):
                values = times.get((name, span))
                if values:
                    print("| %s | %s | %s | %.2f | %.2f |" % (
                        desktop, name, span, statistics.median(values), p95(values)))


if __name__ == "__main__":
    main()
