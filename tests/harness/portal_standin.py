#!/usr/bin/env python3
"""A stand-in for the desktop portal's remote desktop interface on the session bus it is
started on, for the typing tests:

    portal_standin.py VERSION ANSWER [hold]

VERSION is the interface version it gives; ANSWER is the response code of Start (0 allowed,
1 refused by the user); with "hold", Start is answered only once a line comes on standard input,
as a desktop answers once its user has. Prints "ready" once it owns the portal's name, then one JSON line per
call: [method, arguments], with the options as a dictionary. Runs until killed.
"""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SERVICE = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.RemoteDesktop"
REQUEST = "org.freedesktop.portal.Request"
RESTORE_TOKEN = "stand-in-token-1"

VERSION, ANSWER = int(sys.argv[1]), int(sys.argv[2])
HOLD = sys.argv[3:] == ["hold"]


def plain(value):
    """Returns a D-Bus value as JSON can hold it."""
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (int, dbus.Int32, dbus.UInt32)):
        return int(value)
    return str(value)


def record(method, *arguments):
    print(json.dumps([method, plain(list(arguments))]), flush=True)


class Request(dbus.service.Object):
    """A request object that answers once, after its method call has returned."""

    def __init__(self, bus, sender, token, response, results, hold=False):
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
        super().__init__(bus, path)
        self.path = path
        answer = lambda *_: self.Response(response, results) and False
        if hold:
            GLib.io_add_watch(sys.stdin, GLib.IO_IN, lambda *_: sys.stdin.readline() and answer())
        else:
            GLib.idle_add(answer)

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass


class RemoteDesktop(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus

    def answer(self, sender, options, response=0, results=None, hold=False):
        return Request(self.bus, sender, options["handle_token"], response,
                       dbus.Dictionary(results or {}, signature="sv"), hold).path

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == INTERFACE and name == "version":
            return dbus.UInt32(VERSION)
        raise dbus.exceptions.DBusException("no such property",
                                            name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(INTERFACE, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender")
    def CreateSession(self, options, sender):
        record("CreateSession", options)
        session = "%s/session/%s/%s" % (PATH, sender[1:].replace(".", "_"),
                                        options["session_handle_token"])
        return self.answer(sender, options, results={"session_handle": session})

    @dbus.service.method(INTERFACE, in_signature="oa{sv}", out_signature="o",
                         sender_keyword="sender")
    def SelectDevices(self, session, options, sender):
        record("SelectDevices", session, options)
        return self.answer(sender, options)

    @dbus.service.method(INTERFACE, in_signature="osa{sv}", out_signature="o",
                         sender_keyword="sender")
    def Start(self, session, parent_window, options, sender):
        record("Start", session, parent_window, options)
        results = {"devices": dbus.UInt32(1)}
        if VERSION >= 2:
            results["restore_token"] = RESTORE_TOKEN
        return self.answer(sender, options, ANSWER, results if ANSWER == 0 else {}, HOLD)

    @dbus.service.method(INTERFACE, in_signature="oa{sv}iu")
    def NotifyKeyboardKeysym(self, session, options, keysym, state):
        record("NotifyKeyboardKeysym", session, options, keysym, state)


if __name__ == "__main__":
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = RemoteDesktop(bus)
    name = dbus.service.BusName(SERVICE, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
