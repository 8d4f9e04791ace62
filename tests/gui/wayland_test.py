#!/usr/bin/env python3
"""End-to-end run of the keyboard typing into a native Wayland program, on a headless sway of
its own with its XWayland for the keyboard's windows:

    wayland_test.py PROGRAM POINTER RESOURCES

POINTER is the tests' wayland_pointer, which gives the headless seat a pointer. The Wayland
program holding the focus is wev; the clicks go through sway's own seat, so its focus rules
apply. Skipped, in one line, where sway cannot start.
"""

import json
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop, parse_kmf, wait_for  # noqa: E402

PROGRAM, POINTER, RESOURCES = sys.argv[1:4]
# sway refuses to run as root: it runs as this user then.
UNPRIVILEGED = 65534


class CannotStart(Exception):
    """sway, or its XWayland, did not start on this machine."""


class Sway:
    """A headless sway with XWayland, and what is started on it; all stopped on leaving."""

    def __enter__(self):
        self.processes = []
        self.root = tempfile.mkdtemp(prefix="vk-sway-")
        os.chmod(self.root, 0o711)
        self.own = os.path.join(self.root, "sway")  # sway's runtime folder and files
        self.runtime = os.path.join(self.root, "runtime")  # everyone else's
        os.makedirs(self.own, mode=0o700)
        os.makedirs(self.runtime, mode=0o700)
        as_user = []
        if os.geteuid() == 0:
            os.chown(self.own, UNPRIVILEGED, UNPRIVILEGED)
            as_user = ["setpriv", "--reuid=%d" % UNPRIVILEGED, "--regid=%d" % UNPRIVILEGED,
                       "--clear-groups"]
        config = os.path.join(self.own, "config")
        with open(config, "w") as f:
            f.write("xwayland enable\nfor_window [shell=\"xwayland\"] floating enable\n")
        os.chmod(config, 0o644)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "QT_QPA_PLATFORM")}
        self.env.update(LC_ALL="C.UTF-8", XDG_RUNTIME_DIR=self.runtime, HOME=self.root)
        sway_env = dict(self.env, XDG_RUNTIME_DIR=self.own, HOME=self.own,
                        WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                        WLR_LIBINPUT_NO_DEVICES="1")
        self.log = open(os.path.join(self.root, "sway.log"), "w+")
        try:
            self.sway = self.spawn([*as_user, "sway", "-c", config], env=sway_env,
                                   stderr=self.log)
            try:
                self.env["SWAYSOCK"] = wait_for("sway's command socket", self._socket, 30)
                self.env["WAYLAND_DISPLAY"] = os.path.join(
                    self.own, wait_for("sway's Wayland socket", self._wayland, 30))
            except AssertionError as error:
                raise CannotStart("%s (%s)" % (error, self.why_not()))
            self.env["DISPLAY"] = self._let_root_into_xwayland()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            Desktop._stop(process)
        shutil.rmtree(self.root, ignore_errors=True)
        return False

    def why_not(self):
        """Returns sway's last words, for a start that failed."""
        self.log.seek(0)
        lines = [line.strip() for line in self.log if "[ERROR]" in line]
        return lines[-1] if lines else "no message"

    def _socket(self):
        if self.sway.poll() is not None:
            raise CannotStart("sway ended: " + self.why_not())
        found = [name for name in os.listdir(self.own) if name.startswith("sway-ipc.")]
        return os.path.join(self.own, found[0]) if found else None

    def _wayland(self):
        found = [name for name in os.listdir(self.own) if re.fullmatch(r"wayland-\d+", name)]
        return found[0] if found else None

    def _let_root_into_xwayland(self):
        """XWayland admits only sway's user, and forgets what it was told once its last client
        has left: a client of sway's user stays connected while that user lets everyone else's
        programs in. Returns the display's name."""
        told = os.path.join(self.own, "display")
        script = os.path.join(self.own, "let-in")
        with open(script, "w") as f:
            f.write('xprop -root -spy > "$1.spy" &\n'
                    'until [ -s "$1.spy" ]; do sleep 0.05; done\n'
                    'xhost +si:localuser:root > /dev/null && echo "$DISPLAY" > "$1.new" &&\n'
                    'mv "$1.new" "$1"\n')
        os.chmod(script, 0o644)
        self.swaymsg("exec", "sh %s %s" % (script, told))
        try:
            wait_for("XWayland", lambda: os.path.exists(told), timeout=60)
        except AssertionError as error:
            raise CannotStart("%s (%s)" % (error, self.why_not()))
        with open(told) as f:
            return f.read().strip()

    def spawn(self, args, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        kwargs.setdefault("stderr", subprocess.DEVNULL)
        kwargs.setdefault("env", self.env)
        process = subprocess.Popen(args, **kwargs)
        self.processes.append(process)
        return process

    def swaymsg(self, *command, kind=None):
        args = ["swaymsg", *(["-t", kind] if kind else []), *command]
        result = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise AssertionError("swaymsg %s: %s%s" % (command, result.stdout, result.stderr))
        return json.loads(result.stdout)

    def windows(self):
        """Returns sway's windows: (name, app_id, focused, (x, y) of the client area)."""
        def walk(node):
            if node.get("type") in ("con", "floating_con") and not node["nodes"]:
                inner = node["window_rect"]
                yield (node.get("name"), node.get("app_id"), node["focused"],
                       (node["rect"]["x"] + inner["x"], node["rect"]["y"] + inner["y"]))
            for child in node["nodes"] + node["floating_nodes"]:
                yield from walk(child)
        return list(walk(self.swaymsg(kind="get_tree")))

    def focused(self):
        return [w[0] for w in self.windows() if w[2]]

    def click(self, x, y):
        for command in (["set", str(x), str(y)], ["press", "button1"], ["release", "button1"]):
            self.swaymsg("seat", "seat0", "cursor", *command)


class TypeIntoWayland(unittest.TestCase):
    """--type on a compositor with virtual keyboards: a native Wayland program holds the focus
    and receives the keysyms typed, in order, while the focus stays with it."""

    # section clicked, the keysym the program then receives (None: the key types nothing)
    sequence = [("[lshift]", None), ("[k]", "K"), ("[l]", "l"),
                ("[capsl]", None), ("[m]", "M"), ("[1]", "1"), ("[capsl]", None),
                ("[lshift]", None), ("[3]", "sterling"), ("[rshift]", None), ("[ocb]", "notsign"),
                ("[bckspc]", "BackSpace"), ("[enter]", "Return"), ("[tab]", "Tab"),
                ("[space]", "space"), ("[copy]", None), ("[x]", "x")]
    route = "quillomar-vk: typing into programs through the Wayland compositor's virtual keyboard\n"

    def setUp(self):
        for tool in ("sway", "Xwayland", "swaymsg", "wev", "xhost", "xprop"):
            if not shutil.which(tool):
                self.skipTest("headless sway cannot start here: %s is not installed" % tool)
        self.sway = Sway()
        try:
            self.sway.__enter__()
        except CannotStart as error:
            self.skipTest("headless sway cannot start here: %s" % error)
        self.addCleanup(self.sway.__exit__)
        self.layout = parse_kmf(open(os.path.join(RESOURCES, "DEFAULT.KMF"), "rb").read())

    def start_pointer(self):
        pointer = self.sway.spawn([POINTER], stdout=subprocess.PIPE, text=True)
        if pointer.stdout.readline().strip() != "ready":
            raise AssertionError("the seat was given no pointer")

    def start_receiver(self):
        """Starts wev; returns a queue of the keys it receives: (state, keysym)."""
        # wev writes a key event as two lines: the key's state, then its keysym.
        wev = self.sway.spawn(["stdbuf", "-oL", "wev", "-f", "wl_keyboard:key"],
                              stdout=subprocess.PIPE, text=True)
        keys = queue.Queue()

        def read():
            state = None
            for line in wev.stdout:
                found = re.search(r"state: \d+ \((\w+)\)", line)
                if found:
                    state = found.group(1)
                found = re.search(r"^\s+sym: (\S+)", line)
                if found and state:
                    keys.put((state, found.group(1)))
                    state = None
        threading.Thread(target=read, daemon=True).start()
        wait_for("wev to have the focus", lambda: self.sway.focused() == ["wev"])
        return keys

    def start_keyboard(self):
        folder = os.path.join(self.sway.root, "layouts")
        os.makedirs(folder)
        self.stderr = open(os.path.join(self.sway.root, "vk.stderr"), "w+")
        env = dict(self.sway.env, XDG_CONFIG_HOME=os.path.join(self.sway.root, "config"),
                   XDG_STATE_HOME=os.path.join(self.sway.root, "state"))
        if "LSAN_OPTIONS" in env:
            env["LSAN_OPTIONS"] += ":print_suppressions=0"
        self.vk = self.sway.spawn([PROGRAM, "--type", "DEFAULT.KMF"], cwd=folder,
                                  stderr=self.stderr, env=env)

        def keyboard():
            return [w[3] for w in self.sway.windows()
                    if (w[0] or "").startswith("Quillomar Virtual Keyboard")]
        origin = wait_for("the keyboard's window", keyboard)[0]
        wait_for("the line naming the route", lambda: self.errors() == self.route)
        return origin

    def errors(self):
        self.stderr.seek(0)
        return self.stderr.read()

    def click_key(self, origin, section):
        key = self.layout[section]
        self.sway.click(origin[0] + int(key["x"]) + int(key["w"]) // 2,
                        origin[1] + int(key["y"]) + int(key["h"]) // 2)

    def test_each_key_reaches_the_focused_wayland_program_and_the_focus_stays_there(self):
        self.start_pointer()
        keys = self.start_receiver()
        origin = self.start_keyboard()
        wait_for("the focus back with wev after the keyboard was shown",
                 lambda: self.sway.focused() == ["wev"])
        received = []
        for section, keysym in self.sequence:
            self.click_key(origin, section)
            if keysym:
                try:
                    press, release = keys.get(timeout=10), keys.get(timeout=10)
                except queue.Empty:
                    raise AssertionError("nothing reached wev after %s: %s" % (section, received))
                received.append(press[1])
                self.assertEqual((press, release), (("pressed", keysym), ("released", keysym)),
                                 "after %s: %s" % (section, received))
            wait_for("the focus with wev after clicking " + section,
                     lambda: self.sway.focused() == ["wev"])
        self.assertTrue(keys.empty(), "more came to wev: %s" % list(keys.queue))
        self.vk.terminate()
        wait_for("the keyboard to end", lambda: self.vk.poll() is not None)
        self.assertEqual(self.vk.returncode, 0)
        self.assertEqual(self.errors(), self.route)


if __name__ == "__main__":
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(TypeIntoWayland)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
