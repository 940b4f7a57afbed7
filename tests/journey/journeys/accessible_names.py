"""Accessible names: a screen reader's tree names every showing button of
the main window, the question page, the answer panel (答疑面板), the
recording panel (录制面板) and the player window; of the module pages only
the one on show is read out. Then the teacher closes the player and the
main window: the program ends cleanly, and the player's socket files go
with it."""

import os
import re

from journeylib.processes import wait_until
from journeylib.teacher import STUDENT_5004

PLAYER = "音视频播放器"
STATES = ("正在加载", "正在播放", "暂停中", "已暂停", "正在继续", "跳转中", "已停止")
PLAYER_CLOCK = re.compile(r"(\d\d):(\d\d)/(\d\d):(\d\d)")


def run(t):
    t.sign_in()
    t.check_buttons_named(t.main, "main window")

    t.open_question_desk()
    t.select_question(5004, STUDENT_5004)
    t.wait_chat_row(pattern=r"^\[语音 \d+:\d\d\]$", what="the voice row of 5004's chat")
    t.wait_chat_row(pattern=r"^\[视频 \d+:\d\d\]$", what="the video row of 5004's chat")
    t.check_buttons_named(t.main, "question page")
    t.shot("question-page")

    panel = t.open_answer_panel()
    t.check_buttons_named(panel, "answer panel")
    t.shot("answer-panel")
    t.click_button(panel, "关闭")
    t.wait_window_gone("答疑面板")

    t.click_button(t.main, "常用工具")
    t.click_button(t.main, "视频列表")
    record = t.tree.find(t.main, role="push button", name="录制视频", into_web=True, timeout=90,
                         what="the page's button 录制视频")
    # Only the page on show is read out: the pages put aside (the first
    # page, 流程, among them) are neither on show nor with the focus.
    documents = t.tree.documents(t.main)
    t.note("web documents: %s" % [(d.name, "aside" if aside else "on show", d.showing, d.focused)
                                  for d, aside in documents])
    put_aside = [d for d, aside in documents if aside and (d.showing or d.focused)]
    t.check(not put_aside, "pages put aside read as on show or with the focus: %s" % put_aside)
    t.check(any(d.showing and not aside for d, aside in documents), "the page on show is not in the tree: %s"
            % documents)
    t.click(record)
    panel = t.window("录制面板")
    t.check_buttons_named(panel, "recording panel")
    t.shot("recording-panel")
    t.click_button(panel, "关闭")
    t.wait_window_gone("录制面板")

    play = t.tree.find(t.main, role="push button", name="播放", into_web=True, timeout=60,
                       what="a 播放 button of the page's list")
    t.click(play)
    player = t.window(PLAYER, timeout=60)
    wait_played(t, player)
    t.check_buttons_named(player, "player window")
    t.shot("player-window")

    # The end of the day, by mouse: the player's 关闭, then the main
    # window's. Nothing runs, so nothing is asked and the program ends.
    t.click_button(player, "关闭")
    t.wait_window_gone(PLAYER)
    t.click_button(t.main, "关闭")
    wait_until(lambda: not t.session.app_running(), 60, "the program to end after the main window's 关闭")
    t.check(t.session.app.returncode == 0, "the program ended with exit %s" % t.session.app.returncode)
    left = sorted(name for name in os.listdir(t.session.tmp) if name.startswith("MP_SERVER"))
    t.check(not left, "the player's socket files stayed behind: %s" % left)


def wait_played(t, player):
    """The player plays the clip: its state reads 正在播放, or, the clip
    being short and a look through the tree slow, 已停止 with the time label
    left at the end of what it played. The state and time labels are found
    once and then asked quickly and often."""
    state = t.tree.find(player, role="label", where=lambda n: n.name in STATES, timeout=60,
                        what="the player's state label")
    clock = t.tree.find(player, role="label", where=lambda n: PLAYER_CLOCK.fullmatch(n.name) is not None,
                        timeout=60, what="the player's time label")

    def played():
        try:
            status, text = state.acc.name or "", clock.acc.name or ""
        except Exception:
            return None
        if status == "正在播放":
            return status
        m = PLAYER_CLOCK.fullmatch(text)
        if status == "已停止" and m:
            position = int(m.group(1)) * 60 + int(m.group(2))
            length = int(m.group(3)) * 60 + int(m.group(4))
            if length > 0 and position >= length - 1:
                return "%s at %s" % (status, text)
        return None
    shown = wait_until(played, 60, "the player playing (or stopped at the end of the clip)", interval=0.05)
    t.note("the player showed %s" % shown)
