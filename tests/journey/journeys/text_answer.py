"""Text answer: sign in with the password, 答疑 → 我的问题, both lists show
rows, select question 5004, its chat rows appear with the student's own photo (downloaded from the school, not
the blank head) beside the student's messages, click the reply box, type a
text with "+", "&" and an emoji, press Enter: the school receives it as
typed, the chat shows it; quick answers while the school is slow arrive in
the order typed, one it refuses comes back to the box with a Chinese box
that Escape closes, and one the school drops half-way while the next is
typed says so once the typing pauses, every key typed kept in the box; a student's message arriving while the teacher types
leaves the words, the caret and the choice in the box and is told to a
screen reader; one arriving while the teacher reads further up leaves the
chat where it is and is offered under it, the offer taking the keyboard
down to it; an emoji past the box's limit goes whole, and a paste past it says how much
did not go in; words typed
and not sent stay with their question when the teacher goes to another one
and back; closing the window while an answer goes asks first, with no
spinner over the question, and Escape keeps it; the student's reply arrives; closing the main window ends the program cleanly."""

from journeylib.processes import search_windows, wait_until
from journeylib.school import School
from journeylib.teacher import STUDENT_5004
from journeylib.tree import BUTTON_ROLES, Tree

# The lively school: the student answers the teacher's message after 20 s.
LIVELY = True

TEXT = "答案是 2+3 & 5 😀"
STUDENT_REPLIES = ("好的，我明白了，谢谢老师！", "那第三问也是这样做吗？", "老师，这一步的符号为什么变了？", "懂了，我再自己算一遍")


def run(t):
    t.sign_in()
    t.check_buttons_named(t.main, "main window")
    t.open_question_desk()

    # Both lists show rows.
    waiting = t.show_list(t.waiting_tab)
    t.shot("waiting-list")
    answered = t.show_list(t.answered_tab)
    t.shot("answered-list")
    t.note("lists: %d waiting rows, %d answered rows" % (len(waiting), len(answered)))

    t.select_question(5004, STUDENT_5004)
    t.wait_chat_row(pattern=r"^\[语音 \d+:\d\d\]$", what="the voice row of 5004's chat")
    t.wait_chat_row(pattern=r"^\[视频 \d+:\d\d\]$", what="the video row of 5004's chat")
    t.shot("question-5004")
    t.check_buttons_named(t.main, "question page")
    student_head_shown(t)
    before = t.chat_rows()

    box = t.reply_box()
    t.click(box)
    seq = t.school.seq()
    t.input.type(TEXT)
    t.shot("typed")
    t.check(box.text() == TEXT or t.reply_box().text() == TEXT,
            "the reply box holds %r, not what was typed" % t.reply_box().text())
    t.input.key("Return")

    sent = t.school.wait_request("/api/oas/questionmsg/recordteachermsg", after=seq, timeout=60,
                                 what="the text answer at the school")
    t.check(School.field(sent, "content") == TEXT,
            "the school received %r, typed was %r" % (School.field(sent, "content"), TEXT))
    t.check(School.field(sent, "question_id") == "5004", "sent to question %r" % School.field(sent, "question_id"))
    t.wait_chat_row(name=TEXT, what="the sent text in the chat")
    t.shot("sent")
    student_writes_while_typing(t)
    quick_answers(t)
    draft_waits_for_its_question(t)

    # The student answers (the lively school writes after about 20 s; the
    # chat polls every 10 s).
    def student_reply():
        for text, who in t.chat_rows():
            if who == STUDENT_5004 and text in STUDENT_REPLIES and (text, who) not in before:
                return text
        return None
    reply = wait_until(student_reply, 120, "the student's reply in the chat", interval=0.5)
    t.note("the student replied %r" % reply)
    t.shot("student-replied")

    # The teacher ends the day: the main window's close ends the program,
    # and it ends cleanly.
    t.click_button(t.main, "关闭")
    wait_until(lambda: not t.session.app_running(), 60, "the program to end after 关闭", interval=0.3)
    t.check(t.session.app.returncode == 0, "the program ended with exit %s after 关闭" % t.session.app.returncode)


