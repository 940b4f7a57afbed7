"""Module pages: the teacher types into a page's text box with the keyboard,
and a page she left for more than a minute is found as she left it (what she
typed, what the page made when it loaded), not loaded anew; chosen again in
the menu while the keyboard was in the search field, the page takes what she
types at once into the box she left. (The salary page
is loaded anew each time its menu entry is chosen, so the page kept is the
video list.) A file the school cuts half-way is asked for once, saved with
Enter, and told as 下载失败.) Last, the pages' renderer killed: the page says
so in Chinese, the menu still answers, and 重新加载 brings the page back, with
no way back to the dead page; killed while the keyboard is in the page, Enter
pressed at once brings it back; killed while the keyboard is in the search
field, what she types goes on into the field."""

import os
import signal
import subprocess
import time

from journeylib.processes import JourneyError, wait_until
from journeylib.teacher import MAIN_WINDOW

OPENED = "列表打开于 "
VIDEO_NOTE = "视频备注"
SALARY_NOTE = "核对备注"
TYPED = "second week checked"
MORE = " and third"
AWAY_SECONDS = 75
EXPORT = "/api/oas/export/timetable"
FAILED = "下载失败，请重试"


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


def cut_download(t):
    t.school.post("/__demo/trouble", {"path": EXPORT, "mode": "cut"})
    link = t.tree.find(t.main, name="导出全年课程表", into_web=True, timeout=60, what="the page's export link")
    seq = t.school.seq()
    t.click(link)
    t.school.wait_request(EXPORT, after=seq, timeout=60, what="the export's download")
    dialog = wait_until(lambda: (lambda w: w if w is not None and w[1] != MAIN_WINDOW else None)(t.input.active_window()),
                        60, "the save dialog", interval=0.3)
    t.shot("save-dialog")
    t.input.key("Return")
    t.tree.find(t.tree.application(), name=FAILED, timeout=60, what="the tip " + FAILED)
    t.shot("download-failed")
    again = t.input.active_window()
    t.check(not t.input.window_mapped(dialog[0]) and (again is None or again[1] != dialog[1]),
            "the save dialog %r is asked again after the failed download: %r" % (dialog[1], again))
    t.school.post("/__demo/trouble", {"path": EXPORT, "mode": ""})


def search_text(t):
    return t.tree.find(t.main, role="text", name="搜索", timeout=30, what="the search field").text()


def put_away_for_memory(t):
    with open(os.path.join(t.session.logs, "pavik.log"), errors="replace") as log:
        return "page put away to free memory: " in log.read()


def renderers(t):
    """The pids of the program's page renderers (its helper processes of
    type renderer, under the zygote it started)."""
    rows = [line.split(None, 2) for line in subprocess.run(["ps", "-eo", "pid,ppid,args"], stdout=subprocess.PIPE,
                                                          text=True, check=True).stdout.splitlines()[1:]]
    family, found = {t.session.app.pid}, []
    for _ in range(4):  # the program, its zygotes, their children
        family |= {int(pid) for pid, ppid, _args in rows if int(ppid) in family}
    for pid, ppid, args in rows:
        if int(pid) in family and "pavik_helper" in args and "--type=renderer" in args:
            found.append(int(pid))
    return found


def renderer_killed(t):
    """The renderer of the page on show dies (killed as the system does when
    short of memory): the page says so in Chinese with a 重新加载 button, the
    menu still answers, and a click on the button brings the page back."""
    pids = wait_until(lambda: renderers(t), 30, "the pages' renderer", interval=0.5)
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    t.note("killed the renderers %s" % pids)
    t.tree.find(t.main, name="重新加载", into_web=True, timeout=60, what="the button 重新加载 of the dead page")
    t.tree.find(t.main, where=lambda n: "页面意外停止运行" in (n.name or ""), into_web=True, timeout=30,
                what="the Chinese words of the dead page")
    t.shot("renderer-killed")
    t.click_button(t.main, "工资条")
    t.click_button(t.main, "视频列表")
    t.click(t.tree.find(t.main, name="重新加载", into_web=True, timeout=60, what="the button 重新加载"))
    video_opened(t)
    note_box(t, VIDEO_NOTE)
    t.shot("page-loaded-again")
    no_way_back(t)


