"""A private desktop for driving the real keyboard program: an X server of its own, optionally a
window manager, a clipboard manager and a sound server, and the program started in a fresh
layouts folder. Used by the end-to-end tests and the GUI benchmark. Everything started here is
stopped again when the desktop is left, also when a test fails.
"""

import json
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from . import FOLDER, script


# The accessibility library's Python binding is Debian's, for the system's own interpreter.
SYSTEM_PYTHON = "/usr/bin/python3"
ATSPI_TREE = script("atspi_tree.py")


def parse_kmf(data):
    """Returns {section: {name: value}} of a key map file's bytes (Windows-1252, CR LF)."""
    sections = {}
    current = None
    for line in data.decode("cp1252").split("\r\n"):
        if line.startswith("["):
            current = sections.setdefault(line, {})
        elif current is not None and "=" in line:
            name, value = line.split("=", 1)
            current[name] = value
    return sections


# The user a compositor runs as when the tests run as root (sway refuses root).
UNPRIVILEGED = 65534


def make_compositor_folder(path):
    """Makes the folder that a compositor (and nothing else) has as its runtime folder and
    home; returns the words that start a command as the compositor's user."""
    os.makedirs(path, mode=0o700)
    if os.geteuid() != 0:
        return []
    os.chown(path, UNPRIVILEGED, UNPRIVILEGED)
    return ["setpriv", "--reuid=%d" % UNPRIVILEGED, "--regid=%d" % UNPRIVILEGED,
            "--clear-groups"]


def wait_for(what, check, timeout=30.0, step=0.02):
    """Returns check()'s first true result, polling; raises after `timeout` seconds. The time
    only bounds a failure, so it is generous for a machine busy with tests side by side."""
    end = time.monotonic() + timeout
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(step)


