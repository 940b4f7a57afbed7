"""Keyboard: Escape on a question keeps things as they are. Escape on the
延时作答 box sends no delay; during a take, Escape on the main window's close
question, on the answer panel's close question and on the question asked
when another question is chosen (by a click, or by Down on the list, which
keeps 5001 shown chosen while it asks) keeps the program, the panel, the
take and its file, and the school hears of none of it. Then three answers typed in
the reply box at 30 ms a key, each sent by Enter with the next typed right
after it: the school gets all three whole. Last, a text longer than the box's
line: the box keeps its height, the caret stays in sight and the text is cut
at 50 characters. On the panel's canvas, Ctrl+Z and Ctrl+Y at full speed
count every press, Escape in the middle of a rectangle's drag takes back
that rectangle alone, Escape in the middle of a rectangle's move puts it
back where it was, and Alt+T, Enter and a text typed at full speed right
after them all land in the new text box."""

import os
import re

from journeylib.processes import wait_until
from journeylib.school import School
from journeylib.teacher import MAIN_WINDOW
from journeylib.tree import Tree

STUDENT_5001 = "徐若曦"

PANEL = "答疑面板"
SEND = "/api/oas/questionmsg/recordteachermsg"
DELAY = "/api/oas/question/delayquestion"
TEXTS = ("alpha one", "beta two 2+2", "gamma three")


def escape_question(t, part, label):
    """Waits for the question to have the keyboard, presses Escape as a
    teacher does and waits for it to go. It is found from X and only its own
    tree is read (the main window and the panel answer slowly while a take
    runs)."""
    box = t.question(part, besides=(MAIN_WINDOW, PANEL), timeout=60)
    t.shot("asked-" + label)
    t.note("%s asks: %s" % (label, box.text))
    t.input.key("Escape")
    box.wait_gone("the question %r after Escape" % part, timeout=30)
    t.check(t.session.app_running(), "the program ended after Escape on %s (exit %s)"
            % (label, t.session.app.poll()))
    return box.text


def chosen_row(node):
    try:
        return node.acc.getState().contains(Tree.pyatspi.STATE_SELECTED)
    except Exception:
        return False


def takes(t):
    folder = os.path.join(t.session.app_dir, "temp", "questionRecord")
    try:
        return sorted(f for f in os.listdir(folder) if f.endswith(".mp4"))
    except FileNotFoundError:
        return []


