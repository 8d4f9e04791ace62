"""A headless sway of its own, with its XWayland, for the Wayland end-to-end tests and the typing
benchmark: sway runs as an unprivileged user when started as root (it refuses root), and lets
root's programs into its XWayland. Everything started here is stopped when it is left.
"""

import json
import os
import queue
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from .desktop import Desktop, Guard, make_compositor_folder, start_kept, stop_marked, wait_for


class CannotStart(Exception):
    """sway, or its XWayland, did not start on this machine."""


class Sway:
    """A headless sway with XWayland, and what is started on it; all stopped on leaving. Its
    X11 windows float, unless it is made `tiling`: then it tiles every window it does not float
    of its own accord, and follows the lines of its configuration given in `rules`."""

    def __init__(self, tiling=False, rules=()):
        self.tiling = tiling
        self.rules = rules

    def __enter__(self):
        self.processes = []
        self.root = tempfile.mkdtemp(prefix="vk-sway-")
        os.chmod(self.root, 0o711)
        self.own = os.path.join(self.root, "sway")  # sway's runtime folder and files
        self.runtime = os.path.join(self.root, "runtime")  # everyone else's
        as_user = make_compositor_folder(self.own)
        os.makedirs(self.runtime, mode=0o700)
        config = os.path.join(self.own, "config")
        with open(config, "w") as f:
            f.write("xwayland enable\n")
            if not self.tiling:
                f.write("for_window [shell=\"xwayland\"] floating enable\n")
            f.writelines(rule + "\n" for rule in self.rules)
        os.chmod(config, 0o644)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "QT_QPA_PLATFORM")}
        self.env.update(LC_ALL="C.UTF-8", XDG_RUNTIME_DIR=self.runtime, HOME=self.root)
        self.guard = Guard(self.env, self.root)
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
        # What sway started (its XWayland, the commands it ran) has left it.
        stop_marked(self.root)
        self.guard.close()
        shutil.rmtree(self.root, ignore_errors=True)
        return False

    def why_not(self):
        """Returns sway's last words, for a start that failed."""
        self.log.seek(0)
        lines = [line.strip() for line in self.log if "[ERROR]" in line]
        return lines[-1] if lines else "no message"

    def _socket(self):
        """sway's command socket once sway listens on it: the file is there from its bind on,
        and a swaymsg that came before the listen could not connect."""
        if self.sway.poll() is not None:
            raise CannotStart("sway ended: " + self.why_not())
        found = [name for name in os.listdir(self.own) if name.startswith("sway-ipc.")]
        if not found:
            return None
        path = os.path.join(self.own, found[0])
        with socket.socket(socket.AF_UNIX) as probe:
            try:
                probe.connect(path)
            except OSError:
                return None
        return path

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
            # Without an XWayland the spy ends at once, and so does the script, saying so.
            f.write('xprop -root -spy > "$1.spy" 2> "$1.failed" & spy=$!\n'
                    'until [ -s "$1.spy" ]; do\n'
                    '    kill -0 $spy 2> /dev/null || { echo >> "$1.failed"; exit 1; }\n'
                    '    sleep 0.05\n'
                    'done\n'
                    'xhost +si:localuser:root > /dev/null && echo "$DISPLAY" > "$1.new" &&\n'
                    'mv "$1.new" "$1"\n')
        os.chmod(script, 0o644)
        self.swaymsg("exec", "sh %s %s" % (script, told))
        def started():
            # sway takes XWayland's display from the first 33 numbers; on a machine running
            # as many X servers it has none.
            self.log.seek(0)
            if "Failed to start Xwayland" in self.log.read():
                raise CannotStart("sway could not start XWayland (%s)" % self.why_not())
            try:
                with open(told + ".failed") as failed:
                    said = failed.read()
            except FileNotFoundError:
                said = ""
            if said.endswith("\n"):
                raise CannotStart("no XWayland answered (%s)" % (
                    said.strip().splitlines() or ["xprop said nothing"])[0])
            return os.path.exists(told)
        try:
            wait_for("XWayland", started, timeout=60)
        except AssertionError as error:
            raise CannotStart("%s (%s)" % (error, self.why_not()))
        with open(told) as f:
            return f.read().strip()

    def spawn(self, args, **kwargs):
        return start_kept(self.processes, self.env, args, **kwargs)

    def swaymsg(self, *command, kind=None):
        args = ["swaymsg", *(["-t", kind] if kind else []), *command]
        result = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise AssertionError("swaymsg %s: %s%s" % (command, result.stdout, result.stderr))
        return json.loads(result.stdout)

    def windows(self):
        """Returns sway's windows: (name, app_id, focused, (x, y) of the client area)."""
        return [(node.get("name"), node.get("app_id"), node["focused"],
                 (node["rect"]["x"] + node["window_rect"]["x"],
                  node["rect"]["y"] + node["window_rect"]["y"]))
                for node in self._leaves(self.swaymsg(kind="get_tree"))]

    @staticmethod
    def _leaves(node):
        if node.get("type") in ("con", "floating_con") and not node["nodes"]:
            yield node
        for child in node["nodes"] + node["floating_nodes"]:
            yield from Sway._leaves(child)

    def settled_origin(self, title):
        """Returns the (x, y) of the client area of the window whose name starts with `title`,
        once sway and its XWayland agree on the window's place and size. Right after mapping a
        window, sway's tree can hold its frame with the title not yet laid out, the client area
        then where the title goes, above where XWayland has the window: clicks aimed by that
        would land a title's height too high."""
        def agreed():
            for node in self._leaves(self.swaymsg(kind="get_tree")):
                if not (node.get("name") or "").startswith(title) or not node.get("window"):
                    continue
                inner = node["window_rect"]
                told = (node["rect"]["x"] + inner["x"], node["rect"]["y"] + inner["y"],
                        inner["width"], inner["height"])
                info = subprocess.run(["xwininfo", "-id", str(node["window"])], env=self.env,
                                      capture_output=True, text=True).stdout
                found = [re.search(r"%s:\s+(-?\d+)" % field, info) for field in (
                    "Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
                if all(found) and tuple(int(f.group(1)) for f in found) == told:
                    return told[:2]
            return None
        return wait_for("sway and XWayland to agree where %s is" % title, agreed)

    def focused(self):
        return [w[0] for w in self.windows() if w[2]]

    def click(self, x, y):
        """Clicks at (x, y) as fast as a hand can: sway takes the press and the release in one
        message, so that the program gets them at once."""
        self.swaymsg("; ".join("seat seat0 cursor " + command for command in (
            "set %d %d" % (x, y), "press button1", "release button1")))

    def give_pointer(self, program):
        """Gives the seat a pointer with the tests' `program` (wayland_pointer): a headless seat
        has none, and its clients then get no pointer events."""
        pointer = self.spawn([program], stdout=subprocess.PIPE, text=True)
        if pointer.stdout.readline().strip() != "ready":
            raise AssertionError("the seat was given no pointer")

    def start_wev(self, debug_log=None, modifiers=False):
        """Starts wev, a Wayland program that prints the keys it receives; returns a queue of
        them: ("pressed" or "released", keysym name, the monotonic clock's seconds when its line
        was read). With `debug_log`, a file, wev writes there each Wayland message it receives
        and sends, with the time (WAYLAND_DEBUG). With `modifiers`, each change of the
        modifiers the compositor tells comes in the queue too: ("modifiers", the depressed
        modifiers' mask, the time)."""
        # wev writes a key event as two lines: the key's state, then its keysym.
        debug = dict(env=dict(self.env, WAYLAND_DEBUG="client"), stderr=debug_log) \
            if debug_log else {}
        told = ["-f", "wl_keyboard:modifiers"] if modifiers else []
        wev = self.spawn(["stdbuf", "-oL", "wev", "-f", "wl_keyboard:key"] + told,
                         stdout=subprocess.PIPE, text=True, **debug)
        keys = queue.Queue()

        def read():
            state = None
            for line in wev.stdout:
                found = re.search(r"state: \d+ \((\w+)\)", line)
                if found:
                    state = found.group(1)
                found = re.search(r"^\s+sym: (\S+)", line)
                if found and state:
                    keys.put((state, found.group(1), time.monotonic()))
                    state = None
                found = re.search(r"depressed: ([0-9a-fA-F]+)", line)
                if found:
                    keys.put(("modifiers", int(found.group(1), 16), time.monotonic()))
        threading.Thread(target=read, daemon=True).start()
        return keys
