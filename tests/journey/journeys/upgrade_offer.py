"""The upgrade offer, when the school has a newer client for this system: it
opens before the sign-in with the keyboard on 升级, its notes on show;
Escape says later, and the sign-in comes. Started again, the offer comes
again: Enter (升级) downloads the installer, its progress on show while the
school holds it, and Enter pressed again meanwhile gives nothing up; the school cuts it half-way: "下载更新失败" is told, Enter
closes the box and the keyboard is back on 升级; Enter again downloads it
whole, and the installer is handed to the desktop (the program ends), or,
with nothing on the desktop to open it, the teacher is told where it is."""

from journeylib.processes import wait_until
from journeylib.tree import Node

SCHOOL_ARGS = ["--offer-upgrade"]
OFFER = "版本升级"
INSTALLER = "/download/pavik-setup-4.5.0.0.run"
NOTES = "录制面板支持双击录制"


def open_offer(t, label):
    t.session.start_app()
    t.tree.application(timeout=120)
    offer = t.on_screen(OFFER, timeout=120)
    upgrade = t.button(offer, "升级")
    wait_until(lambda: Node(upgrade.acc).focused or None, 30, "the keyboard on 升级 as the offer opens",
               interval=0.2)
    t.tree.find(offer, where=lambda n: NOTES in (n.text() or n.name), timeout=30,
                what="the offer's notes")
    t.shot(label)
    return offer, upgrade


def run(t):
    # Escape: later, and the sign-in comes
    open_offer(t, "offer")
    t.input.key("Escape")
    t.wait_window_gone(OFFER)
    login = t.on_screen("登录", timeout=60)
    t.button(login, "登录", timeout=90)
    t.shot("later")
    t.input.key("alt+F4")
    wait_until(lambda: not t.session.app_running() or None, 60, "the program to end with its sign-in")

    # Enter: the download, cut half-way by the school after a while
    offer, upgrade = open_offer(t, "offer-again")
    # the download is asked once more when it ends short: both are cut
    t.school.post("/__demo/trouble", {"path": INSTALLER, "mode": "cut", "count": 2, "ms": 3000})
    seq = t.school.seq()
    # pressed twice fast: the second Enter gives nothing up
    t.input.key("Return", "Return")
    t.school.wait_request(INSTALLER, after=seq, timeout=60, what="the installer's download")
    t.tree.find(offer, role="progress bar", timeout=30, what="the download's progress")
    t.tree.find(offer, role="label", name="下载升级包...", timeout=30, what="the download told")
    t.shot("downloading")
    t.check(not t.window_gone(OFFER), "the offer went with the second Enter")
    box = t.question("下载更新失败", besides=(OFFER,), timeout=60)
    t.shot("download-cut")
    t.note("told %r, offered %r" % (box.text, box.button_names()))
    t.input.key("Return")
    box.wait_gone("the failure box after Enter")
    wait_until(lambda: Node(upgrade.acc).focused or None, 30, "the keyboard back on 升级 after the failure",
               interval=0.2)
    t.shot("after-cut")

    # Enter again: the installer whole
    t.school.post("/__demo/trouble", {"path": INSTALLER, "mode": "hold", "count": 1, "ms": 2000})
    seq = t.school.seq()
    t.input.key("Return")
    t.school.wait_request(INSTALLER, after=seq, timeout=60, what="the installer's second download")
    t.shot("downloading-again")

    def outcome():
        if not t.session.app_running():
            return "ended"
        active = t.input.active_window()
        if active and active[1] != OFFER:
            box = t.question("安装包", besides=(OFFER,), timeout=5)
            return box
        return None
    result = wait_until(outcome, 90, "the installer opened or the teacher told")
    if result == "ended":
        t.note("the installer was handed to the desktop; the program ended")
        return
    t.shot("installer-not-opened")
    t.note("told: %r" % result.text)
    t.check("请手动安装" in result.text, "the box reads %r" % result.text)
