"""Voice answer: in question 5004 play the student's voice message from its
bubble's button (found by its name under the row, as a screen reader finds it;
by mouse, then by keyboard: Shift+Tab to the list, the arrows, Tab into the
row, Enter on the button; a screen reader hears its length; Space plays it
again and another voice clicked meanwhile asks first, and plays with its
button showing so once the first ended), then record 3 s with the bar under
the chat, stop, and play it back at once (while its file may still be being
ended) to its end; a send the school drops half-way says so in Chinese and
keeps the take; one the school refuses late, after the teacher went on to the
next question by Shift+Tab and Down (nothing asked), names question 5004 in
its box, and Up back there finds the take in the bar, where Down asks before
leaving it and Escape keeps it; send again, and Alt+F4 while it goes asks
about the voice on its way ("有正在发送的语音，现在关闭将中断发送，是否关闭？"),
Escape keeps everything and the send goes through: the school receives an
AAC/MP3 file that ffprobe reads as about 3 s with the microphone's tone; the
chat shows a voice row of 0:03. A last take of 2 s the school keeps but
answers with half its answer: no failure is told and the chat shows it
once."""

import os

from journeylib import school
from journeylib.processes import JourneyError, wait_until
from journeylib.school import School
from journeylib.teacher import MAIN_WINDOW, STUDENT_5004
from journeylib.tree import BUTTON_ROLES, Tree

SEND = "/api/oas/questionmsg/recordteachermsg"


def run(t):
    t.sign_in()
    t.open_question_desk()
    t.select_question(5004, STUDENT_5004)
    t.wait_chat_row(pattern=r"^\[语音 \d+:\d\d\]$", what="the chat of 5004")
    voice_rows_before = t.chat_rows()

    play_students_voice(t)

    # Record 3 s with the bar under the chat, and press 播放 as soon as 停止
    # is done, while the take's last sound may still be on its way and its
    # file not yet ended: it plays once the file is whole, to its end. 播放
    # is found before the take, off beside the clock, where it comes on
    # after 停止.
    play = t.button(t.main, "播放", timeout=30, enabled=False)
    on_for = t.record(t.main, 3)
    t.input.click_node(play)

    # The take is short and a look through the tree slow: the bar's
    # 停止播放, which shows while the take plays, is found once beside 播放
    # and then asked quickly and often.
    stop_play = [n for n in t.tree.walk(play.acc.parent, showing_only=False)
                 if n.name == "停止播放" and n.role in BUTTON_ROLES]
    t.check(len(stop_play) == 1, "the bar holds %d buttons 停止播放 beside 播放" % len(stop_play))

    def playing_back():
        try:
            return stop_play[0].acc.getState().contains(Tree.pyatspi.STATE_SHOWING)
        except Exception:
            return False
    wait_until(playing_back, 30, "the take to play back (停止播放 on show) after 播放 right after 停止",
               interval=0.05)
    t.shot("playing-back")
    wait_until(lambda: not playing_back(), 60, "the playback to end", interval=0.1)
    t.check(not t.tree.find_all(t.tree.application(), name="播放失败，请稍后重试"),
            "the take played right after 停止 did not play")
    # Every control the recorded take calls for is on show.
    t.button(t.main, "播放", timeout=30)
    for name in ("重录", "发送"):
        t.check_on_show(t.button(t.main, name, timeout=10, enabled=False))

    # The school drops the first send half-way: a Chinese box says so,
    # Escape closes it, nothing says "sent" and the take stays to be sent.
    cut_send_keeps_take(t)

    # A send the school refuses late, once the teacher went on to another
    # question by the keys: going on asks nothing, the box names 5004, and
    # back there the take waits in the bar.
    refused_elsewhere_waits_for_its_question(t)

    # Send it, the school slow to answer: closing the program meanwhile
    # names the voice on its way, and Escape on that question keeps
    # everything while the send goes on.
    seq = close_while_sending_keeps_the_send(t)
    sent = t.school.wait_request("/api/oas/questionmsg/recordteachermsg", after=seq, timeout=60,
                                 where=lambda r: School.file_part(r, "audio") is not None,
                                 what="the voice answer at the school")
    t.check(School.field(sent, "question_id") == "5004", "sent to question %r" % School.field(sent, "question_id"))
    t.check(School.field(sent, "content_type") == "2", "content type %r" % School.field(sent, "content_type"))
    # The take lasts as long as the recording was on: 3 s, or more when the
    # stop came late on a busy machine.
    length = int(School.field(sent, "content_length") or -1)
    longest = max(4.0, on_for + 1.5)
    t.check(3 <= length <= longest, "the voice answer says it lasts %d s, not about 3 s (at most %.1f s)"
            % (length, longest))
    part = School.file_part(sent, "audio")
    t.check(part["fileName"].endswith(".mp3"), "the voice file is named %r" % part["fileName"])

    path = t.school.uploaded(os.path.join("question", "5004", "*_" + os.path.basename(part["fileName"])))
    info = school.probe(path)
    audio = school.streams(info, "audio")
    t.check(len(audio) == 1 and audio[0].get("codec_name") in ("aac", "mp3"),
            "the voice file holds %r" % [s.get("codec_name") for s in info.get("streams", [])])
    seconds = school.duration(info)
    t.check(2.5 <= seconds <= longest, "the voice file lasts %.2f s, not about 3 s (at most %.1f s)"
            % (seconds, longest))
    t.check(abs(seconds - length) <= 1.5, "the voice file lasts %.2f s, the answer says %d s" % (seconds, length))
    share = school.tone_share(path)
    t.check(share > 0.5, "the voice file does not carry the microphone's tone (share %.2f)" % share)
    t.note("voice answer: %s, %.2f s, tone share %.2f" % (audio[0].get("codec_name"), seconds, share))

    # The chat shows the teacher's new voice row, as long as the take (0:03
    # when the teacher stopped at three seconds).
    row = "[语音 0:%02d]" % length
    def teachers(rows):
        return sum(1 for text, who in rows if text == row and who != STUDENT_5004)
    count = teachers(voice_rows_before)
    try:
        wait_until(lambda: teachers(t.chat_rows()) > count, 60,
                   "a new voice row %s in the chat" % row, interval=0.5)
    except AssertionError:
        t.fail("no new voice row %s in the chat: rows before %r, now %r" % (row, voice_rows_before, t.chat_rows()))
    t.shot("sent")

    # One more take, which the school keeps but answers with half its
    # answer: the program asks the school's messages, finds the take there
    # and tells no failure; the take went once and shows once.
    kept_take_answered_half(t)


