"""Module pages: a page the teacher left for more than a minute is found as
she left it (what the page made when it loaded), not loaded anew."""

import time

OPENED = "列表打开于 "
AWAY_SECONDS = 75


def video_opened(t):
    return t.tree.find(t.main, where=lambda n: n.name.startswith(OPENED), into_web=True, timeout=90,
                       what="the video page's time of opening")


def run(t):
    t.sign_in()
    t.click_button(t.main, "常用工具")
    t.click_button(t.main, "视频列表")
    made = video_opened(t).name
    t.shot("video-page")

    # away to another page of the same menu, for longer than a minute
    t.click_button(t.main, "工资条")
    t.tree.find(t.main, where=lambda n: n.name.startswith("工资条二维码生成于 "), into_web=True, timeout=90,
                what="the salary page")
    t.shot("salary")
    time.sleep(AWAY_SECONDS)  # the teacher is away; nothing to wait for

    # back: the page is as she left it, not loaded anew
    t.click_button(t.main, "视频列表")
    again = video_opened(t).name
    t.shot("video-page-back")
    t.check(again == made, "the page was loaded anew: %r, first %r" % (again, made))
    t.note("after %d s away the page still shows %r" % (AWAY_SECONDS, made))
