#!/usr/bin/env python3
"""How exactly dwell and switch scanning keep their times, and what they cost while idle (a
measurement, not a test; nothing runs it on its own):

    bench/gui/access_bench.py BUILD [RUNS]

BUILD is a build folder with app/vk and tests/gui/x11_helper. Under Xvfb without a window
manager, on an idle machine:

- dwell press error: the pointer is moved onto a key through the X Test extension; the error
  is the time from the server having the motion to the program pressing the key (the line the
  access methods write with VK_TRACE, on the same monotonic clock), less the dwell time;
  RUNS presses (20 unless told) at 600 ms and at 1500 ms, median and 95th percentile;
- scanning step error: how far each highlight of timed scanning at 300 ms and 1000 ms comes
  from its time (one and a half steps for the first), over three rounds of the rows;
- processor time of one dwell press, and of one click on the same key both with the pointer
  moving onto it from outside first, as the dwell's does, and with the pointer already on it;
- processor use over 10 s with the pointer resting outside every control, with dwell paused
  and the pointer on a key, and once scanning has stopped.
Processor time is read as gui_bench.py reads it (every thread of the process).
"""

import os
import re
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gui"))
sys.path.insert(0, HERE)
from desktop import Desktop, parse_kmf, wait_for  # noqa: E402
from gui_bench import Pointer, cpu_ms  # noqa: E402

RESOURCES = os.path.join(HERE, "..", "..", "resources")
TRACE = {"VK_TRACE": "1", "XDG_SESSION_TYPE": "x11"}


def monotonic_ms():
    return time.clock_gettime(time.CLOCK_MONOTONIC) * 1000


def trace_lines(d):
    found = []
    for line in d.vk_errors().splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[0] == "access":
            found.append((float(parts[1]), parts[2]))
    return found


def wait_line(d, pattern, after):
    """Returns (ms, text) of the first trace line past index `after` matching `pattern`."""
    def look():
        for ms, text in trace_lines(d)[after:]:
            if re.fullmatch(pattern, text):
                return ms, text
        return None
    return wait_for(pattern, look, timeout=60, step=0.002)


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def keyboard(d, args):
    d.start_keyboard(env=TRACE, args=args + ["DEFAULT.KMF"])
    window = d.find_keyboard()
    with open(d.layout_path(), "rb") as f:
        layout = parse_kmf(f.read())
    x, y = d.client_origin(window)

    def centre(section):
        key = layout[section]
        return x + int(key["x"]) + int(key["w"]) // 2, y + int(key["y"]) + int(key["h"]) // 2
    return window, (x + 3, y + 3), centre


def move(pointer, x, y):
    """Returns the time the server had the motion."""
    pointer.xtest.XTestFakeMotionEvent(pointer.display, -1, x, y, 0)
    pointer.x11.XSync(pointer.display, False)
    return monotonic_ms()


def dwell_errors(build, dwell, runs):
    with Desktop(build + "/app/vk", build + "/tests/gui/x11_helper", RESOURCES) as d:
        _, outside, centre = keyboard(d, ["--dwell=%d" % dwell])
        pointer = Pointer(d.env["DISPLAY"])
        errors = []
        for run in range(runs):
            move(pointer, *outside)
            time.sleep(0.2)
            seen = len(trace_lines(d))
            rested = move(pointer, *centre("[a]" if run % 2 else "[s]"))
            pressed, _ = wait_line(d, 'dwell-press ".*" .*', seen)
            errors.append(pressed - rested - dwell)
        pointer.close()
        d.vk.terminate()
        return errors


def scan_errors(build, step):
    with Desktop(build + "/app/vk", build + "/tests/gui/x11_helper", RESOURCES) as d:
        d.start_keyboard(env=TRACE, args=["--scan=%d" % step, "DEFAULT.KMF"])
        d.find_keyboard()
        wait_line(d, "scan-stopped .*", 0)
        # A highlight drawn again as the window fills in is no step: the steps are the lines
        # at least half a step after the one before.
        times = []
        for ms, text in trace_lines(d):
            if text.startswith(("scan-highlight", "scan-stopped")) and \
                    (not times or ms - times[-1] >= step / 2):
                times.append(ms)
        errors = []
        for i in range(1, len(times)):
            wanted = step * 3 // 2 if i == 1 else step
            errors.append(abs(times[i] - times[i - 1] - wanted))
        d.vk.terminate()
        return errors