def kept_take_answered_half(t):
    t.record(t.main, 2)
    rows_before = t.chat_rows()
    t.school.post("/__demo/trouble", {"path": SEND, "mode": "truncated", "count": 1})
    seq = t.school.seq()
    t.click_button(t.main, "发送")
    sent = t.school.wait_request(SEND, after=seq, timeout=60, what="the take answered half at the school")
    row = "[语音 0:%02d]" % int(School.field(sent, "content_length") or -1)
    # the school is asked about the take after the broken answer
    t.school.wait_request("/api/oas/questionmsg/questionmsglist", after=sent["seq"], timeout=60,
                          what="the question's messages asked after the broken answer")
    def mine(rows):
        return sum(1 for text, who in rows if text == row and who != STUDENT_5004)
    wait_until(lambda: mine(t.chat_rows()) == mine(rows_before) + 1, 60,
               "the take kept by the school as a new voice row %s in the chat" % row, interval=0.5)
    t.shot("kept-answered-half")
    active = t.input.active_window()
    t.check(active is not None and active[1] == MAIN_WINDOW,
            "a window %r has the keyboard after a send the school kept" % (active,))
    t.check(not t.tree.find_all(t.tree.application(), where=lambda n: "发送失败" in (n.name or "")),
            "a send the school kept is told as failed")
    t.check(len(t.school.find(SEND, after=seq)) == 1, "the kept take went %d times"
            % len(t.school.find(SEND, after=seq)))