def student_head_shown(t):
    """The student's photo of 5004 (the demo's head03.png, pale orange to pale
    green) is asked from the school and painted left of the student's
    messages, where the blank head (grey-blue) or the stand-in head (yellow)
    would be."""
    t.school.wait_request("/media/head03.png", what="the student's photo asked from the school")

    def painted():
        shot = t.shot("student-head")
        for node in t.tree.find_all(t.main, role="table cell",
                                    where=lambda n: n.description == STUDENT_5004 and n.name):
            x, y, w, h = node.rect
            if w <= 0 or h <= 0:
                continue
            green = 0
            for yy in range(y, y + h):
                for xx in range(x, x + min(w, 90)):
                    r, g, b = shot.pixel(xx, yy)
                    if g >= 225 and g - b >= 40 and r >= 200:
                        green += 1
            if green >= 200:
                return (node.name, green)
        return None
    row, green = wait_until(painted, 30, "the student's photo beside a message of the student", interval=1)
    t.note("the student's photo is painted beside %r (%d of its pixels)" % (row, green))



SEND = "/api/oas/questionmsg/recordteachermsg"
WRITTEN_MEANWHILE = "老师，我把第二问也写出来了"
WRITTEN_ABOVE = "老师，第三问我也算完了"


def student_writes_while_typing(t):
    """The student writes while the teacher types an answer with part of it
    chosen: the words, the caret and the choice stay, the keyboard stays in
    the box and the next keys replace the choice; a screen reader is told
    who wrote and what."""
    box = t.reply_box()
    t.click(box)
    t.input.type("abc def", delay=30)
    t.input.key("shift+Left", "shift+Left", "shift+Left")
    wait_until(lambda: t.reply_box().text() == "abc def", 30, "the typed words in the reply box", interval=0.3)
    t.school.post("/__demo/student-message", {"question_id": 5004, "content": WRITTEN_MEANWHILE})
    # (the student's reply to the answer may come with it and be the newest)
    told = ["%s发来新消息：%s" % (STUDENT_5004, WRITTEN_MEANWHILE)]
    told += ["%s发来2条新消息，最新一条：%s" % (STUDENT_5004, text) for text in STUDENT_REPLIES]
    wait_until(lambda: t.tree.find_all(t.main, role="notification", where=lambda n: n.name in told), 60,
               "a screen reader told of the student's new message", interval=0.5)
    t.wait_chat_row(name=WRITTEN_MEANWHILE, talker=STUDENT_5004, what="the student's new message in the chat")
    t.shot("written-while-typing")
    box = t.reply_box()
    t.check(box.focused, "the reply box lost the keyboard when the student wrote")
    text = box.acc.queryText()
    chosen = [text.getSelection(i)[:2] for i in range(text.getNSelections())]
    t.check(text.getText(0, -1) == "abc def" and text.caretOffset in (4, 7) and chosen == [(4, 7)],
            "the reply box holds %r, caret %d, chosen %r after the student wrote, not 'abc def' with 'def' chosen"
            % (text.getText(0, -1), text.caretOffset, chosen))
    t.input.type("XYZ", delay=30)
    wait_until(lambda: t.reply_box().text() == "abc XYZ", 30, "the keys typed next to replace the chosen words",
               interval=0.3)
    t.input.key("ctrl+a", "Delete")
    wait_until(lambda: t.reply_box().text() == "", 30, "the reply box to be empty", interval=0.3)

    # Read further up, the chat stays; what the student writes meanwhile
    # is offered under it, and the offer pressed by the keys takes the
    # keyboard down to the message.
    chat = t.tree.find(t.main, role="table", name="聊天区域", what="the chat")
    for _ in range(3):
        t.input.wheel(chat.x + chat.width // 2, chat.y + chat.height // 2, up=True)
    t.school.post("/__demo/student-message", {"question_id": 5004, "content": WRITTEN_ABOVE})
    # (the student's reply to the answer may come with it)
    offer = t.tree.find(t.main, where=lambda n: n.role in BUTTON_ROLES and n.name in ("1条新消息", "2条新消息"),
                        timeout=60, what="the offer of the student's new message under the chat")
    t.check(not t.tree.find_all(t.main, role="table cell", where=lambda n: n.name == WRITTEN_ABOVE and n.showing
                                and Tree.visible_rect(n)[3] > 0),
            "the chat moved down to the new message while the teacher read further up")
    t.shot("offered-below")
    for _ in range(30):
        node = t.tree.focused(t.main)
        # (the student's reply to the answer may come meanwhile: the offer
        # then counts one more)
        if node is not None and node.role == offer.role and node.name.endswith("条新消息"):
            break
        t.input.key("shift+Tab")
    else:
        t.fail("Shift+Tab from the reply box does not reach the offer of the new message")
    t.input.key("space")
    newest = (WRITTEN_ABOVE,) + STUDENT_REPLIES
    wait_until(lambda: t.tree.find_all(t.main, role="table cell", where=lambda n: n.focused and n.name in newest),
               15, "the keyboard on the student's newest message after the offer", interval=0.3)
    t.check(not Tree.again(offer) or not Tree.again(offer).showing, "the offer stays once the message is in view")


def draft_waits_for_its_question(t):
    """Words typed for 5004 and not sent are no answer for another
    question: the box is empty on 5001, and the words are back on 5004."""
    t.click(t.reply_box())
    t.input.type("draft", delay=30)
    wait_until(lambda: t.reply_box().text() == "draft", 30, "the typed words in the reply box", interval=0.3)
    seq = t.school.seq()
    t.select_question(5001, "徐若曦")
    wait_until(lambda: t.reply_box().text() == "", 30, "an empty reply box on question 5001", interval=0.3)
    t.select_question(5004, STUDENT_5004)
    wait_until(lambda: t.reply_box().text() == "draft", 30, "the words typed for 5004 back in its reply box",
               interval=0.3)
    t.check(not t.school.find(SEND, after=seq), "the typed words went to the school")
    t.click(t.reply_box())
    t.input.key("ctrl+a", "Delete")
    wait_until(lambda: t.reply_box().text() == "", 30, "the reply box to be empty", interval=0.3)


def quick_answers(t):
    """Answers typed at full speed while the school answers late: Enter
    pressed twice sends nothing more and asks nothing (the next words stay in
    the box), and the answers reach the school in the order typed. Then the
    school refuses one late: a Chinese box says why, Escape closes it, and
    the refused text is back in the box before what was typed meanwhile."""
    t.school.post("/__demo/trouble", {"path": SEND, "mode": "hold", "count": 1, "ms": 1500})
    seq = t.school.seq()
    t.click(t.reply_box())
    t.input.type_lines(["first", "", "second", "third"], delay=30, last_enter=False)

    def received():
        got = [School.field(r, "content") for r in t.school.find(SEND, after=seq)]
        return got if len(got) >= 2 else None
    got = wait_until(received, 60, "two quick answers at the school", interval=0.3)
    t.check(got == ["first", "second"], "the school got %r, typed were first, second in that order" % got)
    wait_until(lambda: t.reply_box().text() == "third", 30, "the reply box to hold the next words", interval=0.3)
    t.wait_chat_row(name="second", what="the second quick answer in the chat")
    t.shot("quick-answers")

    t.school.post("/__demo/trouble", {"path": SEND, "mode": "error", "count": 1, "ms": 1500})
    seq = t.school.seq()
    t.input.key("Return")
    t.input.type("four", delay=30)
    box = t.question("发送失败", timeout=60)
    t.shot("refused")
    t.check("服务器繁忙" in box.text, "the box does not say why: %r" % box.text)
    t.input.key("Escape")
    box.wait_gone("the refusal's box after Escape")
    wait_until(lambda: t.reply_box().text() == "thirdfour", 30, "the refused text back in the reply box",
               interval=0.3)
    t.check(len(t.school.find(SEND, after=seq)) == 1, "the refused text went more than once")
    t.input.key("ctrl+a", "Delete")
    wait_until(lambda: t.reply_box().text() == "", 30, "the reply box to be empty", interval=0.3)

    # The school drops an answer half-way while the next one is being typed:
    # the box that says so waits for a pause in the typing, so every key
    # typed meanwhile lands in the reply box, after the dropped text, and
    # nothing shows the dropped answer as sent.
    t.school.post("/__demo/trouble", {"path": SEND, "mode": "cut", "count": 1})
    seq = t.school.seq()
    t.input.type_lines(["alpha", "beta gamma"], delay=60, last_enter=False)
    box = t.question("发送失败", timeout=60)
    t.shot("cut-while-typing")
    t.check("网络异常" in box.text, "the box does not say why in Chinese: %r" % box.text)
    t.input.key("Escape")
    box.wait_gone("the box of the dropped answer after Escape")
    wait_until(lambda: t.reply_box().text() == "alphabeta gamma", 30,
               "the dropped text and the words typed after it in the reply box", interval=0.3)
    t.check(len(t.school.find(SEND, after=seq)) == 1, "the dropped text went more than once")
    t.check(not any(text == "alpha" for text, _ in t.chat_rows()), "the dropped answer shows in the chat")
    t.input.key("ctrl+a", "Delete")
    wait_until(lambda: t.reply_box().text() == "", 30, "the reply box to be empty", interval=0.3)

    # An emoji typed as the 50th character does not fit: it goes whole, no
    # half of it stays behind.
    t.input.type("a" * 49 + "😀", delay=10)
    wait_until(lambda: t.reply_box().text() == "a" * 49, 30, "49 characters and no half emoji in the reply box",
               interval=0.3)
    t.input.key("ctrl+a", "Delete")
    wait_until(lambda: t.reply_box().text() == "", 30, "the reply box to be empty", interval=0.3)

    # A paste past the limit: the box keeps what it takes and tells how much
    # did not go in, the keyboard staying in the box.
    t.input.type("b" * 50, delay=10)
    wait_until(lambda: t.reply_box().text() == "b" * 50, 30, "50 characters in the reply box", interval=0.3)
    t.input.key("ctrl+a", "ctrl+c", "End", "ctrl+v")
    told = "回复最多可输入50个字，超出的50个字未输入"
    wait_until(lambda: any(w.showing and w.name == told for w in t.tree.windows()), 30,
               "the notice of what the paste could not put in", interval=0.2)
    t.shot("paste-past-the-limit")
    box = t.reply_box()
    t.check(box.text() == "b" * 50, "the reply box holds %r after the paste" % box.text())
    t.check(box.focused, "the notice took the keyboard from the reply box")
    t.input.key("ctrl+a", "Delete")
    wait_until(lambda: t.reply_box().text() == "", 30, "the reply box to be empty", interval=0.3)

    # Closing the window while an answer is on its way asks first; the
    # send's spinner does not lie over the question; Escape keeps the window
    # and the answer goes.
    t.school.post("/__demo/trouble", {"path": SEND, "mode": "hold", "count": 1, "ms": 6000})
    seq = t.school.seq()
    t.input.type("five", delay=30)
    t.input.key("Return")
    t.input.key("alt+F4")
    box = t.question("正在发送的文字回复", timeout=30)
    t.shot("close-while-sending")
    t.check(not search_windows("^正在加载$", t.session.env), "the spinner lies over the close question")
    t.input.key("Escape")
    box.wait_gone("the close question after Escape")
    t.check(t.session.app_running(), "the program ended after Escape on the close question")
    sent = t.school.wait_request(SEND, after=seq, timeout=60, what="the answer sent while the question was asked")
    t.check(School.field(sent, "content") == "five", "the school got %r, typed was five" % School.field(sent, "content"))
    t.wait_chat_row(name="five", what="the answer sent while the question was asked, in the chat")
