"""Module pages: a page the teacher left for more than a minute is found as
she left it (what she typed, what the page had made), not loaded anew."""

import time

from journeylib.processes import wait_until

SALARY_MADE = "工资条二维码生成于 "
NOTE = "核对备注"
TYPED = "second week checked"
AWAY_SECONDS = 75


def salary_made(t):
    return t.tree.find(t.main, where=lambda n: n.name.startswith(SALARY_MADE), into_web=True, timeout=90,
                       what="the salary page's time of making")


def note_box(t):
    return t.tree.find(t.main, role="text", name=NOTE, into_web=True, timeout=90,
                       what="the salary page's note box")


def run(t):
    t.sign_in()
    t.click_button(t.main, "常用工具")
    t.click_button(t.main, "工资条")
    made = salary_made(t).name
    box = note_box(t)
    t.click(box)
    wait_until(lambda: note_box(t).focused, 30, "the note box to take the keyboard", interval=0.3)
    t.input.type(TYPED)
    wait_until(lambda: note_box(t).text() == TYPED, 30, "the typed note in the page", interval=0.5)
    t.shot("salary-typed")

    # away to another page of the same menu, for longer than a minute
    seq = t.school.seq()
    t.click_button(t.main, "视频列表")
    t.school.wait_request("/api/oas/video/getvideolist", after=seq, timeout=90, what="the video page's list")
    t.shot("video-page")
    time.sleep(AWAY_SECONDS)  # the teacher is away; nothing to wait for

    # back: the page is as she left it
    t.click_button(t.main, "工资条")
    box = note_box(t)
    t.shot("salary-back")
    t.check(box.text() == TYPED, "the note typed before is gone: the box holds %r" % box.text())
    again = salary_made(t).name
    t.check(again == made, "the page was loaded anew: %r, first %r" % (again, made))
    t.note("after %d s away the page kept %r and %r" % (AWAY_SECONDS, TYPED, made))
