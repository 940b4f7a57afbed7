"""驳回 by the keyboard while the school refuses: the dialog stays, ready to
send again. After 延时作答: question 5001, the one the teacher holds, is put off and
confirmed (while the school holds it, closing the program asks first and
Escape keeps it); the school hands the teacher a new question, which comes at the
top of the waiting list selected, and the detail shows it (its chat is what
the detail asks for), as after finishing. Before that, the school spoils one
refresh of the waiting list (success without the list): the teacher is told in
Chinese and the list stays as it was; then it takes one refresh and never
answers: 正在刷新 ends with the network timeout after the program's silence
limit, nothing is asked on top of it, and the list stays."""

from journeylib.processes import search_windows, wait_until
from journeylib.teacher import MAIN_WINDOW
from journeylib.tree import BUTTON_ROLES, Node, Tree

DEMO_LIST = {str(i) for i in range(5001, 5007)}
CHAT = "/api/oas/questionmsg/questionmsglist"
WAITING = "/api/oas/questionlist/waitforquestionlist"
DELAY = "/api/oas/question/delayquestion"
REJECT = "驳回"


def focused_name(t):
    try:
        node = t.tree.focused(t.tree.application(timeout=5))
    except AssertionError:
        return None
    return node.name if node else None


def selected(node):
    try:
        return node.acc.getState().contains(Tree.pyatspi.STATE_SELECTED)
    except Exception:
        return False


