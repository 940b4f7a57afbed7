"""Tray icon: on a desktop whose panel has a notification area (a panel of
the journey's own on the session bus), the program shows its icon, titled
岚翎师桌系统, from the start. Signed in, a click on the icon minimises the
main window and a click again brings it back; a double click on the
minimised window's icon brings it back and it stays (the double click's
second click does not take it away again). The icon's menu holds 最小化 and
关闭 with a separator: 最小化 minimises the window; while it is minimised the
school hands out a new question and the icon's balloon says "您有一道新的问题
需要回答!"; a click brings the window back, and 关闭 closes the program."""

import os
import json
import sys
import time

from journeylib.processes import wait_until
from journeylib.teacher import MAIN_WINDOW

from gi.repository import Gio, GLib

# the school hands the teacher a new question 45 s after the desk first
# looks at the waiting list
LIVELY = True
PANEL = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "journeylib", "panel.py")
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


def entries(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


class Icon:
    """The program's icon as the panel sees it: its D-Bus object."""

    def __init__(self, bus, name, path):
        self.bus, self.name, self.path = bus, name, path

    def call(self, path, interface, method, args, reply=None):
        return self.bus.call_sync(self.name, path, interface, method, args,
                                  GLib.VariantType.new(reply) if reply else None,
                                  Gio.DBusCallFlags.NONE, 10000, None)

    def prop(self, name):
        return self.call(self.path, "org.freedesktop.DBus.Properties", "Get", GLib.Variant("(ss)", (ITEM, name)),
                         "(v)").unpack()[0]

    def activate(self):
        self.call(self.path, ITEM, "Activate", GLib.Variant("(ii)", (0, 0)))

    def click(self):
        # a click of its own, not the second of a double click: after the
        # desktop's double-click time (Qt's 400 ms)
        time.sleep(0.5)
        self.activate()

    def double_click(self):
        # a panel's double click on this bus: its two clicks, told at once
        time.sleep(0.5)
        self.activate()
        self.activate()

    def menu(self):
        """[(id, label, type)] of the menu's entries, in order."""
        path = self.prop("Menu")
        layout = self.call(path, MENU, "GetLayout", GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))").unpack()
        out = []
        for child in layout[1][2]:
            cid, props, _ = child
            out.append((cid, props.get("label", ""), props.get("type", "standard"), props.get("visible", True)))
        return path, out

    def choose(self, menu_path, entry_id):
        self.call(menu_path, MENU, "Event", GLib.Variant("(isvu)", (entry_id, "clicked", GLib.Variant("i", 0), 0)))


def run(t):
    log = os.path.join(t.session.out_dir, "panel.jsonl")
    t.session.procs.start("panel", [sys.executable, PANEL, log], t.session.env)
    wait_until(lambda: len([e for e in entries(log) if "owned" in e]) == 2 or None, 30,
               "the panel on the session bus", interval=0.2)
    bus = Gio.DBusConnection.new_for_address_sync(
        t.session.env["DBUS_SESSION_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    t.sign_in()
    item = wait_until(lambda: next((e for e in entries(log) if "item" in e), None), 60,
                      "the program's icon in the notification area", interval=0.3)
    icon = Icon(bus, item["item"], item["path"])
    tip = icon.prop("ToolTip")
    title = icon.prop("Title")
    t.check(MAIN_WINDOW in (title, tip[2] if tip else ""), "the icon is titled %r (tool tip %r)" % (title, tip))

    t.on_screen(MAIN_WINDOW)
    t.open_question_desk()

    def shown():
        return bool(t.input.window_geometry(MAIN_WINDOW))

    t.check(shown(), "the main window is not on show after signing in")
    icon.click()
    wait_until(lambda: not shown() or None, 30, "a click on the icon to minimise the main window", interval=0.2)
    icon.click()
    wait_until(lambda: shown() or None, 30, "a second click on the icon to bring the main window back",
               interval=0.2)
    t.shot("back-by-click")

    # minimised again, then a double click on the icon
    icon.click()
    wait_until(lambda: not shown() or None, 30, "a click on the icon to minimise the window again", interval=0.2)
    icon.double_click()
    wait_until(lambda: shown() or None, 30, "a double click on the icon to bring the window back", interval=0.2)
    # A click after it, answered, shows that everything before has been
    # taken: the window went down by it, so the double click left it up.
    path, menu = icon.menu()
    labels = [label for _, label, kind, visible in menu if visible and kind != "separator"]
    t.check([kind for _, _, kind, visible in menu if visible] == ["standard", "separator", "standard"]
            and [label.split("（")[0] for label in labels] == ["最小化", "关闭"],
            "the icon's menu holds %r" % [(label, kind) for _, label, kind, _ in menu])
    icon.click()
    wait_until(lambda: not shown() or None, 30, "a click after the double click to minimise the window",
               interval=0.2)
    icon.click()
    wait_until(lambda: shown() or None, 30, "the window back once more", interval=0.2)

    ids = {label.split("（")[0]: cid for cid, label, kind, visible in menu if kind != "separator"}
    icon.choose(path, ids["最小化"])
    wait_until(lambda: not shown() or None, 30, "最小化 in the icon's menu to minimise the window", interval=0.2)
    # Minimised, the desk still watches the waiting list: the new question
    # the school hands out is told of by a balloon from the icon.
    new = ("提示", "您有一道新的问题需要回答!")
    balloon = wait_until(lambda: next((e for e in entries(log) if (e.get("balloon"), e.get("body")) == new), None),
                         150, "the balloon of a new question", interval=0.5)
    t.check(not shown(), "the window came up by itself with the new question")
    t.note("balloons: %s" % [e["body"] for e in entries(log) if "balloon" in e])
    icon.click()
    wait_until(lambda: shown() or None, 30, "a click on the icon to bring the window back", interval=0.2)
    icon.choose(path, ids["关闭"])
    wait_until(lambda: t.session.app.poll() is not None or None, 60, "关闭 in the icon's menu to end the program",
               interval=0.3)
    t.check(t.session.app.returncode == 0, "the program ended with %r" % t.session.app.returncode)
    t.note("tray: icon %s, menu %s" % (item["item"], labels))
