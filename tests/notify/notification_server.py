#!/usr/bin/python3
"""A stand-in notification server, for the desktop notification tests.

Owns org.freedesktop.Notifications on the session bus and answers at
/org/freedesktop/Notifications with the capabilities named on the command
line (comma-separated; none when the argument is empty). Every Notify call is
kept; the test reads them back, as JSON, through the interface
org.korvel.test.NotificationServer, and through it makes the server report
an action or a closing. Runs until killed. Needs python3-dbus
(/usr/bin/python3).
"""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NOTIFICATIONS = "org.freedesktop.Notifications"
CONTROL = "org.korvel.test.NotificationServer"


class Server(dbus.service.Object):
    def __init__(self, bus, capabilities):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.capabilities = capabilities
        self.calls = []
        self.last_id = 0

    @dbus.service.method(NOTIFICATIONS, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return dbus.Array(self.capabilities, signature="s")

    @dbus.service.method(NOTIFICATIONS, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("stand-in", "korvel tests", "1", "1.2")

    @dbus.service.method(NOTIFICATIONS, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        if replaces_id:
            notification_id = int(replaces_id)
        else:
            self.last_id += 1
            notification_id = self.last_id
        self.calls.append({
            "app_name": str(app_name),
            "replaces_id": int(replaces_id),
            "app_icon": str(app_icon),
            "summary": str(summary),
            "body": str(body),
            "actions": [str(a) for a in actions],
            "hints": {str(k): str(v) for k, v in hints.items()},
            "expire_timeout": int(expire_timeout),
            "id": notification_id,
        })
        return dbus.UInt32(notification_id)

    @dbus.service.method(NOTIFICATIONS, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        self.NotificationClosed(notification_id, dbus.UInt32(3))

    @dbus.service.signal(NOTIFICATIONS, signature="us")
    def ActionInvoked(self, notification_id, key):
        pass

    @dbus.service.signal(NOTIFICATIONS, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass

    @dbus.service.method(CONTROL, in_signature="", out_signature="s")
    def Calls(self):
        return json.dumps(self.calls)

    @dbus.service.method(CONTROL, in_signature="us", out_signature="")
    def Invoke(self, notification_id, key):
        self.ActionInvoked(dbus.UInt32(notification_id), key)

    @dbus.service.method(CONTROL, in_signature="u", out_signature="")
    def Dismiss(self, notification_id):
        self.NotificationClosed(dbus.UInt32(notification_id), dbus.UInt32(2))


def main():
    capabilities = [c for c in (sys.argv[1] if len(sys.argv) > 1 else "").split(",") if c]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    server = Server(bus, capabilities)
    name = dbus.service.BusName(NOTIFICATIONS, bus, do_not_queue=True)
    GLib.MainLoop().run()
    del server, name


if __name__ == "__main__":
    main()
