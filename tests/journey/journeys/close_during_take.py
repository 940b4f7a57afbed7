"""Closing during a take: the main window's close asks; answering 取消 keeps
the take running."""

import re

from journeylib.processes import wait_until
from journeylib.teacher import STUDENT_5004
from journeylib.tree import BUTTON_ROLES

PANEL = "答疑面板"


def run(t):
    t.sign_in()
    t.open_question_desk()
    t.select_question(5004, STUDENT_5004)
    t.wait_chat_row(pattern=r"^\[语音 \d+:\d\d\]$", what="the chat of 5004")
    opener = t.tree.find(t.main, where=lambda n: n.role in BUTTON_ROLES and n.name.startswith("开启录制"),
                         what="the button 开启录制")
    t.click(opener)
    panel = t.window(PANEL)
    t.click_button(panel, "录制")
    t.duration_label(panel, 2, timeout=90)
    t.shot("recording")

    # The main window's own close button, as a teacher ends the day.
    t.click_button(t.main, "关闭")
    question = t.tree.find(t.tree.application(), role="label", where=lambda n: "正在录制" in n.name, timeout=20,
                           what="a question about the running take") if t.session.app_running() else None
    if question is None:
        t.fail("closing the main window during a take ended the program without asking (exit %s)"
               % t.session.app.poll())
    t.shot("asked")
    box = t.tree.find(t.tree.application(), where=lambda n: n.role in ("dialog", "frame", "window", "alert")
                      and any(c.name == question.name for c in t.tree.find_all(n, role="label")),
                      timeout=10, what="the question's window")
    keep = next((b for b in t.tree.find_all(box) if b.role in BUTTON_ROLES and b.name in ("取消", "否")), None)
    t.check(keep is not None, "the question offers no 取消: %r" % [b.name for b in t.tree.find_all(box)
                                                                  if b.role in BUTTON_ROLES])
    t.click(keep)

    # Everything stays: the program, the main window, the panel, the take.
    t.tree.gone(box, name=question.name, timeout=20, what="the question to close")
    t.check(t.session.app_running(), "the program ended after 取消 (exit %s)" % t.session.app.poll())
    t.window(t.MAIN_WINDOW if hasattr(t, "MAIN_WINDOW") else "岚翎师桌系统", timeout=10)
    panel = t.window(PANEL, timeout=10)
    clock = [n.name for n in t.tree.find_all(panel, role="label") if re.fullmatch(r"\d\d:\d\d", n.name)]
    t.check(clock, "the panel shows no recording clock")
    start = clock[0]
    seconds = int(start[:2]) * 60 + int(start[3:])
    t.duration_label(panel, seconds + 2, timeout=30)
    t.shot("still-recording")
