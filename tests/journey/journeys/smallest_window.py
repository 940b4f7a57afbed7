"""The smallest window: the teacher restores the main window from maximized
and makes it 1024x640 (the smallest a teacher's laptop gives, and the
window's least) with the window manager; the question desk with a question
in hand still shows 在线老师, 延时作答 and 驳回 whole inside the window; a
reply of emoji and long words typed and sent by Enter shows in the chat,
which ends where the column beside it begins (its rows, the teacher's
avatar at their right, are not cut), each row's time read whole; and
在线老师 opens the list of online teachers, by mouse and by keyboard; the
list is found in the accessibility tree and read by the arrows. All on a
screen of 1024x768: the answer panel opened from the desk lies whole on
the screen, its title bar's 最小化 and 关闭 and its recorder's buttons on
it, and Escape closes it."""

import re

from journeylib.processes import JourneyError, run as command, search_windows, wait_until
from journeylib.teacher import MAIN_WINDOW
from journeylib.tree import BUTTON_ROLES, Tree

# a large school's figures: the desk's lines of figures at their longest
SCHOOL_ARGS = ["--large-school"]
SMALLEST = (1024, 640)
# a small laptop's screen
SCREEN = (1024, 768)
PANEL = "答疑面板"
STUDENT_5001 = "徐若曦"
ONLINE = "在线老师"
ROLE_MEMBERS = "/api/oas/question/getrolemember"


def window_id(t):
    ids = search_windows("^%s$" % MAIN_WINDOW, t.session.env)
    t.check(ids, "no X window named %r" % MAIN_WINDOW)
    return ids[0]


def make_smallest(t):
    """Restores the window with its own button, then sizes it with the
    window manager and waits until X says it is that size."""
    if t.tree.find_all(t.main, name="还原", where=lambda n: n.role in BUTTON_ROLES):
        t.click_button(t.main, "还原")
        t.button(t.main, "最大化", timeout=30)
    wid = window_id(t)
    command(["xdotool", "windowmove", "--sync", wid, "0", "0"], t.session.env, check=False)
    command(["xdotool", "windowsize", wid, str(SMALLEST[0]), str(SMALLEST[1])], t.session.env)
    geometry = wait_until(lambda: (lambda g: g if g and (g[2], g[3]) == SMALLEST else None)(
        t.input.window_geometry(MAIN_WINDOW)), 30, "the main window at %dx%d" % SMALLEST, interval=0.2)
    t.note("the main window is at %r" % (geometry,))
    # the tree's idea of where the window is moves with it
    t.tree.window_offset(t.main.acc, refresh=True)
    return geometry


def check_inside(t, window, node):
    """The whole button inside the window as X places it, and cut by none
    of the forms around it."""
    x, y, w, h = window
    t.check(w > 0 and h > 0, "no window geometry")
    t.check(node.x >= x and node.y >= y and node.x + node.width <= x + w and node.y + node.height <= y + h,
            "%r is not whole inside the window at %r" % (node, window))
    t.check_on_show(node)


def online_window(t):
    """The showing list of online teachers: a window of the program's
    accessible application, named as its button."""
    for w in t.tree.windows():
        if w.name == ONLINE and w.role in ("frame", "window") and w.showing:
            return w
    return None


def online_list_opens(t, press, button, by_keyboard=False):
    """Presses 在线老师 (press does it), waits for the school's answer and
    for the list, found in the accessibility tree as a window of its own,
    under the button, with its table of teachers; by keyboard the arrows
    read the rows; Escape closes it."""
    seq = t.school.seq()
    press()
    t.school.wait_request(ROLE_MEMBERS, after=seq, timeout=60, what="the online teachers' request")
    window = wait_until(lambda: online_window(t), 60, "the list of online teachers in the accessibility tree",
                        interval=0.3)
    # where the list is, from X (the window's own title is 在线老师): the
    # place the tree gives a new top-level window can lag behind it
    def under_button():
        shown = t.input.window_geometry(ONLINE)
        if shown is None:
            return None
        x, y, w, h = shown
        return (x, y, w, h) if w > 100 and h > 100 and button.y + button.height <= y <= button.y + button.height + 20 \
            else None
    try:
        x, y, w, h = wait_until(under_button, 20, "the list of online teachers under its button", interval=0.3)
    except JourneyError:
        x, y, w, h = window.rect
        t.check(False, "the list of online teachers is not under its button %r: %dx%d+%d+%d" % (button, w, h, x, y))
    t.shot("online-teachers")
    t.note("the list of online teachers at %dx%d+%d+%d" % (w, h, x, y))
    table = t.tree.find(window, role="table", name="在线答疑老师", what="the table of online teachers")
    cells = t.tree.find_all(table, role="table cell")
    t.check(cells, "the table of online teachers has no rows")
    if by_keyboard:
        # the list takes the keyboard: Down moves to the second row, whose
        # cells a screen reader reads
        wait_until(lambda: has_focus(table) or t.tree.focused(window) is not None, 30,
                   "the keyboard in the list of online teachers", interval=0.3)
        t.input.key("Down")

        def second_row_read():
            focused = t.tree.focused(window)
            return focused if focused is not None and focused.role == "table cell" and focused.name else None
        cell = wait_until(second_row_read, 30, "a focused row of the list of online teachers", interval=0.3)
        t.note("the list reads %r" % cell.name)
        t.check(cell.name in [c.name for c in cells], "the focused cell %r is not one of the list's" % cell.name)
    t.input.key("Escape")
    wait_until(lambda: online_window(t) is None, 30, "the list of online teachers closed by Escape",
               interval=0.3)
    # the keyboard is back with the main window
    def main_active():
        try:
            return t.main.acc.getState().contains(Tree.pyatspi.STATE_ACTIVE)
        except Exception:
            return False
    wait_until(main_active, 30, "the main window to have the keyboard again after the list closed", interval=0.2)