def cut_send_keeps_take(t):
    t.school.post("/__demo/trouble", {"path": SEND, "mode": "cut", "count": 1})
    seq = t.school.seq()
    t.click_button(t.main, "发送")
    box = t.question("发送失败", timeout=60)
    t.shot("send-cut")
    t.check("网络" in box.text, "the box does not say why: %r" % box.text)
    t.input.key("Escape")
    box.wait_gone("the failure's box after Escape")
    t.check(len(t.school.find(SEND, after=seq)) == 1, "the cut voice answer went %d times"
            % len(t.school.find(SEND, after=seq)))
    t.check(not t.tree.find_all(t.tree.application(), name="发送成功"), "a failed send says 发送成功")
    t.button(t.main, "播放", timeout=10)
    t.check_on_show(t.button(t.main, "发送", timeout=10))


def refused_elsewhere_waits_for_its_question(t):
    t.school.post("/__demo/trouble", {"path": SEND, "mode": "error", "count": 1, "ms": 20000})
    seq = t.school.seq()
    t.click_button(t.main, "发送")
    t.school.wait_request(SEND, after=seq, timeout=60, what="the voice answer on its way")
    # The spinner takes no keys: Shift+Tab from the page gives the keyboard
    # to the list, Down goes on to the next question without a question.
    t.input.key("shift+Tab")
    wait_until(lambda: getattr(t.tree.focused(t.main), "role", None) == "table", 15,
               "the question list to have the keyboard", interval=0.3)
    seq = t.school.seq()
    t.input.key("Down")
    t.school.wait_request("/api/oas/questionmsg/questionmsglist", after=seq, timeout=60,
                          where=lambda r: School.field(r, "question_id") != "5004",
                          what="another question chosen by Down while the voice goes")
    t.check(not t.tree.find_all(t.tree.application(), name="丢弃"), "going on while the voice goes asks to discard it")
    box = t.question("问题 5004 的语音发送失败", timeout=90)
    t.shot("refused-elsewhere")
    t.check("已保留" in box.text, "the box does not say the voice was kept: %r" % box.text)
    t.input.key("Escape")
    box.wait_gone("the failure's box after Escape")
    seq = t.school.seq()
    t.input.key("Up")
    t.school.wait_request("/api/oas/questionmsg/questionmsglist", after=seq, timeout=60,
                          where=lambda r: School.field(r, "question_id") == "5004",
                          what="question 5004 chosen again by Up")
    t.button(t.main, "播放", timeout=30)
    t.check_on_show(t.button(t.main, "发送", timeout=10))

    # The take at stake, Down in the list asks first, as a click does;
    # Escape keeps the question and the take.
    seq = t.school.seq()
    t.input.key("Down")
    box = t.question("将丢弃未发送的语音", timeout=30)
    t.shot("down-asks")
    t.input.key("Escape")
    box.wait_gone("the question after Escape")
    t.check(not t.school.find("/api/oas/questionmsg/questionmsglist", after=seq,
                              where=lambda r: School.field(r, "question_id") != "5004"),
            "Down left question 5004 though Escape kept it")
    t.check_on_show(t.button(t.main, "发送", timeout=10))


