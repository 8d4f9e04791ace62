#!/usr/bin/python3
"""Asks the desktop portal once for a remote desktop session with a keyboard, as the keyboard
program does, and closes it again: exits 0 when the desktop started the session, 1 when it
answered otherwise (what it answered on standard error), 2 when the portal failed.

    remote_desktop_probe.py

A portal started on first use may not be ready for a session when it is first asked (Plasma's
answers "no screen to select" until it knows the compositor's outputs), where a user's session
has long had it running. Needs the desktop's session bus in DBUS_SESSION_BUS_ADDRESS and
Debian's python3-dbus with python3-gi, which serve the system's own interpreter.
"""

import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
KEYBOARD = dbus.UInt32(1)


class Probe:
    def __init__(self):
        self.bus = dbus.SessionBus()
        self.remote = dbus.Interface(self.bus.get_object(PORTAL, PATH),
                                     "org.freedesktop.portal.RemoteDesktop")
        self.sender = self.bus.get_unique_name()[1:].replace(".", "_")
        self.loop = GLib.MainLoop()
        self.session = None
        self.outcome = 2

    def call(self, method, arguments, options):
        """Calls the method, its answer (the request's Response) listened to first."""
        token = "probe_" + method
        self.bus.add_signal_receiver(
            lambda code, results: self.answered(method, code, results), "Response",
            "org.freedesktop.portal.Request", path="%s/request/%s/%s" % (PATH, self.sender, token))
        getattr(self.remote, method)(*arguments, dict(options, handle_token=token),
                                     reply_handler=lambda _: None, error_handler=self.failed)

    def answered(self, method, code, results):
        if code != 0:
            print("%s answered %d" % (method, code), file=sys.stderr)
            self.outcome = 1
            self.loop.quit()
        elif method == "CreateSession":
            self.session = dbus.ObjectPath(results["session_handle"])
            self.call("SelectDevices", [self.session], {"types": KEYBOARD})
        elif method == "SelectDevices":
            self.call("Start", [self.session, ""], {})
        else:
            self.outcome = 0
            self.loop.quit()

    def failed(self, error):
        print(error, file=sys.stderr)
        self.loop.quit()

    def run(self):
        self.call("CreateSession", [], {"session_handle_token": "probe"})
        GLib.timeout_add_seconds(60, self.loop.quit)
        self.loop.run()
        if self.session:
            try:
                dbus.Interface(self.bus.get_object(PORTAL, self.session),
                               "org.freedesktop.portal.Session").Close()
            except dbus.DBusException:
                pass  # the desktop closed it on its refusal
        return self.outcome


if __name__ == "__main__":
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    sys.exit(Probe().run())
