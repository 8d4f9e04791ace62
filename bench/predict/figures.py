#!/usr/bin/env python3
"""The figures of word prediction, by the program's own --estimate on the held-out texts of
texts/ (see texts/make_texts.py): key stroke savings with 5 and with 1 suggestion, after learning
10,000 words of the same writer, and words per minute by scanning at a 600 ms step with and
without the row; then, where Xvfb is installed, the memory of the real program with the row and
without it, a second after its window shows.

    bench/predict/figures.py build-ci/app/vk
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TEXTS = os.path.join(HERE, "texts")
HELD_OUT = ["fiction", "factual", "letters"]


SETTINGS = os.path.join(tempfile.mkdtemp(), "none.conf")
open(SETTINGS, "w").close()


def estimate(program, text, *options):
    """Returns the lines of --estimate as a dictionary, with no settings but `options`."""
    result = subprocess.run([program, "--settings=" + SETTINGS, "--estimate=" + text, *options],
                            check=True, capture_output=True, text=True)
    return dict(line.split(": ", 1) for line in result.stdout.splitlines())


def savings(lines):
    return float(lines["key stroke savings"].rstrip(" %"))


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def memory_of(program, *options):
    """Returns the resident memory in KiB of the program showing DEFAULT.KMF, a second after it
    started, on a private X server."""
    folder = tempfile.mkdtemp()
    try:
        shutil.copy(os.path.join(os.path.dirname(program), "DEFAULT.KMF"), folder)
        display = ":%d" % (90 + os.getpid() % 100)
        server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x800x24"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=folder, XDG_STATE_HOME=folder)
        keyboard = subprocess.Popen([program, *options, "DEFAULT.KMF"], cwd=folder, env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(2)
        used = resident_kib(keyboard.pid)
        keyboard.terminate()
        keyboard.wait(timeout=10)
        server.terminate()
        server.wait(timeout=10)
        return used
    finally:
        shutil.rmtree(folder)


def main():
    program = os.path.abspath(sys.argv[1])
    text = lambda name: os.path.join(TEXTS, name + ".txt")
    print("key stroke savings (%), held-out texts:")
    print("  %-10s %8s %8s" % ("text", "5 words", "1 word"))
    for name in HELD_OUT:
        five = savings(estimate(program, text(name), "--predict=5"))
        one = savings(estimate(program, text(name), "--predict=1"))
        print("  %-10s %8.1f %8.1f" % (name, five, one))
    alone = savings(estimate(program, text("fiction"), "--predict=5"))
    learnt = savings(estimate(program, text("fiction"), "--predict=5",
                              "--learn-from=" + text("learn-same-writer")))
    print("after learning 10,000 words of the same writer (fiction, 5 words): %.1f -> %.1f "
          "(%+.1f points)" % (alone, learnt, learnt - alone))
    print("scanning at 600 ms, words per minute without / with the row (5 words):")
    for name in HELD_OUT:
        lines = estimate(program, text(name), "--predict=5", "--scan=600")
        without = float(lines["words per minute by scanning without suggestions"])
        with_row = float(lines["words per minute by scanning with suggestions"])
        print("  %-10s %5.1f / %5.1f  (x%.2f; switch presses %s / %s)" % (
            name, without, with_row, with_row / without,
            lines["switch presses without suggestions"],
            lines["switch presses with suggestions"]))
    if shutil.which("Xvfb"):
        without = memory_of(program)
        with_row = memory_of(program, "--predict")
        print("resident memory a second after start: %.1f MiB without the row, %.1f MiB with it "
              "(%+.1f MiB)" % (without / 1024, with_row / 1024, (with_row - without) / 1024))


if __name__ == "__main__":
    main()
