#!/usr/bin/env python3
"""Speed of the real keyboard on a private X server (a measurement, not a test):

    gui_bench.py PROGRAM HELPER RESOURCES [RUNS]

Prints: process start to window on screen (and Debian's xvkbd started the same way, for
comparison, when it is installed), "Copy Text" click to text readable by another program (xclip),
peak resident memory and processor use while idle.
"""

import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "gui"))
from desktop import Desktop, parse_kmf, wait_for  # noqa: E402

PROGRAM, HELPER, RESOURCES = (os.path.abspath(arg) for arg in sys.argv[1:4])
RUNS = int(sys.argv[4]) if len(sys.argv) > 4 else 5


def visible(desktop, title):
    return desktop.run(["xdotool", "search", "--onlyvisible", "--name", title]).stdout.split()


def time_to_window(desktop, args, title, cwd):
    start = time.monotonic()
    process = subprocess.Popen(args, env=desktop.env, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        wait_for(title, lambda: visible(desktop, title), step=0.002)
        return time.monotonic() - start
    finally:
        process.terminate()
        process.wait()


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def ms(values):
    return "median %.1f ms (min %.1f, max %.1f, %d runs)" % (
        statistics.median(values) * 1000, min(values) * 1000, max(values) * 1000, len(values))


def main():
    layout = parse_kmf(open(os.path.join(RESOURCES, "DEFAULT.KMF"), "rb").read())
    with Desktop(PROGRAM, HELPER, RESOURCES) as d:
        d.start_keyboard()                    # seeds the layouts folder
        d.open_first_layout()
        d.vk.terminate()
        d.vk.wait()

        starts = [time_to_window(d, [PROGRAM], "Select Keyboard to Open..", d.layouts)
                  for _ in range(RUNS)]
        print("keyboard start to window on screen:", ms(starts))
        if shutil.which("xvkbd"):
            others = [time_to_window(d, ["xvkbd"], "xvkbd", d.layouts) for _ in range(RUNS)]
            print("xvkbd start to window on screen:   ", ms(others))

        d.start_keyboard()
        window = d.open_first_layout()
        x, y = d.client_origin(window)
        copy = layout["[copy]"]
        copy_button = (x + int(copy["x"]) + int(copy["w"]) // 2,
                       y + int(copy["y"]) + int(copy["h"]) // 2)
        copies = []
        for i in range(RUNS * 2):
            key = "[a]" if i % 2 else "[b]"
            d.click_key(window, layout, "[clear]")
            d.click_key(window, layout, key)
            expected = key[1].encode()
            # xdotool itself takes ~100 ms to send a click (its own pauses), so the time counts
            # from the moment it has sent the button's release.
            d.click(*copy_button)
            start = time.monotonic()
            wait_for("the clipboard", lambda: d.clipboard() == expected, step=0.001)
            copies.append(time.monotonic() - start)
        print("'Copy Text' click sent to text read by xclip (one xclip run included):", ms(copies))

        before = cpu_seconds(d.vk.pid)
        time.sleep(5)
        idle = (cpu_seconds(d.vk.pid) - before) / 5 * 100
        print("processor use while idle: %.2f %% of one core (over 5 s)" % idle)
        print("peak resident memory: %.1f MiB" % (peak_rss_kib(d.vk.pid) / 1024))
        d.vk.terminate()
        d.vk.wait()


if __name__ == "__main__":
    main()