def press_costs(build, runs):
    """Processor ms of one dwell press, of one click with the pointer moving onto the key from
    outside first (as the dwell's does) and of one click with the pointer already on the key,
    medians."""
    def measure(d, act):
        time.sleep(0.3)
        before = cpu_ms(d.vk.pid)
        act()
        time.sleep(0.3)
        return cpu_ms(d.vk.pid) - before

    with Desktop(build + "/app/vk", build + "/tests/gui/x11_helper", RESOURCES) as d:
        _, outside, centre = keyboard(d, ["--dwell=600"])
        pointer = Pointer(d.env["DISPLAY"])
        dwelled = []

        def dwell():
            seen = len(trace_lines(d))
            move(pointer, *centre("[d]"))
            wait_line(d, 'dwell-press ".*" .*', seen)
        for run in range(runs):
            move(pointer, *outside)
            dwelled.append(measure(d, dwell))
        pointer.close()
        d.vk.terminate()
    with Desktop(build + "/app/vk", build + "/tests/gui/x11_helper", RESOURCES) as d:
        _, outside, centre = keyboard(d, [])
        pointer = Pointer(d.env["DISPLAY"])
        moved, resting = [], []

        def move_and_click():
            # A hand comes to rest on the key before it presses, as the dwell's pointer does.
            move(pointer, *centre("[d]"))
            time.sleep(0.1)
            pointer.click(*centre("[d]"))
        for run in range(runs):
            move(pointer, *outside)
            moved.append(measure(d, move_and_click))
            resting.append(measure(d, lambda: pointer.click(*centre("[d]"))))
        pointer.close()
        d.vk.terminate()
    return statistics.median(dwelled), statistics.median(moved), statistics.median(resting)


def idle_cpu(build):
    """Processor ms over 10 s in each of the three idle states."""
    found = {}
    with Desktop(build + "/app/vk", build + "/tests/gui/x11_helper", RESOURCES) as d:
        window, outside, centre = keyboard(d, ["--dwell=600"])
        pointer = Pointer(d.env["DISPLAY"])
        move(pointer, *outside)
        time.sleep(1)
        before = cpu_ms(d.vk.pid)
        time.sleep(10)
        found["dwell, pointer outside every control"] = cpu_ms(d.vk.pid) - before
        x, y = d.client_origin(window)
        _, _, _, w, h = d.tree(window)[0]
        seen = len(trace_lines(d))
        move(pointer, x + 3 + 40, y + h - 15)   # the band's "Pause"
        wait_line(d, "dwell-paused", seen)
        move(pointer, *centre("[f]"))
        time.sleep(1)
        before = cpu_ms(d.vk.pid)
        time.sleep(10)
        found["dwell paused, pointer on a key"] = cpu_ms(d.vk.pid) - before
        pointer.close()
        d.vk.terminate()
    with Desktop(build + "/app/vk", build + "/tests/gui/x11_helper", RESOURCES) as d:
        d.start_keyboard(env=TRACE, args=["--scan=300", "DEFAULT.KMF"])
        d.find_keyboard()
        wait_line(d, "scan-stopped .*", 0)
        time.sleep(1)
        before = cpu_ms(d.vk.pid)
        time.sleep(10)
        found["scanning stopped"] = cpu_ms(d.vk.pid) - before
        d.vk.terminate()
    return found


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    for dwell in (600, 1500):
        errors = dwell_errors(build, dwell, runs)
        print("dwell %4d ms: press error median %.1f ms, 95th percentile %.1f ms (%d presses)"
              % (dwell, statistics.median(errors), percentile(errors, 0.95), len(errors)))
    for step in (300, 1000):
        errors = scan_errors(build, step)
        print("scan %4d ms: step error median %.1f ms, 95th percentile %.1f ms, most %.1f ms"
              " (%d steps)" % (step, statistics.median(errors), percentile(errors, 0.95),
                               max(errors), len(errors)))
    dwelled, moved, resting = press_costs(build, runs)
    print("processor time: one dwell press %.2f ms, one click %.2f ms moving onto the key, "
          "%.2f ms already on it (medians)" % (dwelled, moved, resting))
    for state, used in idle_cpu(build).items():
        print("idle over 10 s, %s: %.1f ms of processor time" % (state, used))


if __name__ == "__main__":
    main()
