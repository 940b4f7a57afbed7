"""Focus: on a desktop slow to place new windows the teacher clicks 登录 once
the sign-in is on the screen; the school refuses that first try, and after
its box 登录 is there for the next click. After 关闭接单 / 开始接单 a click
into the reply box takes typing; the spinner of a send never takes the
keyboard: what is typed right after Enter stays in the reply box, which still
has the keyboard afterwards. Last, the keyboard goes back through the other
teachers' answers and past them: none of them is said focused after."""

from journeylib.processes import wait_until
from journeylib.school import School
from journeylib.teacher import STUDENT_5004
from journeylib.tree import BUTTON_ROLES

TAKE_ORDER = ("关闭接单", "开始接单")
STUDENT_5001 = "徐若曦"


def is_answer(name):
    return name.startswith("推荐") and name[2:].isdigit()


def run(t):
    # The version check answers long before the window manager maps the
    # sign-in dialog.
    t.session.hold_window_manager(8)
    t.sign_in(refused_first=True)
    t.open_question_desk()
    t.select_question(5004, STUDENT_5004)
    t.wait_chat_row(pattern=r"^\[语音 \d+:\d\d\]$", what="the chat of 5004")

    for step in range(2):
        button = t.tree.find(t.main, where=lambda n: n.role in BUTTON_ROLES and n.name in TAKE_ORDER,
                             what="the button 关闭接单 / 开始接单")
        pressed = button.name
        seq = t.school.seq()
        t.click(button)
        t.school.wait_request("/api/oas/question/setonoff", after=seq, timeout=60,
                              what="the school to hear %s" % pressed)
        other = TAKE_ORDER[1 - TAKE_ORDER.index(pressed)]
        t.button(t.main, other, timeout=60)
        t.shot("after-%s" % pressed)

        # A click into the reply box, then typing: the text is in the box.
        box = t.reply_box()
        t.click(box)
        typed = "ok%d" % (step + 1)
        t.input.type(typed)
        try:
            wait_until(lambda: typed in t.reply_box().text(), 15, "the typed %r in the reply box" % typed,
                       interval=0.3)
        except AssertionError:
            t.shot("typing-lost-after-%s" % pressed)
            t.fail("after %s a click into the reply box does not take typing (it holds %r)"
                   % (pressed, t.reply_box().text()))
        t.shot("typed-after-%s" % pressed)
        t.input.key("ctrl+a")
        t.input.key("BackSpace")
        wait_until(lambda: t.reply_box().text() == "", 15, "the reply box to be empty again", interval=0.3)

    # Enter sends; the spinner shows while the school answers. Typing goes
    # straight on at 30 ms a key and lands in the reply box.
    box = t.reply_box()
    t.click(box)
    seq = t.school.seq()
    t.input.type_lines(["spinner", "after"], delay=30, last_enter=False)
    sent = t.school.wait_request("/api/oas/questionmsg/recordteachermsg", after=seq, timeout=60,
                                 what="the answer sent by Enter")
    t.check(School.field(sent, "content") == "spinner",
            "the school got %r, typed was 'spinner'" % School.field(sent, "content"))
    try:
        wait_until(lambda: t.reply_box().text() == "after", 30, "the text typed after Enter in the reply box",
                   interval=0.3)
    except AssertionError:
        t.shot("typing-lost-after-enter")
        t.fail("what was typed right after Enter is not in the reply box (it holds %r)" % t.reply_box().text())
    # The spinner has gone and the reply box still takes the keyboard.
    t.input.type("!")
    try:
        wait_until(lambda: t.reply_box().text() == "after!", 15, "more typing in the reply box", interval=0.3)
    except AssertionError:
        t.shot("keyboard-lost-after-send")
        t.fail("after a send the reply box no longer takes typing (it holds %r)" % t.reply_box().text())
    t.shot("typed-after-send")

    # Back from the reply box through the other teachers' answers (those of
    # 5001) and past them: the answer with the keyboard is said focused, and
    # once the keyboard left none of them is.
    t.select_question(5001, STUDENT_5001)
    t.click(t.reply_box())
    passed = []
    for _ in range(40):
        last = passed[-1] if passed else None
        t.input.key("shift+Tab")
        node = wait_until(lambda: next((n for n in t.tree.find_all(t.main, where=lambda n: n.focused)
                                        if n.name and n.name != last), None),
                          15, "the keyboard to move on from %r" % last, interval=0.2)
        passed.append(node.name)
        if any(is_answer(name) for name in passed) and not is_answer(node.name):
            break
    else:
        t.fail("shift+Tab from the reply box does not pass the other teachers' answers: %s" % passed)
    t.note("back from the reply box: %s" % passed)
    still = [n.name for n in t.tree.find_all(t.main, where=lambda n: n.focused and is_answer(n.name))]
    t.shot("answers-left")
    t.check(not still, "the keyboard is on %r, yet the answers %s are said focused" % (passed[-1], still))
