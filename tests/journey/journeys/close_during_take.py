"""Closing during a take: the main window's close asks; answering 取消 keeps
the take running."""

import re

from journeylib.processes import wait_until
from journeylib.teacher import MAIN_WINDOW, STUDENT_5004
from journeylib.tree import BUTTON_ROLES, Node, Tree

PANEL = "答疑面板"


def run(t):
    t.sign_in()
    t.open_question_desk()
    t.select_question(5004, STUDENT_5004)
    t.wait_chat_row(pattern=r"^\[语音 \d+:\d\d\]$", what="the chat of 5004")
    panel = t.open_answer_panel()
    t.click_button(panel, "录制")
    t.duration_label(panel, 2, timeout=90)
    t.shot("recording")

    # The main window's own close button, as a teacher ends the day.
    t.click_button(t.main, "关闭")
    def asked():
        if not t.session.app_running():
            return "ended"
        try:
            labels = t.tree.find_all(t.tree.application(timeout=5), role="label")
        except AssertionError:
            return None if t.session.app_running() else "ended"
        return next((n for n in labels if "正在录制" in n.name), None)
    question = wait_until(asked, 30, "a question about the running take", interval=0.3)
    if question == "ended":
        t.fail("closing the main window during a take ended the program at once, without asking (exit %s)"
               % t.session.app.poll())
    t.shot("asked")
    box = Node(t.tree.top_window(question.acc))
    keep = next((b for b in t.tree.find_all(box) if b.role in BUTTON_ROLES and b.name in ("取消", "否")), None)
    t.check(keep is not None, "the question offers no 取消: %r" % [b.name for b in t.tree.find_all(box)
                                                                  if b.role in BUTTON_ROLES])
    t.click(keep)

    # Everything stays: the program, the main window, the panel, the take.
    # The question's own window is asked whether it still shows (a look
    # through the whole program takes long while a take runs on a slow
    # machine).
    def closed():
        if not t.session.app_running():
            return True
        try:
            return not box.acc.getState().contains(Tree.pyatspi.STATE_SHOWING)
        except Exception:
            return True
    wait_until(closed, 60, "the question to close", interval=0.3)
    t.check(t.session.app_running(), "the program ended after 取消 (exit %s)" % t.session.app.poll())
    t.window(MAIN_WINDOW, timeout=10)
    panel = t.window(PANEL, timeout=10)
    clock = [n.name for n in t.tree.find_all(panel, role="label") if re.fullmatch(r"\d\d:\d\d", n.name)]
    t.check(clock, "the panel shows no recording clock")
    start = clock[0]
    seconds = int(start[:2]) * 60 + int(start[3:])
    t.duration_label(panel, seconds + 2, timeout=30)
    t.shot("still-recording")
