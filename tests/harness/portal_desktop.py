"""A real Wayland desktop of its own for the typing tests: a headless compositor with its
XWayland, and a private session bus on which the desktop's portal starts when it is first asked
for, as on a user's desktop. The desktop's variables are set before the bus starts, as a login
sets them, since the services the bus starts inherit its environment. The compositor runs as an
unprivileged user when the tests run as root (as a user's does). Everything that came to run on
the desktop is stopped when it is left: the programs started on it, then what the bus started,
then the compositor, then the bus.
"""

import os
import queue
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from . import script
from .desktop import ACCESSIBILITY_BUS_SERVICE, SESSION_BUS_CONFIG, SYSTEM_PYTHON, Desktop, \
    Guard, make_compositor_folder, start_kept, stop_marked, wait_for

GTK_ENTRY = script("gtk_entry.py")

SERVICE_FOLDER = os.path.dirname(ACCESSIBILITY_BUS_SERVICE)


class CannotStart(Exception):
    """The desktop did not start on this machine."""


class PortalDesktop:
    """A Wayland desktop named `name` (XDG_CURRENT_DESKTOP) whose bus may start the D-Bus
    services `services` (and the accessibility bus); the compositor is started on it with
    start_compositor."""

    def __init__(self, name, services, unprivileged=True):
        """unprivileged: False for a compositor that runs as the tests' own user, also root."""
        self.name = name
        self.services = services
        self.unprivileged = unprivileged
        self.clients = []
        self.compositor = None
        self.bus = None

    def __enter__(self):
        self.root = tempfile.mkdtemp(prefix="vk-portal-desktop-")
        os.chmod(self.root, 0o711)
        self.own = os.path.join(self.root, "compositor")  # its runtime folder and home
        runtime = os.path.join(self.root, "runtime")  # everyone else's
        home = os.path.join(self.root, "home")
        if self.unprivileged:
            self.as_compositor = make_compositor_folder(self.own)
        else:
            os.makedirs(self.own, mode=0o700)
            self.as_compositor = []
        for folder in (runtime, home):
            os.makedirs(folder, mode=0o700)
        self.bus_socket = os.path.join(self.root, "bus")
        self.address = "unix:path=" + self.bus_socket
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM", "PULSE_SERVER",
                                 "AT_SPI_BUS_ADDRESS", "SWAYSOCK")}
        # WAYLAND_DISPLAY names the compositor's socket before it is there.
        self.env.update(XDG_RUNTIME_DIR=runtime, HOME=home, LC_ALL="C.UTF-8",
                        XDG_CURRENT_DESKTOP=self.name, XDG_SESSION_TYPE="wayland",
                        WAYLAND_DISPLAY=os.path.join(self.own, "wayland-0"),
                        LIBGL_ALWAYS_SOFTWARE="1", DBUS_SESSION_BUS_ADDRESS=self.address)
        self.guard = Guard(self.env, self.root)
        self.log = open(os.path.join(self.root, "compositor.log"), "w+")
        try:
            self._start_bus()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        for process in reversed(self.clients):
            Desktop._stop(process)
        keep = {p.pid for p in (self.compositor, self.bus) if p}
        stop_marked(self.root, lambda pid: pid not in keep and not self._of_compositor(pid))
        if self.compositor:
            Desktop._stop(self.compositor)
        stop_marked(self.root, lambda pid: not self.bus or pid != self.bus.pid)
        if self.bus:
            Desktop._stop(self.bus)
        stop_marked(self.root)
        self.guard.close()
        self.log.close()
        shutil.rmtree(self.root, ignore_errors=True)
        return False

    def _start_bus(self):
        services = os.path.join(self.root, "services")
        os.mkdir(services)
        shutil.copy(ACCESSIBILITY_BUS_SERVICE, services)
        for name in self.services:
            shutil.copy(os.path.join(SERVICE_FOLDER, name + ".service"), services)
        config = os.path.join(self.root, "bus.conf")
        with open(config, "w") as f:
            f.write(SESSION_BUS_CONFIG % {"listen": self.address, "services": services})
        self.bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork",
                                     "--nopidfile"], env=self.env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        wait_for("the session bus", lambda: self._accepts(self.bus_socket, self.bus))

    def _accepts(self, path, process):
        """Whether the process takes connections on the socket `path`."""
        if process.poll() is not None:
            raise CannotStart("%s ended" % process.args[0] if process is self.bus else
                              "%s ended (%s)" % (self.compositor_name, self.last_words()))
        with socket.socket(socket.AF_UNIX) as probe:
            try:
                probe.connect(path)
            except OSError:
                return False
        return True

    def start_compositor(self, args, env=None):
        """Starts the compositor (as the unprivileged user when the tests run as root, unless the
        desktop was made otherwise), its messages logged, and waits until it takes clients on
        its Wayland socket."""
        own = dict(self.env, XDG_RUNTIME_DIR=self.own, HOME=self.own, **(env or {}))
        self.compositor_name = os.path.basename(args[0])
        self.compositor = subprocess.Popen([*self.as_compositor, *args], env=own,
                                           stdout=subprocess.DEVNULL, stderr=self.log)
        wait_for(self.compositor_name + "'s Wayland socket",
                 lambda: self._accepts(self.env["WAYLAND_DISPLAY"], self.compositor))

    def compositor_says(self, pattern):
        """Returns the match of the regular expression `pattern` in the compositor's messages,
        once it has said it."""
        def said():
            if self.compositor.poll() is not None:
                raise CannotStart("%s ended (%s)" % (self.compositor_name, self.last_words()))
            return re.search(pattern, self.messages())
        return wait_for("%s to say %r" % (self.compositor_name, pattern), said)

    def last_words(self):
        """Returns the compositor's last line of messages, for a start that failed."""
        self.log.seek(0)
        lines = [line.strip() for line in self.log if line.strip()]
        return lines[-1] if lines else "no message"

    def messages(self):
        self.log.seek(0)
        return self.log.read()

    def spawn(self, args, **kwargs):
        """Starts a program on the desktop; it is stopped first when the desktop is left."""
        return start_kept(self.clients, self.env, args, **kwargs)

    def start_entry(self):
        """Starts the GTK entry (gtk_entry.py) as a native Wayland program; returns its Entry
        once its window is shown."""
        process = self.spawn([SYSTEM_PYTHON, GTK_ENTRY], env=dict(self.env, GDK_BACKEND="wayland"),
                             stdout=subprocess.PIPE, text=True)
        entry = Entry(process)
        entry.until("ready")
        return entry

    # ---- What runs on the desktop ------------------------------------------------------------

    def _of_compositor(self, pid):
        """Whether the process is the compositor or one of those it started (its XWayland)."""
        while pid > 1 and self.compositor:
            if pid == self.compositor.pid:
                return True
            try:
                with open("/proc/%d/stat" % pid) as f:
                    pid = int(f.read().rpartition(")")[2].split()[1])
            except (OSError, ValueError, IndexError):
                return False
        return False


