"""Closing during a take: the main window's close asks; answering 取消 keeps
the take running. The same by the keyboard: Alt+F4 asks, and Escape on the
question keeps everything as it was. The session's end (SIGTERM) asks no
one: the take ends complete and stays unsent, the logs are written, and the
program ends within a few seconds."""

import glob
import os
import signal
import sqlite3
import time

from journeylib import school
from journeylib.processes import wait_until
from journeylib.teacher import MAIN_WINDOW, STUDENT_5004

PANEL = "答疑面板"


def run(t):
    t.sign_in()
    t.open_question_desk()
    t.select_question(5004, STUDENT_5004)
    t.wait_chat_row(pattern=r"^\[语音 \d+:\d\d\]$", what="the chat of 5004")
    panel = t.open_answer_panel()
    # Found and checked before the take: while it runs the program answers
    # each question of the tree only between two grabbed frames (slow on a
    # slow build), so only single nodes are asked then, and X.
    close = t.button(t.main, "关闭")
    t.check_on_show(close)
    take = t.start_take(panel)
    take.wait_seconds(2)
    t.shot("recording")

    def ask(how, act):
        act()
        question = wait_until(asked, 60, "a question about the running take after %s" % how, interval=0.3)
        if question == "ended":
            t.fail("%s during a take ended the program at once, without asking (exit %s)"
                   % (how, t.session.app.poll()))
        return question

    def everything_stays(question, after, shot):
        question.wait_gone("the question after %s" % after, timeout=60)
        t.check(t.session.app_running(), "the program ended after %s (exit %s)" % (after, t.session.app.poll()))
        t.check(t.input.window_geometry(MAIN_WINDOW) is not None, "the main window went after %s" % after)
        t.check(t.input.window_geometry(PANEL) is not None, "the answer panel went after %s" % after)
        take.wait_seconds(take.seconds() + 2, timeout=30)
        t.shot(shot)

    def asked():
        if not t.session.app_running():
            return "ended"
        try:
            return t.question("正在录制", besides=(MAIN_WINDOW, PANEL), timeout=0)
        except AssertionError:
            return None

    # The main window's own close button, as a teacher ends the day.
    question = ask("the main window's 关闭", lambda: t.input.click_node(close))
    t.shot("asked")
    t.check("取消" in question.button_names() or "否" in question.button_names(),
            "the question offers no 取消: %r" % question.button_names())
    question.click("取消" if "取消" in question.button_names() else "否")
    # Everything stays: the program, the main window, the panel, the take.
    everything_stays(question, "取消", "still-recording")

    # By the keyboard: Alt+F4 (the window manager's close) on the main window
    # asks the same, and Escape on the question keeps everything.
    t.input.activate(MAIN_WINDOW)
    question = ask("Alt+F4 on the main window", lambda: t.input.key("alt+F4"))
    t.shot("asked-by-keyboard")
    t.input.key("Escape")
    everything_stays(question, "Escape", "still-recording-after-escape")

    # The desktop session ends (a shutdown) while the question of the close
    # button waits for a teacher who has gone: every process of the program
    # gets SIGTERM. Nothing more is asked; the running take ends complete
    # and stays among the takes, unsent; what the logs hold is written.
    ask("the main window's 关闭 once more", lambda: t.input.click_node(close))
    app_dir = t.session.app_dir
    takes = sorted(glob.glob(os.path.join(app_dir, "temp", "questionRecord", "*")), key=os.path.getmtime)
    takes = [p for p in takes if p.endswith((".mp4", ".aac", ".mp3"))]
    t.check(takes, "no take file while recording")
    running = takes[-1]
    recorded = take.seconds()
    uploads = set(glob.glob(os.path.join(t.session.uploads_dir, "**"), recursive=True))
    before_end = t.school.seq()
    sent = time.monotonic()
    os.killpg(t.session.app.pid, signal.SIGTERM)
    wait_until(lambda: t.session.app.poll() is not None, 60, "the program to end after SIGTERM", interval=0.1)
    code = t.session.app.poll()
    took = time.monotonic() - sent
    t.note("SIGTERM during a take: the program ended after %.1f s with %s" % (took, code))
    # the orderly end exits with 0; the alarm that bounds it would show as -SIGALRM
    t.check(code == 0, "the program did not end the orderly way on SIGTERM (exit %s)" % code)
    info = school.probe(running)
    length = school.duration(info)
    t.check(school.streams(info, "audio") and length >= recorded - 1.5,
            "the take ended by SIGTERM does not play whole: %.2f s of %d s" % (length, recorded))
    t.note("take %s after SIGTERM: %.2f s" % (os.path.basename(running), length))
    t.check(set(glob.glob(os.path.join(t.session.uploads_dir, "**"), recursive=True)) == uploads,
            "something was uploaded after SIGTERM")
    lines = ""
    for path in glob.glob(os.path.join(t.session.home, "pavik", "logs", "main", "*")):
        with open(path, encoding="utf-8", errors="replace") as f:
            lines += f.read()
    t.check("Asked to end by signal %d" % signal.SIGTERM in lines, "the program's log has no line of its end")
    # The log records of the requests answered before the end are in the
    # log store or reached the collector.
    store = sqlite3.connect(os.path.join(app_dir, "temp", "pavik_1.1.db"))
    try:
        t.check(store.execute("PRAGMA integrity_check").fetchone()[0] == "ok", "the log store is damaged")
        stored = [row[0] or "" for row in store.execute("SELECT log_data FROM log")]
    finally:
        store.close()
    collected = [r.get("body", "") for r in t.school.requests() if r["path"].endswith(".gif")]
    asked = [r for r in t.school.requests() if r["seq"] <= before_end and r["path"].startswith("/api/oas/")]
    if asked:
        last = asked[-1]["path"]
        t.check(any(last in text for text in stored + collected),
                "no log record of the last request before the end (%s)" % last)
    t.note("log store after SIGTERM: %d records kept, %d sent" % (len(stored), len(collected)))