def red_on(t, canvas, label):
    """The red pixels on the canvas, the pointer (the pen's red cursor) put
    beside it on the pages' column first."""
    t.input.move(canvas.x + canvas.width + 60, canvas.y + canvas.height * 3 // 4)
    return t.shot(label).count(Tree.visible_rect(canvas), (220, 0, 0), tolerance=60)


def undo_at_full_speed(t, panel, canvas):
    """Two more strokes; Ctrl+Z three times at full speed takes all three
    back, Ctrl+Y three times brings them all again: every press counts."""
    for part in (2, 3):
        y = canvas.y + canvas.height * part // 5
        t.input.drag([(canvas.x + 80, y), (canvas.x + 380, y)])
    drawn = wait_until(lambda: red_on(t, canvas, "three-strokes"), 10, "the strokes on the canvas", interval=0.3)
    t.input.key("ctrl+z", "ctrl+z", "ctrl+z")
    wait_until(lambda: red_on(t, canvas, "undone") == 0, 10,
               "the canvas blank after three fast Ctrl+Z (%d red pixels drawn)" % drawn, interval=0.5)
    t.input.key("ctrl+y", "ctrl+y", "ctrl+y")
    wait_until(lambda: red_on(t, canvas, "redone") >= drawn * 0.95, 10,
               "all three strokes back after three fast Ctrl+Y", interval=0.5)


def escape_in_a_drag(t, panel, canvas):
    """Escape with the button still down in a rectangle's drag takes that
    rectangle back, and only that: no question about closing the panel,
    the strokes stay, the rectangle tool stays chosen for the next."""
    strokes = red_on(t, canvas, "before-the-rectangle")
    t.click_button(panel, "矩形")
    left, top = canvas.x + 460, canvas.y + 60
    t.input.drag([(left, top), (left + 120, top + 90), (left + 160, top + 120)], keys=("Escape",))
    tool = t.tree.find(panel, name="矩形", what="the rectangle tool")
    t.check(tool.acc.getState().contains(Tree.pyatspi.STATE_CHECKED),
            "the rectangle tool is no longer chosen after Escape in its drag")
    t.check(t.input.active_window() is not None and t.input.active_window()[1] == PANEL,
            "after Escape in a drag the keyboard is in %r, not the panel" % (t.input.active_window(),))
    wait_until(lambda: red_on(t, canvas, "rectangle-taken-back") == strokes, 10,
               "the canvas as it was before the rectangle's drag (%d red pixels)" % strokes, interval=0.5)
    t.click_button(panel, "画笔（Alt+Q）")


def escape_in_a_move(t, panel, canvas):
    """A rectangle drawn, then dragged by the mouse with the select tool and
    Escape pressed before the button is let go: the rectangle is back where
    it was (nothing of it at the place the drag took it), the strokes stay,
    and the keyboard stays in the panel."""
    t.click_button(panel, "矩形")
    left, top = canvas.x + 460, canvas.y + 60
    t.input.drag([(left, top), (left + 120, top + 90), (left + 160, top + 120)])
    # the rectangle's own place, its grips and stick included, and the place
    # 160 px below it the drag takes it to
    x, y = left - 12, top - 50
    home = (x, y, 184, 184)
    away = (x, y + 160, 184, 184)
    beside = (canvas.x + canvas.width + 60, canvas.y + canvas.height * 3 // 4)
    t.input.move(*beside)
    shot = t.shot("rectangle-drawn")
    placed, elsewhere, everywhere = shot.count(home, (220, 0, 0), tolerance=60), \
        shot.count(away, (220, 0, 0), tolerance=60), shot.count(Tree.visible_rect(canvas), (220, 0, 0), tolerance=60)
    t.check(placed > 200, "the rectangle is not on the canvas (%d red pixels at its place)" % placed)
    t.input.drag([(left + 80, top + 60), (left + 80, top + 140), (left + 80, top + 220)], keys=("Escape",))
    t.check(t.input.active_window() is not None and t.input.active_window()[1] == PANEL,
            "after Escape in a move the keyboard is in %r, not the panel" % (t.input.active_window(),))

    def as_before():
        t.input.move(*beside)
        shot = t.shot("move-taken-back")
        return (shot.count(home, (220, 0, 0), tolerance=60), shot.count(away, (220, 0, 0), tolerance=60),
                shot.count(Tree.visible_rect(canvas), (220, 0, 0), tolerance=60))
    wait_until(lambda: as_before() == (placed, elsewhere, everywhere), 10,
               "the rectangle back at its place after Escape in its move (red at its place, below it, "
               "on the canvas: %r before)" % ((placed, elsewhere, everywhere),), interval=0.5)
    t.click_button(panel, "画笔（Alt+Q）")


def tool_keys_at_full_speed(t, panel, canvas):
    """With the keyboard on the canvas (a click of the select tool on an
    empty place), Alt+T, Enter and a text typed at full speed right after
    it: the text box is placed (the text tool was chosen by the time Enter
    came) and the whole text is in it; Escape ends its editing."""
    t.input.key("alt+m")
    t.input.click(canvas.x + 30, canvas.y + canvas.height - 30)
    typed = "x+1"
    t.input.key("alt+t", "Return")
    t.input.type(typed, delay=1)
    box = t.tree.find(panel, name="文本框", timeout=30, what="the text box after Alt+T and Enter")
    wait_until(lambda: Tree.again(box).text() == typed, 15,
               "the text typed right after Alt+T and Enter whole in the text box (it holds %r)"
               % Tree.again(box).text(), interval=0.3)
    t.shot("text-by-keys")
    t.input.key("Escape")
    t.tree.gone(panel, name="文本框", timeout=30, what="the text box after Escape")
    t.click_button(panel, "画笔（Alt+Q）")


def run(t):
    t.sign_in()
    t.open_question_desk()
    # 5001 is being answered: it can be delayed.
    t.select_question(5001, STUDENT_5001)
    wait_until(lambda: t.chat_rows(), 60, "the chat of 5001", interval=0.5)
    start = t.school.seq()

    # 延时作答: Escape on its question sends no delay.
    t.click_button(t.main, "延时作答")
    escape_question(t, "确认延时", "the delay")

    # A take with a drawing in the answer panel.
    panel = t.open_answer_panel()
    canvas = t.tree.find(panel, name="画布", what="the panel's canvas")
    t.click_button(panel, "画笔（Alt+Q）")
    y = canvas.y + canvas.height // 3
    t.input.drag([(canvas.x + 80, y), (canvas.x + 380, y)])
    undo_at_full_speed(t, panel, canvas)
    escape_in_a_drag(t, panel, canvas)
    escape_in_a_move(t, panel, canvas)
    tool_keys_at_full_speed(t, panel, canvas)
    # Found and checked before the take: while it runs the program answers
    # each question of the tree only between two grabbed frames (slow on a
    # slow build), so only single nodes are asked then, and X.
    close = t.button(t.main, "关闭")
    t.check_on_show(close)
    x, y, w, h = Tree.visible_rect(canvas)
    take = t.start_take(panel)
    take.wait_seconds(2)

    # The main window's close during the take.
    t.input.click_node(close)
    text = escape_question(t, "是否关闭？", "closing the program")
    t.check("正在录制的视频" in text, "the close question does not say a take is running: %r" % text)
    t.check(t.input.window_geometry(PANEL) is not None, "the answer panel went after Escape")
    take.wait_running_on("Escape on the close question")

    # Escape in the panel during the take asks; Escape on that keeps it.
    t.input.click(x + w // 2, y + h // 2)
    t.input.key("Escape")
    text = escape_question(t, "关闭面板将丢弃", "Escape in the answer panel")
    t.check("正在录制的视频" in text and "画板上的内容" in text,
            "the panel's question does not name the take and the drawing: %r" % text)
    t.check(t.input.window_geometry(PANEL) is not None, "the answer panel went after Escape")
    take.wait_running_on("Escape on the panel's question")
    take.stop()
    t.button(panel, "发送", timeout=60)
    kept = wait_until(lambda: takes(t), 60, "the take's file in temp/questionRecord")
    t.note("the take: %s" % kept)

    # Another question chosen: Escape on the question keeps 5001, the panel
    # and the take. The panel is dragged by its title off the list first.
    panel = t.window(PANEL, timeout=10)
    grip = (panel.x + 300, panel.y + 16)
    t.input.drag([grip, (grip[0] + 300, grip[1]), (grip[0] + 600, grip[1])])
    wait_until(lambda: t.window(PANEL, timeout=10).x >= panel.x + 500, 30, "the panel to move off the list",
               interval=0.3)
    other = next((r for r in t.question_rows() if not r.name.startswith("问题 5001 ")
                  and r.x + r.width < panel.x + 550), None)
    t.check(other is not None, "no other question in the list to choose")
    t.click(other)
    text = escape_question(t, "进行此操作将丢弃", "choosing %s" % other.name)
    t.check("未发送的视频" in text, "the question does not name the unsent take: %r" % text)
    t.window(PANEL, timeout=10)
    t.check(takes(t) == kept, "the take's file went: %r, was %r" % (takes(t), kept))
    t.shot("all-kept")

    # The keys on the list ask the same; while they ask, the list still
    # shows 5001 chosen (not the row Down would go to), and Escape keeps it.
    t.input.activate(MAIN_WINDOW)
    passed = []
    for _ in range(60):
        t.input.key("Tab")
        node = wait_until(lambda: t.tree.focused(t.main), 15, "the control with the keyboard", interval=0.2)
        passed.append(node.name)
        if node.name == "问题列表" or node.name.startswith("问题 "):
            break
    else:
        t.fail("Tab does not reach the question list: %s" % passed)
    t.input.key("Down")
    box = t.question("进行此操作将丢弃", besides=(MAIN_WINDOW, PANEL), timeout=60)
    chosen = [r.name for r in t.question_rows() if chosen_row(r)]
    t.shot("asked-list-keys")
    t.check(len(chosen) == 1 and chosen[0].startswith("问题 5001 "),
            "while Down asks, the list shows %r chosen, not 5001 alone" % chosen)
    t.input.key("Escape")
    box.wait_gone("the question after Escape on the list's keys", timeout=30)
    chosen = [r.name for r in t.question_rows() if chosen_row(r)]
    t.check(len(chosen) == 1 and chosen[0].startswith("问题 5001 "),
            "after Escape the list shows %r chosen, not 5001" % chosen)

    # The school heard of none of it.
    t.check(not t.school.find(DELAY, after=start), "a delay reached the school after Escape")
    t.check(not t.school.find(SEND, after=start), "an answer reached the school after Escape")
    other_id = re.match(r"问题 (\d+) ", other.name).group(1)
    t.check(not t.school.find("/api/oas/questionmsg/questionmsglist", after=start,
                              where=lambda r: School.field(r, "question_id") == other_id),
            "the question %s was opened after Escape" % other_id)

    # Three quick answers: each Enter sends, the next is typed right after.
    box = t.reply_box()
    t.click(box)
    seq = t.school.seq()
    t.input.type_lines(TEXTS, delay=30)

    def received():
        got = [School.field(r, "content") for r in t.school.find(SEND, after=seq)]
        return got if len(got) >= len(TEXTS) else None
    try:
        got = wait_until(received, 90, "three answers at the school", interval=0.3)
    except AssertionError:
        t.shot("typing-lost")
        t.fail("the school got %r of %r; the reply box holds %r"
               % ([School.field(r, "content") for r in t.school.find(SEND, after=seq)], TEXTS,
                  t.reply_box().text()))
    t.check(sorted(got) == sorted(TEXTS), "the school got %r, typed were %r" % (got, TEXTS))
    wait_until(lambda: t.reply_box().text() == "", 30, "the reply box to be empty after the sends", interval=0.3)
    for text in TEXTS:
        t.wait_chat_row(name=text, what="the answer %r in the chat" % text)
    t.shot("three-sent")

    # A text longer than the box's line: the box scrolls to the caret and
    # keeps its height (it flipped between one line and two, the caret's line
    # out of sight); past 50 characters the rest is cut.
    box = t.reply_box()
    height = box.height
    t.click(box)
    t.input.type("WMWMWMWMW " * 6, delay=20)
    wait_until(lambda: len(t.reply_box().text()) == 50, 30, "50 characters in the reply box", interval=0.3)
    box = Tree.again(box)
    text = box.acc.queryText()
    e = text.getCharacterExtents(text.characterCount - 1, Tree.pyatspi.DESKTOP_COORDS)
    dx, dy = getattr(box, "offset", (0, 0))
    caret = (e[0] + dx, e[1] + dy, e[2], e[3])
    x, y, w, h = Tree.visible_rect(box)
    t.shot("long-text")
    t.check(box.height == height, "the reply box went from %d to %d px high with a long text" % (height, box.height))
    t.check(y <= caret[1] and caret[1] + caret[3] <= y + h,
            "the last character typed (%r) is out of the reply box's view %r" % (caret, (x, y, w, h)))
    t.input.key("ctrl+a", "Delete")
    wait_until(lambda: t.reply_box().text() == "", 30, "the reply box to be empty", interval=0.3)
