"""Signing in ahead of the school: the sign-in comes while the school still
holds the version check. The teacher clicks into the password and types at
once (a Space, Backspace, Enter): nothing is minimised or closed, and once
the school answers what was typed goes into the field and Enter signs in.
While the school then holds the sign-in, Tab, Tab and Space press neither
最小化 nor 关闭 (the program used to end there) and 登录 stays hidden; the
sign-in ends in the main window once the school answers."""

from journeylib.processes import search_windows, wait_until
from journeylib.teacher import MAIN_WINDOW
from journeylib.tree import BUTTON_ROLES

VERSION = "/api/rurudi/versionrecord/fullsearch"
LOGIN = "/api/oas/login/login"
# md5 of the remembered password, pavik2026
DIGEST = "ac801105036994a6c6a0fd73fadc0e5b"


def on_screen(t, title):
    return bool(search_windows("^%s$" % title, t.session.env))


def run(t):
    t.school.post("/__demo/trouble", {"path": VERSION, "mode": "hold"})
    t.school.post("/__demo/trouble", {"path": LOGIN, "mode": "hold"})
    t.session.start_app()
    t.tree.application(timeout=120)
    login = t.on_screen("登录", timeout=120)
    t.school.wait_request(VERSION, timeout=60, what="the version check")
    field = t.tree.find(login, where=lambda n: n.role in ("password text", "text", "entry") and n.name == "密码",
                        timeout=30, what="the password field")
    t.check(not field.enabled, "the password is open before the school answered the version check")
    t.shot("version-check-held")

    # By mouse and keys, ahead of the school: a click into the password,
    # then Space, Backspace and Enter as fast as they come.
    t.click(field)
    t.input.key("space", "BackSpace", "Return")
    t.check(t.session.app_running(), "the keys typed ahead of the version check ended the program")
    t.check(on_screen(t, "登录"), "the keys typed ahead of the version check took the sign-in off the screen")
    t.check(not t.school.find(LOGIN), "a sign-in went out before the version check answered")
    seq = t.school.seq()
    t.school.post("/__demo/trouble", {"path": VERSION, "mode": "none"})
    request = t.school.wait_request(LOGIN, after=seq, timeout=60,
                                    what="the sign-in by the Enter typed ahead of the version check")
    t.check(t.school.field(request, "password") == DIGEST,
            "the password typed ahead went out as %r" % t.school.field(request, "password"))
    t.shot("signing-in")

    # By keyboard while the school holds the sign-in: Tab, Tab, Space.
    t.input.key("Tab", "Tab", "space")
    t.input.key("Tab", "space")
    shown = [n for n in t.tree.find_all(login, name="登录") if n.role in BUTTON_ROLES]
    t.check(not shown, "登录 is on show while the school is asked")
    t.check(t.session.app_running(), "Tab, Tab, Space during the sign-in ended the program")
    t.check(on_screen(t, "登录"), "Tab and Space during the sign-in took it off the screen")
    t.shot("keys-while-signing-in")
    t.school.post("/__demo/trouble", {"path": LOGIN, "mode": "none"})
    t.main = t.window(MAIN_WINDOW, timeout=120)
    wait_until(lambda: on_screen(t, MAIN_WINDOW), 60, "the main window on the screen", interval=0.2)
    t.shot("main-window")
