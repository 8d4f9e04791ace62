#!/usr/bin/env python3
"""Speed of the real keyboard on a private X server, beside other on-screen keyboards (a
measurement, not a test; nothing runs it on its own):

    PYTHONPATH=tests bench/gui/gui_bench.py BUILD [RUNS] [LABEL=PROGRAM ...]

BUILD is a build folder (Release or RelWithDebInfo, with tests and benchmarks built: it needs
app/vk, tests/harness/x11_helper, bench/gui/start_probe, bench/gui/resize_probe and
bench/gui/qt_dialog). Further keyboard
programs, such as an older build, are measured beside it under their LABEL. Every run also
starts a bare Qt 6 Widgets dialog of one label and one button (bench/gui/qt_dialog), the
toolkit's own floor under any program of it. xvkbd and matchbox-keyboard are measured too when
installed (apt-get install xvkbd matchbox-keyboard).

All starts are interleaved, RUNS rounds (25 unless told) after one to warm up, under Xvfb
without a window manager, each program with its own session bus. A start is timed from spawn
to the server's MapNotify of the first window, and to the first drawing into it the server
reports (what the user sees first is the window drawn, not just mapped); for this keyboard also
to the keyboard window when the file list is closed at once (closing it opens DEFAULT.KMF), and
to the keyboard window started on DEFAULT.KMF (no file list: the start most users see).
Each start is also counted once in instructions up to that first drawing, under callgrind (a
figure that stays put on a busy machine, unlike the times). Then, per keyboard program:
key click to the first sound sample at a PulseAudio null sink's monitor (the first click of the
run on its own), processor time per key click, "Copy Text" to another program's paste (xclip),
and processor use while idle. Last, how soon the keyboard window is drawn again after each
step of a resize (bench/gui/resize_probe), with --zoom and without. Medians throughout.
"""

import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
from harness.desktop import Desktop, parse_kmf, wait_for

RESOURCES = os.path.join(HERE, "..", "..", "resources")
RATE = 44100
SILENT = 8  # the null sink gives exact zeros; resampling may leave a little less than this
PEERS = ("xvkbd", "matchbox-keyboard")


class Pointer:
    """Clicks through the X Test extension and knows when the server has the button's release
    (xdotool sleeps 100 ms after a click before it returns)."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtest = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.display = ctypes.c_void_p(self.x11.XOpenDisplay(display.encode()))
        if not self.display:
            raise AssertionError("cannot open the display " + display)

    def click(self, x, y):
        """Returns the time the server had taken the release."""
        self.xtest.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.xtest.XTestFakeButtonEvent(self.display, 1, True, 0)
        self.x11.XSync(self.display, False)
        time.sleep(0.01)
        self.xtest.XTestFakeButtonEvent(self.display, 1, False, 0)
        self.x11.XSync(self.display, False)
        return time.monotonic()

    def close(self):
        self.x11.XCloseDisplay(self.display)


def start_bus(desktop):
    """Starts a session bus of its own; returns its address."""
    bus = desktop.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                        stdout=subprocess.PIPE, text=True)
    return bus.stdout.readline().strip()


def cpu_ms(pid):
    """Processor time all threads of `pid` used so far, in milliseconds."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
            total += int(f.read().split()[0])
    return total / 1e6