def has_focus(node):
    try:
        return node.acc.getState().contains(Tree.pyatspi.STATE_FOCUSED)
    except Exception:
        return False


def run(t):
    t.sign_in()
    window = make_smallest(t)
    t.shot("main-window-smallest")

    t.open_question_desk()
    t.select_question(5001, STUDENT_5001)
    t.shot("desk-smallest")
    reply_shows_whole(t)
    for name in (ONLINE, "延时作答", "驳回(R)"):
        node = t.tree.find(t.main, where=lambda n, name=name: n.role == "push button"
                           and n.name.replace("&", "") in (name, name.split("(")[0]),
                           what="the button %r" % name)
        node.shift(t.tree.window_offset(t.main.acc))
        check_inside(t, window, node)
        t.note("%r lies whole inside the window: %r" % (name, node))

    # the figures, cut on the window, are whole for a screen reader
    figures = t.tree.find(t.main, role="label", where=lambda n: n.name.startswith("学生提交题目总量：")
                          and "组总延时：" in n.name, what="the whole line of figures")
    t.note("the figures read %r" % figures.name.strip())

    online = t.button(t.main, ONLINE)
    online.shift(t.tree.window_offset(t.main.acc))
    check_inside(t, window, online)
    # by mouse
    online_list_opens(t, lambda: t.click(online), online)
    # by keyboard: the button takes the focus from the reply box by Tab
    # (Shift+Tab), and Space presses it
    t.click(t.reply_box())

    def focus_online():
        for _ in range(60):
            t.input.key("shift+Tab")
            try:
                wait_until(lambda: has_focus(online), 0.6, "focus", interval=0.1)
                return True
            except JourneyError:
                pass
        return False
    t.check(focus_online(), "Shift+Tab never reached %r" % ONLINE)
    online_list_opens(t, lambda: t.input.key("space"), online, by_keyboard=True)
    t.check_buttons_named(t.main, "question page at the smallest size")
    answer_panel_on_the_screen(t)


def answer_panel_on_the_screen(t):
    """The answer panel, wider and taller with its canvas than the screen
    would hold, is made to fit: the whole window and its title bar's and
    recorder's buttons lie on the screen; Escape closes it."""
    panel = t.open_answer_panel()
    geometry = wait_until(lambda: t.input.window_geometry(PANEL), 30, "the answer panel's place from X",
                          interval=0.2)
    t.shot("answer-panel-small-screen")
    t.note("the answer panel at %r on a screen of %dx%d" % ((geometry,) + SCREEN))
    screen = (0, 0) + SCREEN
    t.check(geometry[0] >= 0 and geometry[1] >= 0 and geometry[0] + geometry[2] <= SCREEN[0]
            and geometry[1] + geometry[3] <= SCREEN[1], "the answer panel %r is not whole on the screen" % (geometry,))
    offset = t.tree.window_offset(panel.acc, refresh=True)
    for name in ("最小化", "关闭", "录制", "重录", "发送"):
        node = t.button(panel, name, enabled=False)
        node.shift(offset)
        check_inside(t, screen, node)
        t.note("%r lies whole on the screen: %r" % (name, node))
    t.check_buttons_named(panel, "answer panel on a small screen")
    t.input.activate(PANEL)
    t.input.key("Escape")
    t.wait_window_gone(PANEL)


# emoji and words without a place to break, 36 characters
REPLY = "😀😃😄😁Pneumonoultramicroscopicsilicovolcano"


def reply_shows_whole(t):
    """A reply of emoji and a long word, typed and sent by Enter, comes into
    the chat; the chat lies whole in its column (it does not reach under the
    column beside it, which would cut its rows' right side) and the times
    of its rows are read whole by a screen reader."""
    t.click(t.reply_box())
    t.input.type(REPLY, delay=20)
    wait_until(lambda: t.reply_box().text() == REPLY, 30, "the reply in the reply box", interval=0.3)
    t.input.key("Return")
    t.wait_chat_row(name=REPLY, what="the reply in the chat")
    t.shot("reply-at-smallest")
    chat = t.tree.find(t.main, role="table", name="聊天区域", what="the chat")
    beside = t.tree.find(t.main, role="label", name="其他老师解答过程", what="the column beside the chat")
    t.check(chat.x + chat.width <= beside.x, "the chat (%d to %d) reaches under the column beside it (from %d)"
            % (chat.x, chat.x + chat.width, beside.x))
    times = [n.name for n in t.tree.walk(chat.acc) if n.role == "label" and re.match(r"^\d", n.name or "")]
    t.check(times and all(re.match(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d$", name) for name in times),
            "the chat's times read %r" % times)
