"""The GTK window of fields (gtk_fields.py) that the tests and the benchmark of the keyboard that
shows on text focus move the focus in, and the lines a helper process prints, read as they come.
"""

import queue
import re
import subprocess
import threading
import time

from harness import script
from harness.desktop import SYSTEM_PYTHON


class Lines:
    """The lines a process prints, read in a thread of their own as they come."""

    def __init__(self, stream):
        self._lines = queue.Queue()
        threading.Thread(target=lambda: [self._lines.put(line.rstrip("\n")) for line in stream],
                         daemon=True).start()
        self.seen = []

    def next(self, pattern, timeout=30.0):
        """Returns the match of the first line from now on that matches `pattern`."""
        end = time.monotonic() + timeout
        while True:
            try:
                line = self._lines.get(timeout=max(0, end - time.monotonic()))
            except queue.Empty:
                raise AssertionError("no line %r; read: %s" % (pattern, self.seen))
            self.seen.append(line)
            found = re.fullmatch(pattern, line)
            if found:
                return found

    def drain(self):
        """Returns the lines printed so far that were not read."""
        lines = []
        while not self._lines.empty():
            lines.append(self._lines.get())
        self.seen += lines
        return lines


class Fields:
    """The GTK window of fields (gtk_fields.py) on a desktop."""

    def __init__(self, desktop):
        self.process = desktop.spawn([SYSTEM_PYTHON, script("gtk_fields.py")],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.out = Lines(self.process.stdout)
        self.extents = {}
        while True:
            line = self.out.next(r"(ready|extents .*|focused .*)").group(0)
            if line == "ready":
                break
            if line.startswith("extents"):
                name, *box = line.split()[1:]
                self.extents[name] = tuple(map(int, box))

    def moved(self, name):
        """Returns the place (x, y, width, height) of the widget `name` once the window has
        been moved."""
        while True:
            found = self.out.next(r"extents %s (.*)" % name).group(1)
            box = tuple(map(int, found.split()))
            if box != self.extents[name]:
                return box

    def focus(self, *names):
        """Moves the focus through `names`, in one go; returns the time (ms) of the last move."""
        self.process.stdin.write("focus %s\n" % " ".join(names))
        self.process.stdin.flush()
        last = None
        for name in names:
            last = float(self.out.next(r"focused %s ([\d.]+)" % name).group(1))
        return last
