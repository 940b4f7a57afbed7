"""A desktop panel's notification area on the session bus, run as a process
of its own (python3 panel.py LOG): the status-notifier watcher that tray
icons register with, and the notification server that shows their
balloons. Each registered icon and each balloon is written to LOG as a JSON
line; the journey clicks an icon and chooses from its menu through the
icon's own D-Bus interfaces, as a panel does."""

import json
import sys

from gi.repository import Gio, GLib

WATCHER = """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
</interface></node>"""

NOTIFICATIONS = """<node><interface name="org.freedesktop.Notifications">
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
<arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
<method name="CloseNotification"><arg type="u" direction="in"/></method>
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
<arg type="s" direction="out"/><arg type="s" direction="out"/></method>
<signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>"""


def main():
    log = open(sys.argv[1], "a", buffering=1)
    items = []
    counter = [0]

    def write(entry):
        log.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def on_watcher(connection, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            # an icon names its object path, or its bus name (then the path
            # is the usual one)
            name, obj = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
            items.append(name + obj)
            write({"item": name, "path": obj})
        invocation.return_value(None)

    def watcher_property(connection, sender, path, interface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def on_notifications(connection, sender, path, interface, method, params, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("panel", "journey", "1", "1.2")))
        elif method == "Notify":
            app, _, icon, summary, body = params.unpack()[:5]
            counter[0] += 1
            write({"balloon": summary, "body": body, "app": app})
            invocation.return_value(GLib.Variant("(u)", (counter[0],)))
        else:
            invocation.return_value(None)

    def acquired(connection, name):
        if name == "org.kde.StatusNotifierWatcher":
            info = Gio.DBusNodeInfo.new_for_xml(WATCHER).interfaces[0]
            connection.register_object("/StatusNotifierWatcher", info, on_watcher, watcher_property, None)
        else:
            info = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS).interfaces[0]
            connection.register_object("/org/freedesktop/Notifications", info, on_notifications, None, None)

    def owned(connection, name):
        write({"owned": name})

    for name in ("org.kde.StatusNotifierWatcher", "org.freedesktop.Notifications"):
        Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.NONE, acquired, owned, None)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