class Recording:
    """What a null sink's monitor plays, read as it comes, each sample with the time it arrived."""

    def __init__(self, desktop, sink):
        self.samples = bytearray()
        self.arrivals = []  # (samples so far, time they had arrived)
        self.changed = threading.Condition()
        self.parec = desktop.spawn(["parec", "-d", sink + ".monitor", "--raw", "--rate=%d" % RATE,
                                    "--channels=1", "--format=s16le", "--latency-msec=2"],
                                   stdout=subprocess.PIPE)
        threading.Thread(target=self._read, daemon=True).start()
        wait_for("the recording to start", lambda: self.count() > RATE // 10)

    def _read(self):
        while data := os.read(self.parec.stdout.fileno(), 4096):
            arrived = time.monotonic()
            with self.changed:
                self.samples += data
                self.arrivals.append((len(self.samples) // 2, arrived))
                self.changed.notify_all()

    def count(self):
        with self.changed:
            return len(self.samples) // 2

    def first_sound(self, after, timeout=5.0):
        """Returns when the first sound sample past sample `after` arrived from the monitor."""
        end = time.monotonic() + timeout
        with self.changed:
            while True:
                upto = len(self.samples) // 2
                for i in range(after, upto):
                    value = int.from_bytes(self.samples[2 * i:2 * i + 2], "little", signed=True)
                    if abs(value) > SILENT:
                        # The monitor hands out 2 ms at a time, so this is late by 2 ms
                        # at most.
                        return next(arrived for count, arrived in self.arrivals if count > i)
                after = upto
                if not self.changed.wait(max(0.0, end - time.monotonic())):
                    raise AssertionError("no sound within %.0f s" % timeout)

    def wait_quiet(self, ms=100):
        """Waits until the last `ms` of the recording are silent."""
        def quiet():
            with self.changed:
                tail = self.samples[-RATE * ms // 1000 * 2:]
            return len(tail) and all(abs(int.from_bytes(tail[i:i + 2], "little", signed=True))
                                     <= SILENT for i in range(0, len(tail), 2))
        wait_for("silence", quiet, step=0.01)


def sink_floor(desktop, recording, runs=5):
    """Returns the times from handing a sound to an already open playback stream to its first
    sample at the monitor: what this way of listening adds to every click."""
    player = desktop.spawn(["pacat", "--playback", "-d", "vk_null", "--raw", "--rate=%d" % RATE,
                            "--channels=1", "--format=s16le", "--latency-msec=2"],
                           stdin=subprocess.PIPE)
    beep = (8000).to_bytes(2, "little", signed=True) * (RATE // 100)
    times = []
    for _ in range(runs + 1):
        time.sleep(0.2)
        after = recording.count()
        sent = time.monotonic()
        player.stdin.write(beep)
        player.stdin.flush()
        times.append(recording.first_sound(after) - sent)
        recording.wait_quiet()
    player.stdin.close()
    return times[1:]


def time_starts(probe, programs, runs, cwd):
    """Returns {name: {"first": [ms], "second": [ms], "peak_kib": [..], "cpu_ms": [..]}}."""
    results = {name: {} for name, _, _ in programs}
    for round_number in range(runs + 1):
        for name, args, env in programs:
            close_first = name.endswith(" keyboard window")
            command = [probe] + (["--close-first"] if close_first else []) + args
            result = subprocess.run(command, env=env, cwd=cwd, capture_output=True,
                                    text=True, timeout=60)
            if result.returncode != 0:
                raise AssertionError("%s: %s" % (name, result.stderr))
            if round_number == 0:
                continue  # warming up
            for field in result.stdout.split():
                key, value = field.split("=")
                results[name].setdefault(key, []).append(float(value))
    return results


def count_instructions(probe, programs, cwd):
    """Returns {name: millions of instructions} that each start ran up to the first drawing of
    the window it waits for, all threads together, under callgrind."""
    counted = {}
    for name, args, env in programs:
        close_first = name.endswith(" keyboard window")
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "callgrind.out")
            command = [probe, "--alarm-when-drawn"] + (["--close-first"] if close_first else [])
            command += ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + args
            result = subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True,
                                    timeout=300)
            if result.returncode != 0:
                raise AssertionError("%s under callgrind: %s" % (name, result.stderr))
            with open(out) as f:
                summary = [line for line in f if line.startswith("summary:")]
        counted[name] = int(summary[0].split()[1]) / 1e6
    return counted


def key_centre(origin, layout, section):
    key = layout[section]
    return (origin[0] + int(key["x"]) + int(key["w"]) // 2,
            origin[1] + int(key["y"]) + int(key["h"]) // 2)


def use_keyboard(d, recording, layout, clicks):
    """Starts d.program, opens the default layout and measures it in use."""
    d.start_keyboard()
    window = d.open_first_layout()
    origin = d.client_origin(window)
    pointer = Pointer(d.env["DISPLAY"])
    found = {}

    sounds = []
    cpu_before = cpu_ms(d.vk.pid)
    for _ in range(clicks):
        after = recording.count()
        released = pointer.click(*key_centre(origin, layout, "[a]"))
        sounds.append((recording.first_sound(after) - released) * 1000)
        recording.wait_quiet()
    time.sleep(0.2)
    found["cpu per key click (ms)"] = (cpu_ms(d.vk.pid) - cpu_before) / clicks
    found["first click to sound (ms)"] = sounds[0]
    found["later clicks to sound (ms)"] = statistics.median(sounds[1:])

    copies = []
    for i in range(clicks):
        section = "[a]" if i % 2 else "[b]"
        pointer.click(*key_centre(origin, layout, "[clear]"))
        pointer.click(*key_centre(origin, layout, section))
        sent = pointer.click(*key_centre(origin, layout, "[copy]"))
        wait_for("the clipboard", lambda: d.clipboard() == section[1].encode(), step=0.001)
        copies.append((time.monotonic() - sent) * 1000)
    found["Copy Text to xclip's paste (ms)"] = statistics.median(copies)

    time.sleep(1)
    before = cpu_ms(d.vk.pid)
    time.sleep(5)
    found["idle cpu (ms per s)"] = (cpu_ms(d.vk.pid) - before) / 5
    pointer.close()
    d.vk.terminate()
    d.vk.wait()
    return found


def time_resizes(d, probe, steps=30):
    """Returns {options: [ms]}: for each step of sizing the keyboard window from its own size
    to one and a half times it and back, in `steps` steps each way, the time until the program
    had drawn it at the new size."""
    results = {}
    for options in (["--zoom"], []):
        d.start_keyboard(args=[*options, "DEFAULT.KMF"])
        window = d.find_keyboard()
        _, _, _, w, h = d.tree(window)[0]
        result = subprocess.run([probe, window, str(w * 3 // 2), str(h * 3 // 2), str(steps)],
                                env=d.env, capture_output=True, text=True, timeout=300)
        if result.returncode != 0:
            raise AssertionError("resize_probe: " + result.stderr)
        results[" ".join(options) or "without --zoom"] = [
            float(ms) for ms in result.stdout.strip().partition("=")[2].split(",")]
        d.vk.terminate()
        d.vk.wait()
    return results


def table(rows, columns):
    widths = [max(len(str(r[i])) for r in rows + [columns]) for i in range(len(columns))]
    for row in [columns] + rows:
        print("  ".join(str(cell).ljust(w) for cell, w in zip(row, widths)).rstrip())
    print()


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 25
    keyboards = [("vk", os.path.join(build, "app", "vk"))]
    keyboards += [tuple(arg.split("=", 1)) for arg in sys.argv[3:]]
    keyboards = [(label, os.path.abspath(path)) for label, path in keyboards]
    probe = os.path.join(build, "bench", "gui", "start_probe")
    layout = parse_kmf(open(os.path.join(RESOURCES, "DEFAULT.KMF"), "rb").read())

    with Desktop(keyboards[0][1], os.path.join(build, "tests", "harness", "x11_helper"), RESOURCES,
                 sound_server=True) as d:
        for name in ("DEFAULT.KMF", "KEYHIT.WAV"):
            shutil.copy(os.path.join(RESOURCES, name), d.layouts)
        programs = []
        for label, path in keyboards:
            env = dict(d.env, DBUS_SESSION_BUS_ADDRESS=start_bus(d))
            programs += [(label, [path], env), (label + " keyboard window", [path], env),
                         (label + " DEFAULT.KMF", [path, "DEFAULT.KMF"], env)]
        others = [("bare Qt dialog", os.path.join(build, "bench", "gui", "qt_dialog"))]
        others += [(peer, peer) for peer in filter(shutil.which, PEERS)]
        for label, path in others:
            programs.append((label, [path], dict(d.env, DBUS_SESSION_BUS_ADDRESS=start_bus(d))))
        starts = time_starts(probe, programs, runs, d.layouts)
        instructions = count_instructions(probe, programs, d.layouts) \
            if shutil.which("valgrind") else {}

        print("Start, %d interleaved warm runs each (medians), and the instructions to the "
              "first drawing (callgrind, where installed):\n" % runs)
        base = starts.get("matchbox-keyboard", {}).get("first")
        base_paint = starts.get("matchbox-keyboard", {}).get("first_paint")
        dialog = starts["bare Qt dialog"]
        rows = []
        for name, _, _ in programs:
            r = starts[name]
            window = "second" if "second" in r else "first"
            shown = statistics.median(r[window])
            painted = statistics.median(r[window + "_paint"])
            peak = statistics.median(r["peak_kib"])
            rows.append([name, "%.1f" % shown,
                         "%.2fx" % (shown / statistics.median(base)) if base else "",
                         "%.1f" % painted,
                         "%.2fx" % (painted / statistics.median(dialog["first_paint"])),
                         "%.2fx" % (painted / statistics.median(base_paint)) if base else "",
                         "%.1f" % statistics.median(r["cpu_ms"]),
                         "%.1f" % (peak / 1024),
                         "%+.1f" % ((peak - statistics.median(dialog["peak_kib"])) / 1024),
                         "%.1f" % instructions[name] if name in instructions else ""])
        table(rows, ["program", "window on screen (ms)", "x matchbox-keyboard", "drawn (ms)",
                     "x Qt dialog", "x matchbox-keyboard", "cpu to there (ms)",
                     "peak RSS (MiB)", "- Qt dialog's (MiB)", "instructions (M)"])

        recording = Recording(d, "vk_null")
        floor = sink_floor(d, recording)
        print("Sound written to an open stream to its first sample at the monitor: %.1f ms "
              "(the listening path's own share of each click below)\n" % statistics.median(floor))
        rows = []
        for label, path in keyboards:
            d.program = path
            d.env["DBUS_SESSION_BUS_ADDRESS"] = dict((p[0], p[2]) for p in programs)[label][
                "DBUS_SESSION_BUS_ADDRESS"]
            found = use_keyboard(d, recording, layout, clicks=max(10, runs))
            rows += [[label, what, "%.2f" % value] for what, value in found.items()]
        table(rows, ["program", "in use", "value"])

    # Room for the keyboard at one and a half times its size.
    with Desktop(keyboards[0][1], os.path.join(build, "tests", "harness", "x11_helper"), RESOURCES,
                 screen="1920x1080") as d:
        shutil.copy(os.path.join(RESOURCES, "DEFAULT.KMF"), d.layouts)
        resizes = time_resizes(d, os.path.join(build, "bench", "gui", "resize_probe"))
        print("Sizing the keyboard window to 1.5 times its size and back in 60 steps, each step "
              "once the last was drawn:\n")
        rows = []
        for options, times in resizes.items():
            median = statistics.median(times)
            rows.append([options, "%.1f" % median, "%.1f" % statistics.quantiles(times, n=10)[-1],
                         "%.1f" % max(times), "%.0f" % (1000 / median)])
        table(rows, ["keyboard", "step to drawn (ms)", "90th percentile (ms)", "slowest (ms)",
                     "redraws per second"])


if __name__ == "__main__":
    main()
