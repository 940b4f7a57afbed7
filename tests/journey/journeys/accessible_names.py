"""Accessible names: a screen reader's tree names every showing button of
the main window, the question page, the answer panel (答疑面板), the
recording panel (录制面板) and the player window."""

from journeylib.teacher import STUDENT_5004

PLAYER = "音视频播放器"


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
    t.tree.find(player, role="label", where=lambda n: n.name == "正在播放", timeout=60,
                what="the player playing")
    t.check_buttons_named(player, "player window")
    t.shot("player-window")
