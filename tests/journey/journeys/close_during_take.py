"""Closing during a take: the main window's close asks; answering 取消 keeps
the take running. The same by the keyboard: Alt+F4 asks, and Escape on the
question keeps everything as it was."""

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