def play_students_voice(t):
    """The student's five-second voice message plays from the 播放语音
    button inside its row, and the keyboard reaches and presses that button.
    Whether it plays is read from the button's one node, polled often (the
    message is short, a look through the tree is slow)."""
    def student_voice():
        return t.tree.find(t.main, role="table cell", timeout=30, what="the student's voice row",
                           where=lambda n: n.name == "[语音 0:05]" and n.description == STUDENT_5004)
    row = t.scroll_into_view(student_voice, "the student's voice row")

    def row_button():
        return t.tree.find(row.acc, name="播放语音", where=lambda n: n.role in BUTTON_ROLES, timeout=60,
                           what="the voice row's button 播放语音")

    def playing(button):
        try:
            return button.acc.getState().contains(Tree.pyatspi.STATE_CHECKED)
        except Exception:
            return False

    def wait_playing(button, value, timeout=30):
        wait_until(lambda: playing(button) == value, timeout,
                   "the voice to %s" % ("play" if value else "stop"), interval=0.1)

    def stop_by_click(button):
        # The last press must be the click that stops it: one that starts it
        # (the message may have ended just before) is followed by another.
        for _ in range(4):
            was_playing = playing(button)
            t.click(button)
            try:
                wait_playing(button, False, timeout=2)
                if was_playing:
                    return
            except JourneyError:
                pass
            wait_playing(button, True)
        t.fail("the voice row's button did not stop the voice")

    # By mouse: the voice comes from the school and plays.
    button = row_button()
    seq = t.school.seq()
    t.click(button)
    t.school.wait_request("/voice/voice02.aac", after=seq, timeout=60, what="the student's voice at the school")
    wait_playing(button, True)
    t.shot("student-voice-playing")
    # A click stops it and leaves the keyboard on the button.
    stop_by_click(button)

    # Shift+Tab gives the keyboard to the list (the row's cell), the arrows
    # move between rows, Tab goes into the current row's controls, Enter
    # presses the button: the voice plays again (from the cache).
    t.input.key("shift+Tab")
    wait_until(lambda: t.tree.find_all(t.main, role="table cell",
                                       where=lambda n: n.focused and n.name == row.name
                                       and n.description == STUDENT_5004),
               30, "the voice row's cell to have the keyboard", interval=0.5)
    t.input.key("Up")
    t.input.key("Down")
    t.input.key("Tab")
    button = row_button()
    wait_until(lambda: any(n.focused for n in t.tree.find_all(row.acc, name="播放语音")), 30,
               "the voice row's button to have the keyboard", interval=0.5)
    t.input.key("Return")
    wait_playing(button, True)
    wait_playing(button, False)
    t.check(Tree.again(button).description == "时长 0:05",
            "a screen reader hears no length on the voice's button: %r" % Tree.again(button).description)

    second_voice_while_one_plays(t, button, playing, wait_playing)


def second_voice_while_one_plays(t, first, playing, wait_playing):
    """Space plays the voice whose button has the keyboard; a click on
    another voice meanwhile asks first. The first plays to its end while the
    box waits; 继续 then plays the other, its button showing so, and the
    first button stays idle."""
    other_row = t.scroll_into_view(lambda: t.tree.find(
        t.main, role="table cell", timeout=30, what="the teacher's voice row",
        where=lambda n: n.name == "[语音 0:05]" and n.description != STUDENT_5004), "the teacher's voice row")
    other = t.tree.find(other_row.acc, name="播放语音", where=lambda n: n.role in BUTTON_ROLES, timeout=30,
                        what="the teacher's voice row's button")
    t.check_on_show(other)
    t.input.key("space")
    wait_playing(first, True)
    t.click(other)
    box = t.question("正在播放数据", timeout=30)
    wait_playing(first, False)
    t.shot("second-voice-asked")
    box.click("继续")
    box.wait_gone("the question after 继续")
    wait_playing(other, True)
    t.check(not playing(first), "the first voice's button shows it playing beside the second")
    t.shot("second-voice-playing")
    wait_playing(other, False)


def close_while_sending_keeps_the_send(t):
    t.school.post("/__demo/trouble", {"path": SEND, "mode": "hold", "count": 1, "ms": 12000})
    seq = t.school.seq()
    t.click_button(t.main, "发送")
    t.school.wait_request(SEND, after=seq, timeout=60, what="the voice answer on its way")
    t.input.activate(MAIN_WINDOW)
    t.input.key("alt+F4")
    box = t.question("是否关闭", besides=(MAIN_WINDOW,), timeout=30)
    t.shot("close-while-sending")
    t.check("有正在发送的语音，现在关闭将中断发送，是否关闭？" in box.texts and "未发送" not in box.text,
            "closing while the voice goes asks %r" % box.text)
    t.input.key("Escape")
    box.wait_gone("the question after Escape")
    t.check(t.session.app_running(), "the program ended after Escape (exit %s)" % t.session.app.poll())
    t.check(t.input.window_geometry(MAIN_WINDOW) is not None, "the main window went after Escape")
    # (the send goes on: the school's answer, then the chat's new voice row,
    # are waited for below)
    return seq
