#!/usr/bin/env python3
"""End-to-end runs of the keyboard on a tiling window manager: a headless sway of its own that
tiles each X11 window it does not float of its own accord, beside another X11 program's window.

    tiling_test.py PROGRAM HELPER RESOURCES

The program runs with QT_USE_NATIVE_WINDOWS=1, so that each of its controls is an X window whose
place can be read. Skipped, in one line, where sway cannot start.
"""

import os
import shutil
import subprocess
import sys
import unittest

from harness.desktop import parse_kmf, wait_for
from harness.sway import CannotStart, Sway

PROGRAM, HELPER, RESOURCES = sys.argv[1:4]
TITLE = "Quillomar Virtual Keyboard"


class Tiling(unittest.TestCase):
    def setUp(self):
        for tool in ("sway", "Xwayland", "swaymsg", "xhost", "xprop", "xwininfo"):
            if not shutil.which(tool):
                self.skipTest("headless sway cannot start here: %s is not installed" % tool)
        # A manager that tiles the keyboard all the same, as one that does not float a window
        # for its types would.
        rules = ['for_window [title="^%s"] floating disable' % TITLE] \
            if self._testMethodName == "test_tiled_all_the_same_its_keys_are_drawn_to_fit" else []
        self.sway = Sway(tiling=True, rules=rules)
        try:
            self.sway.__enter__()
        except CannotStart as error:
            self.skipTest("headless sway cannot start here: %s" % error)
        self.addCleanup(self.sway.__exit__)
        holder = self.sway.spawn([HELPER, "hold-focus"], stdout=subprocess.PIPE, text=True)
        holder.stdout.readline()  # its window, tiled
        with open(os.path.join(RESOURCES, "DEFAULT.KMF"), "rb") as f:
            layout = parse_kmf(f.read())
        self.layout_size = (int(layout["[main]"]["w"]), int(layout["[main]"]["h"]))
        self.keys = len(layout) - len(("[main]", "[edit controls]"))
        self.runs = 0

    def start_keyboard(self, args=()):
        """Starts the keyboard on DEFAULT.KMF; returns sway's node of its window once its keys
        are all made."""
        self.runs += 1
        folder = os.path.join(self.sway.root, "run%d" % self.runs)
        os.makedirs(os.path.join(folder, "layouts"))
        shutil.copy(os.path.join(RESOURCES, "DEFAULT.KMF"), os.path.join(folder, "layouts"))
        env = dict(self.sway.env, QT_USE_NATIVE_WINDOWS="1",
                   XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_STATE_HOME=os.path.join(folder, "state"))
        if "LSAN_OPTIONS" in env:
            env["LSAN_OPTIONS"] += ":print_suppressions=0"
        self.stderr = open(os.path.join(folder, "vk.stderr"), "w+")
        self.vk = self.sway.spawn([PROGRAM, *args, "DEFAULT.KMF"], cwd=os.path.join(folder, "layouts"),
                                  env=env, stderr=self.stderr)
        return wait_for("the keyboard's window", lambda: self.node(), timeout=60)

    def node(self):
        for node in self.sway._leaves(self.sway.swaymsg(kind="get_tree")):
            if (node.get("name") or "").startswith(TITLE) and node.get("window"):
                return node
        return None

    def tree(self, node):
        out = subprocess.run([HELPER, "tree", str(node["window"])], env=self.sway.env,
                             capture_output=True, text=True).stdout
        return [tuple(map(int, line.split())) for line in out.splitlines()]

    def outside(self, node):
        """Returns the controls that lie outside the window's client area, and the client
        area's size; None until the window shows a control for each key of the layout (it
        makes them one by one after the window is on screen)."""
        tree = self.tree(node)
        controls = [t[1:] for t in tree if t[0] == 1]
        if len(controls) < self.keys:
            return None
        _, x, y, w, h = tree[0]
        return [c for c in controls if not (
            x <= c[0] and y <= c[1] and c[0] + c[2] <= x + w and c[1] + c[3] <= y + h)], (w, h)

    def stop(self):
        self.vk.terminate()
        self.assertEqual(self.vk.wait(timeout=30), 0, self.stderr.read())

    def test_the_keyboard_floats_at_the_size_of_its_layout(self):
        self.start_keyboard()
        wait_for("the window floating at its layout's size, its keys whole",
                 lambda: self.node()["type"] == "floating_con" and
                 self.outside(self.node()) == ([], self.layout_size))
        self.stop()

    def test_tiled_all_the_same_its_keys_are_drawn_to_fit(self):
        for args in ([], ["--zoom"]):
            with self.subTest(args=args):
                self.start_keyboard(args)
                found = []

                def fits():
                    node = self.node()
                    found[:] = (node["type"],) + (self.outside(node) or ())
                    return found[0] == "con" and found[1:] and found[1] == [] and \
                        found[2][0] < self.layout_size[0]
                try:
                    wait_for("every key within the tile", fits)
                except AssertionError:
                    raise AssertionError("the window's kind, what lies outside it and its size: %s"
                                         % found)
                self.stop()


if __name__ == "__main__":
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(Tiling)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