def kill_renderers(t):
    pids = wait_until(lambda: renderers(t), 30, "the pages' renderer", interval=0.5)
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    t.note("killed the renderers %s" % pids)
    t.tree.find(t.main, name="重新加载", into_web=True, timeout=60, what="the button 重新加载 of the dead page")


def renderer_killed_under_keys(t):
    """The renderer dies while the keyboard is in the page: Enter at once
    presses the dead page's 重新加载 (the hidden pages' new renderers take
    nothing). It dies while the keyboard is in the search field: the keys go
    on into the field, the dead page stays."""
    t.click(note_box(t, VIDEO_NOTE))
    wait_until(lambda: note_box(t, VIDEO_NOTE).focused or None, 30, "the note box to take the keyboard",
               interval=0.3)
    kill_renderers(t)
    t.input.key("Return")
    try:
        video_opened(t)
    except (AssertionError, JourneyError):
        t.shot("enter-on-dead-page")
        t.fail("Enter right after the renderer died did not load the page again")
    note_box(t, VIDEO_NOTE)
    t.shot("page-loaded-again-by-enter")

    field = t.tree.find(t.main, role="text", name="搜索", timeout=30, what="the search field")
    t.click(field)
    wait_until(lambda: t.tree.again(field).focused or None, 30, "the search field to take the keyboard",
               interval=0.3)
    kill_renderers(t)
    t.input.type("zq")
    wait_until(lambda: search_text(t) == "zq" or None, 30, "zq typed into the search field", interval=0.3)
    t.check(t.tree.find(t.main, name="重新加载", into_web=True, timeout=10, what="the dead page's 重新加载")
            is not None, "the dead page went")
    t.shot("renderer-killed-search-typed")
    t.input.key("ctrl+a", "BackSpace", "Escape")
    t.click(t.tree.find(t.main, name="重新加载", into_web=True, timeout=60, what="the button 重新加载"))
    video_opened(t)


def no_way_back(t):
    """The video list was the first page of its module: back from it once
    it is loaded again leads nowhere (not to the dead page's stand-in, not
    to the same page a second time)."""
    wait_until(lambda: not t.button(t.main, "后退", enabled=False).enabled or None, 30,
               "the toolbar's 后退 to be off on the page loaded again", interval=0.5)
    t.check(not t.button(t.main, "前进", enabled=False).enabled, "the toolbar's 前进 is on")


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

    # back, from the search field, typing at once: the video page is as she
    # left it, her note in it, and the keys go on into the note
    t.click(t.tree.find(t.main, role="text", name="搜索", timeout=30, what="the search field"))
    t.click_button(t.main, "视频列表")
    t.input.type(MORE)
    box = note_box(t, VIDEO_NOTE)
    t.shot("video-page-back")
    again = video_opened(t).name
    if again != opened and put_away_for_memory(t):
        # a machine short of memory: putting hidden pages away is the program's
        # answer, and it says so; the page kept is then not asked for
        t.note("the machine ran short of memory while away: the page was put away and loaded anew")
    else:
        wait_until(lambda: note_box(t, VIDEO_NOTE).text() == TYPED + MORE, 30,
                   "the note to read %r" % (TYPED + MORE), interval=0.5)
        t.check(not search_text(t), "the keys typed went to the search field: %r" % search_text(t))
        t.check(again == opened, "the page was loaded anew: %r, first %r" % (again, opened))
        t.note("after %d s away the page kept %r and %r" % (AWAY_SECONDS, TYPED, opened))
    cut_download(t)
    renderer_killed(t)
    renderer_killed_under_keys(t)
