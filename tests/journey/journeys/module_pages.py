"""Module pages: the teacher types into a page's text box with the keyboard,
and a page she left for more than a minute is found as she left it (what she
typed, what the page made when it loaded), not loaded anew. (The salary page
is loaded anew each time its menu entry is chosen, so the page kept is the
video list.)"""

import time

from journeylib.processes import wait_until

OPENED = "列表打开于 "
VIDEO_NOTE = "视频备注"
SALARY_NOTE = "核对备注"
TYPED = "second week checked"
AWAY_SECONDS = 75


def video_opened(t):
    return t.tree.find(t.main, where=lambda n: n.name.startswith(OPENED), into_web=True, timeout=90,
                       what="the video page's time of opening")


def note_box(t, name):
    return t.tree.find(t.main, role="text", name=name, into_web=True, timeout=90, what="the page's box " + name)


def type_note(t, name, text):
    t.click(note_box(t, name))
    wait_until(lambda: note_box(t, name).focused, 30, "the box %s to take the keyboard" % name, interval=0.3)
    t.input.type(text)
    wait_until(lambda: note_box(t, name).text() == text, 30, "the typed text in the box " + name, interval=0.5)


def run(t):
    t.sign_in()
    t.click_button(t.main, "常用工具")
    t.click_button(t.main, "视频列表")
    opened = video_opened(t).name
    type_note(t, VIDEO_NOTE, TYPED)
    t.shot("video-typed")

    # away to the other page of the same menu, for longer than a minute;
    # its box takes typing too
    t.click_button(t.main, "工资条")
    type_note(t, SALARY_NOTE, "ok 12")
    t.shot("salary-typed")
    time.sleep(AWAY_SECONDS)  # the teacher is away; nothing to wait for

    # back: the video page is as she left it, her note in it
    t.click_button(t.main, "视频列表")
    box = note_box(t, VIDEO_NOTE)
    t.shot("video-page-back")
    t.check(box.text() == TYPED, "the note typed before is gone: the box holds %r" % box.text())
    again = video_opened(t).name
    t.check(again == opened, "the page was loaded anew: %r, first %r" % (again, opened))
    t.note("after %d s away the page kept %r and %r" % (AWAY_SECONDS, TYPED, opened))
