#!/usr/bin/env python3
"""How soon the keyboard that shows on text focus is on the screen, and what it costs while
hidden (a measurement, not a test; nothing runs it on its own):

    PYTHONPATH=tests bench/gui/autoshow_bench.py BUILD [RUNS]

BUILD is a build folder with app/vk and tests/harness/x11_helper. Under Xvfb with openbox and a
session bus of its own, on an idle machine:

- focus to mapped: a GTK entry takes the focus (the time its program has it, on the monotonic
  clock); the time until the X server maps the keyboard's frame (as a client watching the root
  window is told, on the same clock); RUNS times (20 unless told), median and 95th percentile,
  the button taking the focus back and the keyboard hiding between runs;
- processor time of the keyboard over 10 s while it is hidden, the button having the focus,
  read as gui_bench.py reads it (every thread of the process).
"""

import os
import statistics
import subprocess
import sys
import time

from harness.desktop import Desktop
from harness.fields import Fields, Lines

from gui_bench import cpu_ms

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "..", "resources")


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    with Desktop(build + "/app/vk", build + "/tests/harness/x11_helper", RESOURCES,
                 window_manager=True, session_bus=True) as d:
        d.start_keyboard(env={"VK_TRACE": "1"}, args=["--auto-show", "DEFAULT.KMF"])
        while "focus " not in d.vk_errors() or " listening" not in d.vk_errors():
            time.sleep(0.05)
        fields = Fields(d)
        maps = Lines(d.spawn([d.helper, "maps"], stdout=subprocess.PIPE, text=True).stdout)
        maps.next("ready")
        latencies = []
        for _ in range(runs):
            focused = fields.focus("entry")
            mapped = float(maps.next(r"map \S+ ([\d.]+)").group(1))
            latencies.append(mapped - focused)
            fields.focus("button")
            maps.next(r"unmap .*")
            time.sleep(0.2)
        time.sleep(1)
        before = cpu_ms(d.vk.pid)
        time.sleep(10)
        hidden = cpu_ms(d.vk.pid) - before
        d.vk.terminate()
    print("focus to mapped: median %.1f ms, 95th percentile %.1f ms, most %.1f ms (%d runs)"
          % (statistics.median(latencies), percentile(latencies, 0.95), max(latencies), runs))
    print("processor time while hidden: %.1f ms over 10 s" % hidden)


if __name__ == "__main__":
    main()
