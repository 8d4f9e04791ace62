#!/usr/bin/env python3
"""End-to-end runs of the keyboard typing through the desktop portal of a real desktop, headless,
of the test's own (portal_desktop.py): a native Wayland program (the GTK entry) holds the focus,
the keyboard runs on the desktop's XWayland, is clicked there with xdotool and types into the
entry. One desktop per run:

    real_desktops_test.py PROGRAM RESOURCES DESKTOP

Desktops: gnome, plasma. Skipped, in one line, where the desktop cannot start.
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import unittest

import harness
from harness.desktop import SYSTEM_PYTHON, parse_kmf, wait_for
from harness.portal_desktop import SERVICE_FOLDER, CannotStart, PortalDesktop

PROGRAM, RESOURCES = sys.argv[1:3]
PORTAL = "org.freedesktop.portal.Desktop"


def python_has(*modules):
    """Whether the system's interpreter has the GObject modules (name, version)."""
    check = "import gi\n" + "".join("gi.require_version(%r, %r)\n" % m for m in modules) + \
        "from gi.repository import " + ", ".join(name for name, _ in modules)
    return subprocess.run([SYSTEM_PYTHON, "-c", check], capture_output=True).returncode == 0


class TypeIntoRealDesktop(unittest.TestCase):
    """--type on a real desktop: "Hi" clicked on the keyboard reaches the focused entry through
    the desktop's portal, and a character its layout lacks is named in one line."""

    route = ("quillomar-vk: typing into programs through the desktop portal's remote desktop "
             "interface\n")
    lacks_pound = ("quillomar-vk: \u00a3 cannot be typed into programs on this desktop with its "
                   "current layout (the keyboard's own text still has it, for Copy Text)\n")
    # What a subclass gives: the desktop's name, the programs it needs, the bus's services, and
    # whether its compositor runs as an unprivileged user when the tests run as root.
    name = None
    needs = ()
    services = ()
    unprivileged = True

    def setUp(self):
        missing = [tool for tool in ("dbus-daemon", "xdotool", "xwininfo", *self.needs)
                   if not shutil.which(tool) and not os.access(tool, os.X_OK)]
        missing += ["the D-Bus service " + name for name in self.services
                    if not os.path.exists(os.path.join(SERVICE_FOLDER, name + ".service"))]
        if not python_has(("Gtk", "3.0"), ("Atspi", "2.0")):
            missing.append("the GTK 3 and AT-SPI bindings of " + SYSTEM_PYTHON)
        if missing:
            self.skipTest("headless %s cannot start here: %s not installed" % (
                self.name, ", ".join(missing)))
        self.desktop = PortalDesktop(self.name, self.services, self.unprivileged)
        self.enterContext(self.desktop)
        try:
            self.start_desktop()
            self.wait_for_xwayland()
        except CannotStart as error:
            self.skipTest("headless %s cannot start here: %s" % (self.name, error))
        self.layout = parse_kmf(open(os.path.join(RESOURCES, "DEFAULT.KMF"), "rb").read())

    # ---- What each desktop does its own way ------------------------------------------------

    def start_desktop(self):
        """Starts the compositor; sets self.x_env, the variables of its XWayland."""
        raise NotImplementedError

    def consent(self):
        """Answers the desktop's consent dialog, if it shows one."""

    def wait_for_xwayland(self):
        """Waits until the desktop's XWayland takes X11 programs: some start it only when the
        first one comes."""
        try:
            result = subprocess.run(["xwininfo", "-root"], env=dict(self.desktop.env, **self.x_env),
                                    capture_output=True, text=True, timeout=60)
        except subprocess.TimeoutExpired:
            result = None
        if not result or result.returncode != 0:
            raise CannotStart("its XWayland takes no X11 programs (%s; %s)" % (
                result.stderr.strip() if result else "no answer in 60 s",
                self.desktop.last_words()))

    # ---- The run -----------------------------------------------------------------------------

    def start_keyboard(self):
        folder = os.path.join(self.desktop.root, "layouts")
        os.makedirs(folder)
        for name in ("DEFAULT.KMF", "KEYHIT.WAV"):
            shutil.copy(os.path.join(RESOURCES, name), folder)
        self.stderr = open(os.path.join(self.desktop.root, "vk.stderr"), "w+")
        env = dict(self.desktop.env, **self.x_env,
                   XDG_CONFIG_HOME=os.path.join(self.desktop.root, "config"),
                   XDG_STATE_HOME=os.path.join(self.desktop.root, "state"))
        if "LSAN_OPTIONS" in env:
            # On XWayland Qt loads Mesa's GL driver, built without frame pointers: the fast
            # unwinder stops in it, short of the libraries that the suppressions name.
            env["LSAN_OPTIONS"] += ":print_suppressions=0:fast_unwind_on_malloc=0"
        self.vk = self.desktop.spawn([PROGRAM, "--type", "DEFAULT.KMF"], cwd=folder,
                                     stderr=self.stderr, env=env)
        wait_for("the line naming the route (the keyboard said %r)" % self.errors(),
                 lambda: self.errors() == self.route)

    def errors(self):
        self.stderr.seek(0)
        return self.stderr.read()

    def x(self, *args, check=True):
        """Runs an X11 tool on the desktop's XWayland; returns what it printed."""
        result = subprocess.run(args, env=dict(self.desktop.env, **self.x_env),
                                capture_output=True, text=True, timeout=60)
        if check and result.returncode != 0:
            raise AssertionError("%s: %s" % (" ".join(args), result.stderr))
        return result.stdout

    def keyboard_origin(self):
        """Returns the screen place of the keyboard window's client area on XWayland."""
        # By its process too: mutter 48 draws the frames in a program of its own, whose frame
        # windows bear the title of the window they frame.
        window = wait_for("the keyboard's window", lambda: self.x(
            "xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.vk.pid),
            "--name", "^Quillomar Virtual Keyboard", check=False).split()[:1], step=0.1)[0]
        info = self.x("xwininfo", "-id", window)
        place = dict(re.findall(r"Absolute upper-left ([XY]):\s+(-?\d+)", info))
        return int(place["X"]), int(place["Y"])

    def click_key(self, section):
        x, y = self.keyboard_origin()
        key = self.layout[section]
        self.x("xdotool", "mousemove", str(x + int(key["x"]) + int(key["w"]) // 2),
               str(y + int(key["y"]) + int(key["h"]) // 2), "click", "1")

    def wait_telling(self, what, check, **kwargs):
        """wait_for, failing with what the keyboard and the compositor said last."""
        try:
            wait_for(what, check, **kwargs)
        except AssertionError as error:
            raise AssertionError("%s (the keyboard said %r; %s said %r)" % (
                error, self.errors(), self.desktop.compositor_name, self.desktop.last_words()))

    def type_keys(self, *sections):
        for section in sections:
            self.click_key(section)

    def test_hi_reaches_the_focused_entry_and_the_pound_sign_is_named(self):
        # The first keys clicked once the entry has the focus, right after the consent, arrive;
        # a key sent before the desktop has given it the focus goes elsewhere.
        self.start_keyboard()
        self.consent()
        entry = self.desktop.start_entry()
        entry.until("focus in")
        self.type_keys("[lshift]", "[h]", "[i]")
        self.assertEqual(entry.texts(entry.until("text Hi")), ["H", "Hi"])
        # The layout lacks the pound sign: it types nothing, and the key after it comes next.
        self.type_keys("[lshift]", "[3]", "[i]")
        self.assertEqual(entry.texts(entry.until("text Hii")), ["Hii"])
        self.assertEqual([line for line in entry.said if line.startswith("focus ")],
                         ["focus in"], "the entry holds the focus throughout")
        self.assertEqual(self.errors(), self.route + self.lacks_pound)
        self.vk.terminate()
        wait_for("the keyboard to end", lambda: self.vk.poll() is not None)
        self.assertEqual(self.vk.returncode, 0)
        self.assertEqual(self.errors(), self.route + self.lacks_pound)


class TypeIntoGnome(TypeIntoRealDesktop):
    """GNOME's compositor, mutter, with GNOME's portal, which asks the user in a dialog."""

    name = "GNOME"
    needs = ("mutter", "Xwayland", "/usr/libexec/xdg-desktop-portal",
             "/usr/libexec/xdg-desktop-portal-gnome")
    services = (PORTAL, "org.freedesktop.impl.portal.desktop.gnome",
                "org.freedesktop.impl.portal.PermissionStore")

    def start_desktop(self):
        d = self.desktop
        d.start_compositor(["mutter", "--headless", "--wayland", "--virtual-monitor",
                            "1280x800", "--wayland-display", "wayland-0"])
        display = d.compositor_says(r"Using public X11 display (:\d+)")
        auth = wait_for("mutter's X authority file",
                        lambda: glob.glob(os.path.join(d.own, ".mutter-Xwaylandauth.*")))
        self.x_env = {"DISPLAY": display.group(1), "XAUTHORITY": auth[0]}

    def consent(self):
        def answered():
            result = subprocess.run(
                [SYSTEM_PYTHON, harness.script("consent.py"), "Remote desktop",
                 "--tick", "Allow remote interaction", "--press", "Share"],
                env=self.desktop.env, capture_output=True, text=True, timeout=60)
            if result.returncode not in (0, 1):
                raise AssertionError(result.stderr)
            return result.returncode == 0
        self.wait_telling("the portal's dialog", answered, step=0.2)


class TypeIntoPlasma(TypeIntoRealDesktop):
    """Plasma's compositor, kwin, with Plasma's portal, which asks nothing for a session with a
    keyboard alone (Plasma 5.27); Plasma 6 asks in a dialog, answered beforehand here."""

    name = "KDE"
    needs = ("kwin_wayland", "Xwayland", "/usr/libexec/xdg-desktop-portal", "dbus-send")
    services = (PORTAL, "org.freedesktop.impl.portal.desktop.kde",
                "org.freedesktop.impl.portal.PermissionStore")
    # kwin runs as root too, and its XWayland then lets the keyboard and xdotool in as they are.
    unprivileged = False

    def start_desktop(self):
        d = self.desktop
        # kwin_wayland carries a file capability, which the kernel does not grant where the
        # bounding set lacks it (a container): it then refuses to run the file at all. A copy
        # without it runs alike everywhere; Plasma 6's kwin wants its own name.
        kwin = os.path.join(d.root, "kwin_wayland")
        shutil.copyfile(shutil.which("kwin_wayland"), kwin)
        os.chmod(kwin, 0o755)
        make_x11_socket_folder()
        # kwin starts the programs named after its options once its XWayland is up, with
        # DISPLAY naming it: this one tells the test.
        told = os.path.join(d.root, "display")
        script = os.path.join(d.root, "tell-display")
        with open(script, "w") as f:
            f.write('echo "$DISPLAY" > "$1.new" && mv "$1.new" "$1"\n')
        # kwin lends the Wayland interfaces that type and cast the screen only to the programs
        # whose desktop entries ask for them; Plasma 6's kwin does not find the portal's entry
        # in a bare root like this one and would keep them from it: its check is left out.
        d.start_compositor([kwin, "--virtual", "--xwayland", "--width", "1280", "--height", "800",
                            "--socket", "wayland-0", "--no-lockscreen", "--no-global-shortcuts",
                            "--no-kactivities", "sh %s %s" % (script, told)],
                           env={"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1"})

        def shown():
            if d.compositor.poll() is not None:
                raise CannotStart("kwin ended (%s)" % d.last_words())
            return os.path.exists(told)
        wait_for("kwin's XWayland (kwin: %s)" % d.last_words(), shown)
        with open(told) as f:
            self.x_env = {"DISPLAY": f.read().strip()}
        self.allow_programs()
        # On a user's desktop the portal has long been running when the keyboard asks it for a
        # session; here the first to ask starts it, and it refuses one until it knows kwin's
        # screens ("no screen to select").
        said = []

        def ready():
            result = subprocess.run([SYSTEM_PYTHON, harness.script("remote_desktop_probe.py")],
                                    env=d.env, capture_output=True, text=True, timeout=90)
            if result.returncode not in (0, 1):
                raise AssertionError("remote_desktop_probe.py: " + result.stderr)
            said[:] = [result.stderr.strip()]
            return result.returncode == 0
        try:
            wait_for("Plasma's portal to start a session", ready, step=0.2)
        except AssertionError as error:
            raise AssertionError("%s (its last answer: %s)" % (error, said))

    def allow_programs(self):
        """Lets programs without an application id control the desktop without asking, as the
        owner of a headless machine does in the portal's permission store: Plasma 6 asks
        otherwise, in a dialog that needs Plasma's workspace (not installed here). Plasma 5.27
        neither asks nor reads this."""
        result = subprocess.run(
            ["dbus-send", "--session", "--print-reply",
             "--dest=org.freedesktop.impl.portal.PermissionStore",
             "/org/freedesktop/impl/portal/PermissionStore",
             "org.freedesktop.impl.portal.PermissionStore.SetPermission", "string:kde-authorized",
             "boolean:true", "string:remote-desktop", "string:", "array:string:yes"],
            env=self.desktop.env, capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise AssertionError("the permission store: " + result.stderr)


X11_SOCKETS = "/tmp/.X11-unix"


def make_x11_socket_folder():
    """Makes the folder of the X servers' sockets where the system has not (a bare root): X
    servers of their own make it, kwin's XWayland (Plasma 6) does not."""
    try:
        os.mkdir(X11_SOCKETS)
    except FileExistsError:
        return
    os.chmod(X11_SOCKETS, 0o1777)


if __name__ == "__main__":
    case = {"gnome": TypeIntoGnome, "plasma": TypeIntoPlasma}[sys.argv[3]]
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(case)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