ACCESSIBILITY_BUS_SERVICE = "/usr/share/dbus-1/services/org.a11y.Bus.service"
# A session bus as Debian's session.conf makes it, but with the services of `services` alone,
# and open to every user's programs (a compositor may run as another user than its clients).
SESSION_BUS_CONFIG = """<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>%(listen)s</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%(services)s</servicedir>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

class StateChanges:
    """The changes of state of every program's accessible objects, as atspi_tree.py --events
    tells them, read in the order told."""

    def __init__(self, listener):
        self._lines = queue.Queue()
        threading.Thread(target=lambda: [self._lines.put(line) for line in listener.stdout],
                         daemon=True).start()
        self.read = []   # each change read so far, a dict as atspi_tree.py prints it
        try:
            ready = self._lines.get(timeout=60).strip()
        except queue.Empty:
            ready = None
        if ready != "ready":
            raise AssertionError("the listener did not start")

    def told(self, pid, kind, expected, timeout=30.0):
        """Waits until the program `pid` has told each change of state `kind` ("checked") in
        `expected`, a set of (object's name, 1 or 0), reading past every other change; returns
        that program's changes of that kind read on the way, (name, value) in order."""
        seen = []
        end = time.monotonic() + timeout
        while not expected <= set(seen):
            try:
                change = json.loads(self._lines.get(timeout=max(0, end - time.monotonic())))
            except queue.Empty:
                raise AssertionError("told %s, not all of %s" % (seen, expected))
            self.read.append(change)
            if (change["pid"], change["type"]) == (pid, "object:state-changed:" + kind):
                seen.append((change["name"], change["value"]))
        return seen


# Every process started on a desktop of the tests carries the desktop's mark in its environment,
# and so do all that those start in turn, also the ones that leave their parent (a bus's
# services, a compositor's commands): that is how they are all found again to be stopped.
MARK = "VK_TEST_DESKTOP"


def marked(mark):
    """Returns the ids of the processes that carry `mark` (other than this one)."""
    wanted = ("%s=%s" % (MARK, mark)).encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if wanted in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            pass
    return found


def running(pid):
    """Whether the process is there and not ended (an ended child of another process stays
    until that one reads its end)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rpartition(")")[2].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def stop_processes(pids):
    """Asks the processes to end, and ends those still there after 5 s."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        end = time.monotonic() + 5
        while pids and time.monotonic() < end:
            pids = [pid for pid in pids if running(pid)]
            time.sleep(0.02)


def stop_marked(mark, chosen=lambda pid: True):
    """Stops the processes that carry `mark` and that `chosen` picks."""
    stop_processes([pid for pid in marked(mark) if chosen(pid)])


class Guard:
    """Marks the environment `env` with the desktop folder `folder` as the mark, and has
    guard.py stop every process so marked and remove the folder once this process has ended,
    however it ends; close() when the desktop is left in order."""

    def __init__(self, env, folder):
        env[MARK] = folder
        read_end, self._write_end = os.pipe()
        # The guard must outlive this process, and a test killed at its time limit is ended
        # together with its children: it is started by a shell that leaves at once. It carries
        # no mark of its own.
        unmarked = {k: v for k, v in env.items() if k != MARK}
        unmarked["PYTHONPATH"] = os.path.dirname(FOLDER)
        subprocess.run(["sh", "-c", '"$0" "$@" &', sys.executable, script("guard.py"),
                        str(read_end), folder, folder], pass_fds=(read_end,), env=unmarked,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, start_new_session=True, check=True)
        os.close(read_end)

    def close(self):
        if self._write_end is not None:
            os.close(self._write_end)
            self._write_end = None


def start_kept(kept, desktop_env, args, /, **kwargs):
    """Starts `args` in `desktop_env` with its output thrown away, unless told otherwise, and
    adds it to `kept`, the processes its owner stops when it is done."""
    kwargs.setdefault("stdout", subprocess.DEVNULL)
    kwargs.setdefault("stderr", subprocess.DEVNULL)
    kwargs.setdefault("env", desktop_env)
    process = subprocess.Popen(args, **kwargs)
    kept.append(process)
    return process


class Desktop:
    """One X server (and what else was asked for) with the keyboard's tools at hand."""

    def __init__(self, program, helper, resources, window_manager=False, clipboard_manager=False,
                 sound_server=False, server_resets=False, screen="1280x1024",
                 screen_reader=False, session_bus=False):
        """window_manager: False for none, True for openbox, or the name of one ("icewm")."""
        self.program = program
        self.helper = helper
        self.resources = resources
        self.screen = screen
        self.want = dict(window_manager=window_manager, clipboard_manager=clipboard_manager,
                         sound_server=sound_server, server_resets=server_resets,
                         screen_reader=screen_reader, session_bus=session_bus)
        self.processes = []
        self.root = None
        self.env = None
        self.guard = None
        self.vk = None

    # ---- Setting up and tearing down -----------------------------------------------------

    def __enter__(self):
        self.root = tempfile.mkdtemp(prefix="vk-desktop-")
        runtime = os.path.join(self.root, "runtime")
        home = os.path.join(self.root, "home")
        self.layouts = os.path.join(self.root, "layouts")
        # The program's settings and state are the test's own, never the user's.
        self.config = os.path.join(self.root, "config")
        self.state = os.path.join(self.root, "state")
        for folder in (runtime, home, self.layouts, self.config, self.state):
            os.makedirs(folder, mode=0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PULSE_SERVER")}
        self.env.update(XDG_RUNTIME_DIR=runtime, HOME=home, LC_ALL="C.UTF-8",
                        XDG_CONFIG_HOME=self.config, XDG_STATE_HOME=self.state)
        self.guard = Guard(self.env, self.root)
        if "LSAN_OPTIONS" in self.env:
            # A sanitizer build lists the leak suppressions it used on stderr, which must stay
            # empty otherwise.
            self.env["LSAN_OPTIONS"] += ":print_suppressions=0"
        try:
            self._start_x()
            self._start_recorder()
            if self.want["window_manager"]:
                self._start_window_manager()
            if self.want["clipboard_manager"]:
                self.start_clipboard_manager()
            if self.want["sound_server"]:
                self._start_pulseaudio()
            if self.want["screen_reader"] or self.want["session_bus"]:
                self._start_session_bus()
            if self.want["screen_reader"]:
                self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            self._stop(process)
        self.processes.clear()
        if self.guard:
            stop_marked(self.root)
            self.guard.close()
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)
        return False

    def spawn(self, args, **kwargs):
        """Starts a process on this desktop; it is stopped when the desktop is left."""
        return start_kept(self.processes, self.env, args, **kwargs)

    @staticmethod
    def _stop(process):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def _start_x(self):
        # A plain server resets whenever its last client leaves, as a user's may; by default
        # it does not, so that the tools' short connections cannot interfere with a start.
        read_end, write_end = os.pipe()
        resets = [] if self.want["server_resets"] else ["-noreset"]
        self.server = self.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                  self.screen + "x24", "-nolisten", "tcp", *resets],
                                 pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number
        self.listening_sockets = self._server_sockets()

    def _server_sockets(self):
        """The number of sockets the server holds open: those it listens on, and one for each
        client it has not yet seen leave."""
        folder = "/proc/%d/fd" % self.server.pid
        sockets = 0
        for fd in os.listdir(folder):
            try:
                sockets += os.readlink(os.path.join(folder, fd)).startswith("socket:")
            except FileNotFoundError:
                pass
        return sockets

    def held_connections(self):
        """The number of client connections the server holds open."""
        return max(0, self._server_sockets() - self.listening_sockets)

    def wait_until_clients_gone(self):
        """Waits until the server has seen every client leave. A server that resets when its
        last client leaves, and sees that late (a loaded machine), would otherwise accept the
        next client's connection first and then drop it with the others when it resets."""
        wait_for("the X server to see its clients leave", lambda: self.held_connections() == 0)

    def _start_recorder(self):
        """With VK_TEST_X_RECORD naming a folder, records into a file there where each key went
        and each key grab, focus change and client message (x11_helper record), to see why a key
        went astray under load. A server that resets when its clients leave is not recorded:
        the recorder would keep it from resetting."""
        folder = os.environ.get("VK_TEST_X_RECORD")
        if not folder or self.want["server_resets"]:
            return
        log = tempfile.NamedTemporaryFile("w", dir=folder, prefix="x-", suffix=".log",
                                          delete=False)
        with log:
            self.spawn([self.helper, "record"], stdout=log)
        with open(log.name) as recorded:
            wait_for("the X recorder", lambda: recorded.readline() == "ready\n")
        print("X events recorded in " + log.name, file=sys.stderr)

    def _start_window_manager(self):
        name = self.want["window_manager"]
        name = "openbox" if name is True else name
        self.spawn({"openbox": ["openbox", "--sm-disable"]}.get(name, [name]))
        # A manager announces itself before it is done starting, and a window mapped until then
        # can stay unmapped for good: the desktop is ready once the manager frames a window.
        wait_for(name, lambda: self._root_property("_NET_SUPPORTING_WM_CHECK"))
        if self.run([self.helper, "framed"]).returncode != 0:
            raise AssertionError(name + " put no frame around a window")
        # The server announces a new keyboard with the first key a test presses through XTest,
        # and the manager then reads the key map again, takes its key bindings away and grabs
        # them again: the F4 of an Alt+F4 whose Alt was that first key went to the window
        # meanwhile. A key no one binds makes that announcement before any test presses one.
        self.xdotool("key", "shift")
        self.wm_done()

    def start_clipboard_manager(self):
        keeper = self.spawn([self.helper, "keep-clipboard"], stdout=subprocess.PIPE, text=True)
        if keeper.stdout.readline().strip() != "ready":
            raise AssertionError("the clipboard manager did not start")
        return keeper

    def _start_pulseaudio(self):
        self.spawn(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                    "--disallow-exit", "--disable-shm", "-L", "module-native-protocol-unix",
                    "-L", "module-null-sink sink_name=vk_null rate=44100 channels=1"])
        wait_for("pulseaudio", lambda: self.run(["pactl", "info"]).returncode == 0)

    def _start_session_bus(self):
        """A session bus of its own, on which the accessibility bus starts when it is first
        asked for; the programs started here describe themselves on it. It starts no other
        service: a desktop portal the machine has installed would answer in place of a test's
        stand-in, or where a test means there to be none."""
        services = os.path.join(self.root, "services")
        os.mkdir(services)
        shutil.copy(ACCESSIBILITY_BUS_SERVICE, services)
        config = os.path.join(self.root, "session-bus.conf")
        with open(config, "w") as f:
            f.write(SESSION_BUS_CONFIG % {"listen": "unix:tmpdir=" + self.root,
                                          "services": services})
        read_end, write_end = os.pipe()
        self.spawn(["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                    "--print-address=%d" % write_end], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            address = pipe.readline().strip()
        if not address:
            raise AssertionError("the session bus did not start")
        self.env.pop("AT_SPI_BUS_ADDRESS", None)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _root_property(self, name):
        result = self.run(["xprop", "-root", name])
        return result.returncode == 0 and "window id #" in result.stdout

    # ---- Tools -----------------------------------------------------------------------------

    def run(self, args, **kwargs):
        # A tool that hangs fails the test, which then still cleans up.
        kwargs.setdefault("timeout", 60)
        return subprocess.run(args, env=self.env, capture_output=True, text=True, **kwargs)

    def xdotool(self, *args):
        result = self.run(["xdotool", *map(str, args)])
        if result.returncode != 0:
            raise AssertionError("xdotool %s: %s" % (args, result.stderr))
        return result.stdout

    def clipboard(self):
        """Returns the clipboard's text as UTF-8 bytes, as another program reads it, or None."""
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"],
                                env=self.env, capture_output=True, timeout=10)
        return result.stdout if result.returncode == 0 else None

    def find_window(self, title, timeout=30.0, prefix=False, place=None):
        """Returns the id of the visible window titled `title` (or starting with it) once it
        stands in place: framed by the window manager if one runs, and with that frame wholly on
        the work area, where the program moves a framed window. With `place`, a function giving
        the place (x, y) the program gives the frame, also once the frame stands there or as near
        as the work area lets it: until its frame is known, the program places the client area."""
        window = None
        try:
            window = wait_for("window " + title, lambda: self.visible(title, prefix), timeout)[0]
            if self.want["window_manager"]:
                wait_for("the window manager to frame " + title,
                         lambda: self.frame_extents(window, None), timeout)
            given = place and place()
            wait_for("window %s in place" % title, lambda: self._in_place(window, given),
                     timeout)
            return window
        except AssertionError as error:
            frame = "its frame: %s in the work area %s; " % (
                self.frame_rect(window), self.work_area()) if window else ""
            program = "ended with %s" % self.vk.returncode if self.vk and \
                self.vk.poll() is not None else "running"
            raise AssertionError("%s; %swindows: %s; program: %s %s" % (
                error, frame, self.window_titles(), program, self.vk_errors()))

    def visible(self, title, prefix=False):
        """Returns the ids of the windows on screen titled `title` (or starting with it)."""
        pattern = "^%s%s" % (re.escape(title), "" if prefix else "$")
        return self.run(["xdotool", "search", "--onlyvisible", "--name", pattern]).stdout.split()

    def _in_place(self, window, place):
        frame = self.frame_rect(window)
        if not frame:
            return False
        x, y, w, h = frame
        left, top, width, height = self.work_area()
        if not (left <= x and top <= y and x + w <= left + width and y + h <= top + height):
            return False
        if place is None:
            return True
        # Qt's scale factor multiplies the program's pixels; its frame, known in whole screen
        # pixels, is a fraction of one of its own at a scale above 1.
        scale = float(self.vk_env.get("QT_SCALE_FACTOR", "1"))
        want = (min(max(round(place[0] * scale), left), left + width - w),
                min(max(round(place[1] * scale), top), top + height - h))
        return abs(x - want[0]) < scale and abs(y - want[1]) < scale

    def work_area(self):
        """Returns the part of the screen windows are placed on: x, y, width, height."""
        area = re.findall(r"\d+", self.run(["xprop", "-root", "_NET_WORKAREA"]).stdout
                          .partition("=")[2])
        if len(area) >= 4:
            return tuple(map(int, area[:4]))
        return (0, 0) + tuple(map(int, self.screen.split("x")))

    def find_keyboard(self, layout="DEFAULT.KMF", timeout=30.0):
        """Returns the keyboard window showing `layout` of the layouts folder once its frame
        stands where the layout places it."""
        def place():
            with open(self.layout_path(layout), "rb") as f:
                main = parse_kmf(f.read())["[main]"]
            return int(main["x"]), int(main["y"])
        return self.find_window("Quillomar Virtual Keyboard", timeout, prefix=True, place=place)

    def window_titles(self):
        found = self.run(["xdotool", "search", "--name", "."]).stdout.split()
        return [self.run(["xdotool", "getwindowname", w]).stdout.strip() for w in found]

    def client_origin(self, window):
        """Returns the screen place of the window's client area (xdotool's own report is off
        by the frame for windows a window manager framed)."""
        info = self.run(["xwininfo", "-id", window]).stdout
        place = dict(re.findall(r"Absolute upper-left ([XY]):\s+(-?\d+)", info))
        return int(place["X"]), int(place["Y"])

    def frame_extents(self, window, unframed=(0, 0, 0, 0)):
        """Returns the frame a window manager put around the window: left, right, top, bottom;
        `unframed` for a window without one."""
        extents = re.findall(r"-?\d+", self.run(["xprop", "-id", window,
                                                 "_NET_FRAME_EXTENTS"]).stdout.partition("=")[2])
        return tuple(map(int, extents)) if len(extents) == 4 else unframed

    def frame_rect(self, window):
        """Returns the window's frame on the screen: x, y, width, height; None while the
        window is not on screen."""
        tree = self.tree(window)
        if not tree:
            return None
        _, x, y, w, h = tree[0]
        left, right, top, bottom = self.frame_extents(window)
        return x - left, y - top, w + left + right, h + top + bottom

    def tree(self, window):
        """Returns (depth, x, y, width, height) on the screen of the window (depth 0) and of each
        window inside it that is on screen (a program's controls are windows of their own when
        it runs with QT_USE_NATIVE_WINDOWS=1)."""
        out = self.run([self.helper, "tree", window]).stdout
        return [tuple(map(int, line.split())) for line in out.splitlines()]

    def click(self, x, y):
        # No --sync: it waits forever when the pointer is already there. The server takes the
        # move and the click in order anyway.
        self.xdotool("mousemove", x, y, "click", "1")
        # A window manager holds a click on a window that is not the active one until it has
        # seen it; one held while it grabs its keys again after the key map changed (as when
        # the keyboard lends a key code to a symbol) can be lost with the next click behind it.
        self.wm_done()

    def key(self, name):
        self.xdotool("key", name)

    def activate(self, window):
        """Has the window manager make the window the active one, and waits until it is done
        with that: it takes its key bindings away meanwhile, and a key pressed then would not be
        its own."""
        self.xdotool("windowactivate", "--sync", window)
        self.wm_done()

    def wm_done(self):
        """Waits until the window manager, if one runs, has handled all asked of it so far."""
        if self.want["window_manager"] and self.run([self.helper, "wm-done"]).returncode != 0:
            raise AssertionError("the window manager did not answer")

    def size_by_frame(self, window, dx, dy):
        """Drags the lower right corner of the window's frame by dx, dy as a user would, in ten
        steps, and waits until the window has that size and the window manager let go of it."""
        _, x, y, w, h = self.tree(window)[0]
        _, right, _, bottom = self.frame_extents(window)
        corner = (x + w + right - 2, y + h + bottom - 2)
        self.xdotool("mousemove", "--sync", *corner)
        self.xdotool("mousedown", "1")
        for step in range(1, 11):
            self.xdotool("mousemove", "--sync", corner[0] + dx * step // 10,
                         corner[1] + dy * step // 10)
        self.xdotool("mouseup", "1")
        wait_for("the window to be sized", lambda: self.tree(window)[0][3:] == (w + dx, h + dy))
        # Until the window manager lets go, it takes Alt+F4 as part of the sizing.
        wait_for("the window manager to let go",
                 lambda: self.run([self.helper, "grab-free"]).returncode == 0)

    def close_box(self, window):
        """Presses the window's close box: the window manager's close on Alt+F4, or the same
        request sent straight to the window when there is no window manager."""
        if self.want["window_manager"]:
            self.activate(window)
            self.key("alt+F4")
        else:
            subprocess.run([self.helper, "close", window], env=self.env, check=True)

    # ---- The keyboard program ------------------------------------------------------------

    def start_keyboard(self, env=None, args=()):
        """Starts the program with `args` in the layouts folder, with `env` added to its
        environment; returns the process."""
        # The program shares the file's offset, which reading it moves: its lines are appended
        # wherever that offset stands, or they would land over what was read. Each start begins
        # the file afresh.
        self.vk_stderr = open(os.open(os.path.join(self.root, "vk.stderr"),
                                      os.O_RDWR | os.O_CREAT | os.O_TRUNC | os.O_APPEND, 0o600),
                              "a+")
        self.vk_env = dict(self.env, **(env or {}))
        self.vk = self.spawn([self.program, *args], cwd=self.layouts, stderr=self.vk_stderr,
                             env=self.vk_env)
        return self.vk

    def hold_focus(self):
        """Starts the focus holder (x11_helper hold-focus), another program that takes the focus
        and tells each key it gets; returns its window id and a queue of what it prints:
        ("press" or "release", keysym, key code, time), or ("focus-lost",)."""
        holder = self.spawn([self.helper, "hold-focus"], stdout=subprocess.PIPE, text=True)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(tuple(line.split())) for line in holder.stdout],
                         daemon=True).start()
        try:
            return int(lines.get(timeout=30)[0], 16), lines
        except queue.Empty:
            raise AssertionError("the focus holder's window was not shown")

    def accessible_tree(self):
        """Returns the keyboard's accessible objects as a screen reader finds them through
        AT-SPI (atspi_tree.py's list): empty while the registry does not know the program yet.
        Needs a desktop made with screen_reader=True."""
        result = self.run([SYSTEM_PYTHON, ATSPI_TREE, str(self.vk.pid)])
        if result.returncode != 0:
            raise AssertionError("atspi_tree.py failed: " + result.stderr)
        return json.loads(result.stdout)

    def listen_for_state_changes(self, *events):
        """Starts listening through AT-SPI, as a screen reader does, to every program's changes
        of state of the kinds `events` names ("object:state-changed:selected"; every kind when
        none is given); returns a StateChanges. Needs a desktop made with screen_reader=True."""
        return StateChanges(self.spawn([SYSTEM_PYTHON, ATSPI_TREE, "--events", *events],
                                       stdout=subprocess.PIPE, text=True))

    def vk_processor_seconds_over(self, seconds):
        """Returns the processor time the keyboard uses in the next `seconds`."""
        def used():
            with open("/proc/%d/stat" % self.vk.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        before = used()
        time.sleep(seconds)
        return used() - before

    def vk_errors(self):
        self.vk_stderr.seek(0)
        return self.vk_stderr.read()

    def layout_path(self, name="DEFAULT.KMF"):
        return os.path.join(self.layouts, name)

    def open_first_layout(self):
        """Opens the first layout of the file choice; returns the keyboard window's id."""
        chooser = self.find_window("Select Keyboard to Open..")
        x, y = self.client_origin(chooser)
        self.click(x + 23 + 30, y + 10 + 8)   # the list box's first entry
        self.click(x + 4 * 6 // 4 + 27, y + 121 * 13 // 8 + 20)   # "Open"
        return self.find_keyboard()

    def click_key(self, window, layout, section):
        """Clicks the middle of the key stored under `section` (e.g. "[a]") of `layout`."""
        x, y = self.client_origin(window)
        key = layout[section]
        self.click(x + int(key["x"]) + int(key["w"]) // 2, y + int(key["y"]) + int(key["h"]) // 2)

    def answer_save(self, window, save, while_asked=None):
        """Closes the keyboard window and answers the save question with the keyboard, after
        calling while_asked() if given."""
        self.close_box(window)
        question = self.find_window("Save")
        if while_asked:
            while_asked()
        if self.want["window_manager"]:
            self.activate(question)
        self.key("Return" if save else "Escape")
        wait_for("the keyboard to end", lambda: self.vk.poll() is not None)
        return self.vk.returncode
