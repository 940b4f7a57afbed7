"""Replies at full typing speed and at the reply box's limits, on question
5004: 甲 Enter 乙 Enter 丙 Enter typed with no pause between the keys while
the school answers late, and Latin words while its answers come slowly:
each reaches the school once, in the order typed, and nothing stays in the
box. Enter pressed (or 发送 clicked) again after an answer the school
took at once asks nothing, the words typed next staying in the box.
Shift+Enter sends as Enter does (the box holds one line). The school unavailable: a Chinese box
says so, never 发送成功, the text is back in the box and Enter sends it
again. Fifty-one characters typed: the box keeps fifty and says that one
did not go in. Blanks alone send nothing. The waiting list by keys: End,
Home, PageDown, PageUp and Down open the question they come to, and Up
pressed while 立即刷新 fetches the list stays on its question when the
list comes."""

from journeylib.processes import search_windows, wait_until
from journeylib.school import School
from journeylib.teacher import MAIN_WINDOW, STUDENT_5004
from journeylib.tree import BUTTON_ROLES, Tree

SEND = "/api/oas/questionmsg/recordteachermsg"


def sent_since(t, seq):
    return [School.field(r, "content") for r in t.school.find(SEND, after=seq)]


def empty_box(t, what):
    wait_until(lambda: t.reply_box().text() == "", 30, what, interval=0.3)


def typed_at_full_speed(t, lines, trouble):
    t.school.post("/__demo/trouble", dict(trouble, path=SEND, count=len(lines)))
    seq = t.school.seq()
    t.input.type_lines(lines, delay=0, last_enter=True)
    got = wait_until(lambda: (lambda g: g if len(g) >= len(lines) else None)(sent_since(t, seq)), 90,
                     "%d answers typed at full speed at the school" % len(lines), interval=0.3)
    t.check(got == lines, "the school got %r, typed were %r in that order" % (got, lines))
    for line in lines:
        t.wait_chat_row(name=line, what="the answer %r in the chat" % line)
    empty_box(t, "an empty reply box after the answers went")
    t.check(len(sent_since(t, seq)) == len(lines), "an answer went twice: %r" % sent_since(t, seq))


def double_enter(t):
    """Enter pressed twice after an answer the school took at once: the
    second asks nothing (no box takes the keys typed next), the next words
    stay in the box."""
    seq = t.school.seq()
    t.input.type_lines(["丁"], delay=0)
    t.school.wait_request(SEND, after=seq, timeout=60, what="the answer 丁 at the school")
    t.input.key("Return")
    t.input.type("戊", delay=0)
    wait_until(lambda: t.reply_box().text() == "戊", 30, "the words typed after a second Enter in the box",
               interval=0.3)
    t.check(t.input.active_window()[1] == MAIN_WINDOW, "a box came up for the second Enter: %r"
            % (t.input.active_window(),))
    t.check(sent_since(t, seq) == ["丁"], "the school got %r, typed was 丁" % sent_since(t, seq))
    t.input.key("ctrl+a", "Delete")
    empty_box(t, "an empty reply box")


def double_click(t):
    """发送 clicked again after an answer the school took at once: the same
    by the mouse, the keyboard still in the box."""
    seq = t.school.seq()
    t.input.type("己", delay=0)
    send = t.tree.find(t.main, name="发送回复", where=lambda n: n.role in BUTTON_ROLES, what="the button 发送回复")
    t.check_on_show(send)
    t.input.click_node(send)
    t.school.wait_request(SEND, after=seq, timeout=60, what="the answer 己 at the school")
    t.input.click_node(send)
    t.input.type("庚", delay=0)
    wait_until(lambda: t.reply_box().text() == "庚", 30, "the words typed after a double click on 发送回复 in the box",
               interval=0.3)
    t.check(t.input.active_window()[1] == MAIN_WINDOW, "a box came up for the second click: %r"
            % (t.input.active_window(),))
    t.check(sent_since(t, seq) == ["己"], "the school got %r, sent was 己" % sent_since(t, seq))
    t.input.key("ctrl+a", "Delete")
    empty_box(t, "an empty reply box")



