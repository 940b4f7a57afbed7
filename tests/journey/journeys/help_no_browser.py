"""帮助 on a desktop with no browser to open its page: the teacher is told
so in Chinese, with the help page's address to open by hand, by mouse
(Escape closes the box) and by keyboard (Tab along the bar to 帮助, Enter;
Enter closes the box, the keyboard back on 帮助). The program goes on."""

import os

from journeylib.processes import JourneyError, wait_until
from journeylib.tree import BUTTON_ROLES

NO_BROWSER = "无法打开系统浏览器"


def focused_name(t):
    node = t.tree.focused(t.main)
    return node.name if node is not None and node.role in BUTTON_ROLES else None


def run(t):
    # nothing on the program's path opens an address: no xdg-open, no browser
    # (the program's own path only: the session's helpers keep theirs)
    empty = os.path.join(t.session.work, "no-browser")
    os.makedirs(empty)
    start_app = t.session.start_app

    def start_without_browser():
        kept = dict(t.session.env)
        t.session.env["PATH"] = empty
        t.session.env.pop("BROWSER", None)
        t.session.env.pop("DEFAULT_BROWSER", None)
        try:
            return start_app()
        finally:
            t.session.env.clear()
            t.session.env.update(kept)

    t.session.start_app = start_without_browser
    t.sign_in()
    address = t.session.base + "/help"

    # By mouse; Escape closes what it says.
    t.click_button(t.main, "帮助")
    box = t.question(NO_BROWSER, timeout=60)
    t.shot("no-browser-by-mouse")
    t.check(address in box.text.replace("\u200b", ""), "the box does not give the address: %r" % box.text)
    t.input.key("Escape")
    box.wait_gone("the box after Escape")

    # By keyboard: Tab along the bar to 帮助, Enter; Enter closes the box.
    for _ in range(16):
        t.input.key("Tab")
        try:
            wait_until(lambda: focused_name(t) == "帮助", 3, "the keyboard on 帮助", interval=0.2)
            break
        except JourneyError:
            continue
    else:
        t.shot("help-not-reached")
        t.fail("Tab never gave the keyboard to 帮助")
    t.input.key("Return")
    box = t.question(NO_BROWSER, timeout=60)
    t.shot("no-browser-by-keyboard")
    t.input.key("Return")
    box.wait_gone("the box after Enter")
    t.check(t.session.app_running(), "the program ended")
    t.tree.find(t.main, name="帮助", where=lambda n: n.focused and n.role in BUTTON_ROLES, timeout=30,
                what="the keyboard back on 帮助")