class Entry:
    """What the GTK entry says, line by line as it comes."""

    def __init__(self, process):
        self.said = []  # every line read so far
        self._lines = queue.Queue()
        threading.Thread(target=lambda: [self._lines.put(line.rstrip("\n"))
                                         for line in process.stdout], daemon=True).start()

    def until(self, wanted):
        """Returns the lines said from here up to `wanted` (as `within` finds it), with it,
        once it is said."""
        start = len(self.said)
        if not self.within(wanted, 60):
            raise AssertionError("timed out waiting for the entry to say %r (it said %s%s)" % (
                wanted, "... " if len(self.said) - start > 20 else "", self.said[start:][-20:]))
        return self.said[start:]

    def within(self, wanted, seconds):
        """Whether the entry says `wanted` within `seconds` seconds, or a line that begins with
        it and a space (a key without its code); the lines it said before are kept in
        `said`."""
        end = time.monotonic() + seconds
        while True:
            try:
                self.said.append(self._lines.get(timeout=max(0.0, end - time.monotonic())))
            except queue.Empty:
                return False
            if (self.said[-1] + " ").startswith(wanted + " "):
                return True

    @staticmethod
    def texts(lines):
        """The entry's texts, in order, that `lines` show."""
        return [line[len("text "):] for line in lines if line.startswith("text ")]