def run(t):
    t.sign_in()
    t.open_question_desk()
    t.select_question(5004, STUDENT_5004)
    t.wait_chat_row(pattern=r"^\[语音 \d+:\d\d\]$", what="the voice row of 5004's chat")
    t.click(t.reply_box())

    # Blanks alone: nothing goes, and the teacher is told.
    seq = t.school.seq()
    t.input.type("    ", delay=0)
    t.input.key("Return")
    box = t.question("发送文本不能为空", timeout=60)
    t.input.key("Escape")
    box.wait_gone("the empty-answer box after Escape")
    empty_box(t, "an empty reply box after blanks")
    t.check(not t.school.find(SEND, after=seq), "blanks went to the school")

    # Chinese while the school answers each late, then Latin words while
    # its answers trickle in.
    typed_at_full_speed(t, ["甲", "乙", "丙"], {"mode": "hold", "ms": 1500})
    t.shot("chinese-at-full-speed")
    typed_at_full_speed(t, ["one", "two words", "three"], {"mode": "slow", "ms": 3000})
    t.shot("latin-at-full-speed")

    double_enter(t)
    double_click(t)

    # Shift+Enter: sent as by Enter, no new line left behind.
    seq = t.school.seq()
    t.input.type("shift", delay=0)
    t.input.key("shift+Return")
    sent = t.school.wait_request(SEND, after=seq, timeout=60, what="the answer sent by Shift+Enter")
    t.check(School.field(sent, "content") == "shift", "Shift+Enter sent %r" % School.field(sent, "content"))
    empty_box(t, "an empty reply box after Shift+Enter")

    # The school unavailable (HTTP 503): a Chinese box, the text kept.
    t.school.post("/__demo/trouble", {"path": SEND, "mode": "unavailable", "count": 1})
    seq = t.school.seq()
    t.input.type("维护中也要发", delay=0)
    t.input.key("Return")
    box = t.question("发送失败", timeout=60)
    t.shot("unavailable")
    t.note("the box says %r" % box.text)
    t.check("发送成功" not in box.text, "a refused answer is told as sent: %r" % box.text)
    t.input.key("Return")
    box.wait_gone("the refusal's box after Enter")
    wait_until(lambda: t.reply_box().text() == "维护中也要发", 30, "the refused text back in the reply box",
               interval=0.3)
    t.check(not search_windows("^发送成功$", t.session.env), "发送成功 shows for a refused answer")
    t.check(len(t.school.find(SEND, after=seq)) == 1, "the refused text went more than once")
    # sent again by Enter, it goes
    seq = t.school.seq()
    t.input.key("Return")
    sent = t.school.wait_request(SEND, after=seq, timeout=60, what="the refused answer sent again")
    t.check(School.field(sent, "content") == "维护中也要发", "sent again as %r" % School.field(sent, "content"))
    empty_box(t, "an empty reply box after the answer went again")

    # Fifty-one characters typed at full speed: fifty stay, the teacher is
    # told of the one that did not.
    t.input.type("字" * 51, delay=0)
    told = "回复最多可输入50个字，超出的1个字未输入"
    wait_until(lambda: any(w.showing and w.name == told for w in t.tree.windows()), 30,
               "the notice of the character past the limit", interval=0.2)
    wait_until(lambda: t.reply_box().text() == "字" * 50, 30, "fifty characters in the reply box", interval=0.3)
    t.shot("past-the-limit")
    seq = t.school.seq()
    t.input.key("Return")
    sent = t.school.wait_request(SEND, after=seq, timeout=60, what="the answer of fifty characters")
    t.check(School.field(sent, "content") == "字" * 50, "the school got %r" % School.field(sent, "content"))
    empty_box(t, "an empty reply box after the longest answer went")

    list_by_keys(t)


WAITING = "/api/oas/questionlist/waitforquestionlist"
OPENED = "/api/oas/questionmsg/questionmsglist"


def list_by_keys(t):
    """The waiting list by keys: End, Home, PageDown, PageUp and Down each
    open the question they come to; Down pressed while the list is being
    fetched again stays on the question it chose once the list came."""
    main = t.main
    rows = t.show_list(t.waiting_tab)
    names = [n.name for n in sorted(rows, key=lambda n: n.y)]
    t.note("waiting rows: %s" % names)
    t.click(t.tree.find(main, role="table cell", name=names[0], timeout=30))

    def on_row():
        # the list has the keyboard, and its chosen row is the one named
        node = t.tree.focused(main)
        if node is None or not (node.role == "table" or node.name.startswith("问题 ")):
            return None
        chosen = [n.name for n in t.question_rows()
                  if n.acc.getState().contains(Tree.pyatspi.STATE_SELECTED)]
        return chosen[0] if len(chosen) == 1 else None

    wait_until(lambda: on_row() == names[0], 30, "the keyboard on the list, on %s" % names[0], interval=0.3)
    for key in ("End", "Home", "Next", "Prior", "Down"):
        before = on_row()
        seq = t.school.seq()
        t.input.key(key)
        after = wait_until(lambda: (lambda n: n if n and n != before else None)(on_row()), 30,
                           "%s to move from %s" % (key, before), interval=0.3)
        asked = t.school.wait_request(OPENED, after=seq, timeout=60, what="the question opened by %s" % key)
        t.note("%s: %s -> %s (question %s opened)" % (key, before, after, School.field(asked, "question_id")))
        t.check(after.split()[1] == School.field(asked, "question_id"),
                "%s shows %s with the keyboard on %s" % (key, School.field(asked, "question_id"), after))
        t.shot("list-%s" % key)

    # Down while the list is on its way from the school.
    t.school.post("/__demo/trouble", {"path": WAITING, "mode": "hold", "ms": 4000, "count": 1})
    seq = t.school.seq()
    # (立即刷新 is the control before the list: Shift+Tab, Space, Tab)
    t.input.key("shift+Tab")
    wait_until(lambda: (lambda n: n is not None and n.name == "立即刷新")(t.tree.focused(main)), 30,
               "the keyboard on 立即刷新", interval=0.3)
    t.input.key("space")
    t.school.wait_request(WAITING, after=seq, timeout=60, what="the list fetched again")
    # 立即刷新 is disabled while the list comes: the keyboard goes on to the list
    start = wait_until(on_row, 30, "the keyboard on the list while it is fetched", interval=0.3)
    t.input.key("Up")
    chosen = wait_until(lambda: (lambda n: n if n and n != start else None)(on_row()), 30, "Up to move",
                        interval=0.3)
    seq = t.school.seq()
    t.school.wait_request(WAITING, after=seq, timeout=90, what="the next list after the held one")
    t.shot("list-after-refresh")
    t.check(on_row() == chosen, "the list moved from %s to %s when it came again" % (chosen, on_row()))