def run(t):
    t.sign_in()
    t.open_question_desk()
    rows = t.show_list(t.waiting_tab)
    first = next((r for r in rows if r.name.startswith("问题 5001 ")), None)
    t.check(first is not None, "question 5001 is not in the waiting list: %r" % [r.name for r in rows])
    student = first.name.split(" ", 2)[2]

    before = sorted(r.name for r in rows)
    seq = t.school.seq()
    t.school.post("/__demo/trouble", {"path": WAITING, "mode": "hollow", "count": 1})
    t.click_button(t.main, "立即刷新")
    t.school.wait_request(WAITING, after=seq, timeout=60, what="the spoilt refresh at the school")

    def told(words):
        def look():
            try:
                labels = t.tree.find_all(t.tree.application(timeout=5), role="label")
            except AssertionError:
                return None
            return next((n for n in labels if n.name.startswith("刷新失败") and words in n.name), None)
        return look
    wait_until(told("服务器回复异常"), 30, "the word that the refresh failed", interval=0.2)
    t.shot("refresh-spoilt")
    after = sorted(r.name for r in t.question_rows())
    t.check(after == before, "a spoilt refresh changed the waiting list: %r, was %r" % (after, before))

    # held: the school takes the refresh and never answers
    t.school.post("/__demo/trouble", {"path": WAITING, "mode": "hold"})
    seq = t.school.seq()
    t.click_button(t.main, "立即刷新", timeout=30)
    t.school.wait_request(WAITING, after=seq, timeout=60, what="the held refresh at the school")
    wait_until(told("网络超时"), 60, "the word that the held refresh timed out", interval=0.3)
    t.shot("refresh-held")
    t.school.post("/__demo/trouble", {"path": WAITING, "mode": ""})
    asked = t.school.find(WAITING, after=seq)
    t.check(len(asked) == 1, "%d waiting-list requests while one was held" % len(asked))
    t.button(t.main, "立即刷新", timeout=30)
    after = sorted(r.name for r in t.question_rows())
    t.check(after == before, "a held refresh changed the waiting list: %r, was %r" % (after, before))
    t.select_question(5001, student)
    t.shot("holding-5001")

    # 驳回 by the keyboard while the school is busy: Alt+R, a reason by Down,
    # Tab past 取消 to 确认驳回, Enter. The school refuses; after the teacher read why
    # (Enter), the keyboard is on 确认驳回 again, ready for another try, and
    # Escape closes the dialog. 5001 stays the teacher's.
    reject = "/api/oas/question/rejectquestion"
    t.school.post("/__demo/trouble", {"path": reject, "mode": "stall"})
    t.input.activate(MAIN_WINDOW)
    t.input.key("alt+r")
    t.on_screen(REJECT, timeout=30)
    t.input.key("Down")
    for name in ("取消", "确认驳回"):
        t.input.key("Tab")
        wait_until(lambda: focused_name(t) == name, 15, "the keyboard on %s" % name, interval=0.2)
    seq = t.school.seq()
    t.input.key("Return")
    t.school.wait_request(reject, after=seq, timeout=60, what="the rejection at the school")
    t.school.post("/__demo/trouble", {"path": reject, "mode": ""})
    refusal = t.question("驳回失败", besides=(MAIN_WINDOW, REJECT), timeout=60)
    t.input.key("Return")
    refusal.wait_gone("the refusal after Enter")
    wait_until(lambda: focused_name(t) == "确认驳回", 15, "the keyboard back on 确认驳回", interval=0.2)
    confirm = t.tree.find(t.tree.application(), name="确认驳回", what="确认驳回")
    t.shot("reject-refused")
    t.check(confirm.enabled, "after the refusal 确认驳回 cannot be pressed again")
    t.input.key("Escape")
    wait_until(lambda: not search_windows("^%s$" % REJECT, t.session.env), 30, "the reject dialog to close",
               interval=0.3)
    t.check(len(t.school.find(reject, after=seq)) == 1, "the rejection reached the school more than once")

    seq = t.school.seq()
    t.click_button(t.main, "延时作答")
    def asked():
        try:
            labels = t.tree.find_all(t.tree.application(timeout=5), role="label")
        except AssertionError:
            return None  # the tree is busy: looked at again
        return next((n for n in labels if "确认延时" in n.name), None)
    question = wait_until(asked, 30, "the question whether to delay", interval=0.3)
    box = Node(t.tree.top_window(question.acc))
    confirm = next((b for b in t.tree.find_all(box) if b.role in BUTTON_ROLES and b.name == "确定"), None)
    t.check(confirm is not None, "the question offers no 确定: %r"
            % [b.name for b in t.tree.find_all(box) if b.role in BUTTON_ROLES])
    # The school holds the delay: Alt+F4 on the main window asks first, naming
    # the delay on its way, and Escape keeps the program; the delay then goes.
    t.school.post("/__demo/trouble", {"path": DELAY, "mode": "hold"})
    t.click(confirm)
    t.school.wait_request(DELAY, after=seq, timeout=60, what="the delay at the school")
    t.input.activate(MAIN_WINDOW)
    t.input.key("alt+F4")
    closing = t.question("现在关闭将中断", besides=(MAIN_WINDOW,), timeout=30)
    t.shot("close-while-delaying")
    t.check("有正在提交的延时作答，现在关闭将中断提交，是否关闭？" in closing.texts,
            "closing while the delay goes asks %r" % closing.texts)
    t.input.key("Escape")
    closing.wait_gone("the close question after Escape")
    t.check(t.session.app_running() and t.input.window_geometry(MAIN_WINDOW) is not None,
            "Escape on the close question did not keep the program")
    t.school.post("/__demo/trouble", {"path": DELAY, "mode": ""})
    pulled = t.school.wait_request("/api/oas/question/getquestion", after=seq, timeout=90,
                                   what="a new question asked for after the delay")

    # The detail turns to a question the teacher had not held: the new one.
    shown = t.school.wait_request(CHAT, after=pulled["seq"], timeout=90,
                                  where=lambda r: t.school.field(r, "question_id") not in DEMO_LIST,
                                  what="the chat of the newly pulled question")
    new_id = t.school.field(shown, "question_id")
    t.note("the school handed over question %s" % new_id)

    def top_selected():
        rows = t.question_rows()
        if not rows or not rows[0].name.startswith("问题 %s " % new_id):
            return None
        return rows[0] if selected(rows[0]) else None
    wait_until(top_selected, 60, "question %s at the top of the waiting list, selected" % new_id, interval=0.5)
    delayed = next((r for r in t.question_rows() if r.name.startswith("问题 5001 ")), None)
    t.check(delayed is not None, "the delayed question 5001 left the waiting list")
    t.check(not selected(delayed), "the delayed question 5001 is still selected")
    t.shot("next-question-shown")
