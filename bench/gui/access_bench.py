#!/usr/bin/env python3
"""How exactly dwell and switch scanning keep their times, and what they cost while idle (a
measurement, not a test; nothing runs it on its own):

    PYTHONPATH=tests bench/gui/access_bench.py BUILD [RUNS] [--instructions]

BUILD is a build folder with app/vk and tests/harness/x11_helper. Under Xvfb without a
window manager, on an idle machine:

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
Processor time is read as gui_bench.py reads it (every thread of the process). It varies
with what else the machine runs; with --instructions the benchmark counts instead, under
callgrind (valgrind), the instructions of each of the three presses, which vary far less.
"""

import glob
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
from harness.desktop import Desktop, parse_kmf, wait_for

from gui_bench import Pointer, cpu_ms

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


def keyboard(d, args, timeout=30.0):
    d.start_keyboard(env=TRACE, args=args + ["DEFAULT.KMF"])
    window = d.find_keyboard(timeout=timeout)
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
    with Desktop(build + "/app/vk", build + "/tests/harness/x11_helper", RESOURCES) as d:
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
    with Desktop(build + "/app/vk", build + "/tests/harness/x11_helper", RESOURCES) as d:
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


def dwell_press(d, pointer, key):
    seen = len(trace_lines(d))
    move(pointer, *key)
    wait_line(d, 'dwell-press ".*" .*', seen)


def click_moving(d, pointer, key):
    # A hand comes to rest on the key before it presses, as the dwell's pointer does.
    move(pointer, *key)
    time.sleep(0.1)
    pointer.click(*key)


def click_resting(d, pointer, key):
    pointer.click(*key)


# What is measured: a dwell press and a click moving onto the key from outside first, as the
# dwell's pointer does, and a click with the pointer already on it. The pointer leaves the key
# before the first two, uncounted.
PRESSES = (("--dwell=600", dwell_press, True), ("", click_moving, True), ("", click_resting, False))


def press_figures(build, runs, figure, under=None, timeout=30.0):
    """Median of `figure(d, act)` over `runs` presses of each of PRESSES on one key, after one
    press of each left out; `under(d)` gives the command the program runs under, if any."""
    found = []
    for option in dict.fromkeys(option for option, _, _ in PRESSES):
        chosen = [(act, leaves) for wanted, act, leaves in PRESSES if wanted == option]
        # Each press plays its click, as on a user's desktop: without a sound server the
        # program would now and then try to reach one, in some presses and not in others.
        with Desktop(build + "/app/vk", build + "/tests/harness/x11_helper", RESOURCES,
                     sound_server=True) as d:
            args = [option] if option else []
            if under:
                command = under(d)
                d.program, args = command[0], command[1:] + [build + "/app/vk"] + args
            _, outside, centre = keyboard(d, args, timeout)
            pointer = Pointer(d.env["DISPLAY"])
            figures = {act: [] for act, _ in chosen}
            for run in range(runs + 1):
                for act, leaves in chosen:
                    if leaves:
                        move(pointer, *outside)
                    value = figure(d, lambda: act(d, pointer, centre("[d]")))
                    if run:
                        figures[act].append(value)
            pointer.close()
            d.vk.terminate()
            d.vk.wait(60)
        found += [statistics.median(figures[act]) for act, _ in chosen]
    return found


def processor_ms(d, act):
    time.sleep(0.3)
    before = cpu_ms(d.vk.pid)
    act()
    time.sleep(0.3)
    return cpu_ms(d.vk.pid) - before


def press_costs(build, runs):
    """Processor ms of each of PRESSES, medians."""
    return press_figures(build, runs, processor_ms)


def press_instructions(build, runs):
    """Instructions the program runs (callgrind) for each of PRESSES, medians: unlike
    processor time, much the same from run to run on a busy machine."""
    def counted(d, act):
        time.sleep(1)
        subprocess.run(["callgrind_control", "--zero", str(d.vk.pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        act()
        time.sleep(1)
        dumps = set(glob.glob(d.root + "/callgrind.*"))
        subprocess.run(["callgrind_control", "--dump", str(d.vk.pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        dump = wait_for("the count", lambda: sorted(set(glob.glob(d.root + "/callgrind.*")) -
                                                     dumps), timeout=60)[0]

        def totals():
            with open(dump) as f:
                return next((int(line.split()[1]) for line in f if line.startswith("totals:")),
                            None)
        return wait_for("the count's totals", totals, timeout=60)

    def callgrind(d):
        return ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + d.root + "/callgrind"]
    return press_figures(build, runs, counted, under=callgrind, timeout=180)


def idle_cpu(build):
    """Processor ms over 10 s in each of the three idle states."""
    found = {}
    with Desktop(build + "/app/vk", build + "/tests/harness/x11_helper", RESOURCES) as d:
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
    with Desktop(build + "/app/vk", build + "/tests/harness/x11_helper", RESOURCES) as d:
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
    runs = int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2].isdigit() else 20
    if "--instructions" in sys.argv:
        print("instructions: one dwell press %d, one click %d moving onto the key, %d already "
              "on it (medians)" % tuple(press_instructions(build, runs)))
        return
    for dwell in (600, 1500):
        errors = dwell_errors(build, dwell, runs)
        print("dwell %4d ms: press error median %.1f ms, 95th percentile %.1f ms (%d presses)"
              % (dwell, statistics.median(errors), percentile(errors, 0.95), len(errors)))
    for step in (300, 1000):
        errors = scan_errors(build, step)
        print("scan %4d ms: step error median %.1f ms, 95th percentile %.1f ms, most %.1f ms"
              " (%d steps)" % (step, statistics.median(errors), percentile(errors, 0.95),
                               max(errors), len(errors)))
    print("processor time: one dwell press %.2f ms, one click %.2f ms moving onto the key, "
          "%.2f ms already on it (medians)" % tuple(press_costs(build, runs)))
    for state, used in idle_cpu(build).items():
        print("idle over 10 s, %s: %.1f ms of processor time" % (state, used))


if __name__ == "__main__":
    main()
