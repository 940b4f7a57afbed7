"""The question desk and the answer panel by the keyboard alone. On the desk
Tab reaches the list's tabs (arrows switch between them), 关闭接单,
立即刷新 and the list, where the arrows choose a question (Enter opens the
card's picture, whose tool tip names the double-click and Enter); then on through
the question's controls to the reply box, 发送 and 确认答题完成, each showing
a focus mark; Shift+Tab goes back. 在线老师 opens by Space, its list goes by
the arrows and Enter, and Esc closes it, the keyboard back on the button.
An other teacher's answer opens its chat by Space, and Esc closes it, the
keyboard back on the answer. Alt+Q (开启录制) from the reply box opens the
answer panel.
There Tab goes as the screen shows: the tools (one stop, arrows choose),
every other button of the bar, the colours, the line style, the canvas, the
pages, the bottom bar and the title bar; Shift+Tab goes back. The text tool
chosen by arrows, a colour set in the colour dialog and a text box placed by
Enter take the typing (a screen reader reads it too), and Esc ends the
text keeping it, the keyboard back on the canvas. Esc on the line-style
picker keeps the style and gives the keyboard back."""

from journeylib.processes import wait_until
from journeylib.school import School
from journeylib.tree import Tree

PANEL = "答疑面板"
MARK_BLUE = (0, 70, 180)
# the blue laid over white on the buttons that are pictures
MARK_TINT = (185, 204, 235)
MARK_YELLOW = (255, 206, 85)


def focused(t, root, what="the control with the keyboard"):
    return wait_until(lambda: t.tree.focused(root), 15, what, interval=0.2)


def tab_to(t, root, match, what, most=60, key="Tab"):
    """Presses Tab until a control that matches has the keyboard; returns it
    and the names passed on the way."""
    passed = []
    for _ in range(most):
        t.input.key(key)
        node = focused(t, root)
        passed.append(node.name or "<%s>" % node.role)
        if match(node):
            return node, passed
    t.shot("not-reached")
    t.fail("%s is not reached by %s; the chain: %s" % (what, key, passed))


def named(name):
    return lambda n: n.name == name


def check_mark(t, node, colours, label):
    """The focused control shows a mark of one of those colours around or on
    it."""
    shot = t.shot(label)
    x, y, w, h = node.x - 3, node.y - 3, node.width + 6, node.height + 6
    marked = max(shot.count((x, y, w, h), colour, tolerance=30) for colour in colours)
    t.check(marked >= (w + h) // 2, "%r has the keyboard but shows no focus mark (%d pixels of %r)"
            % (node, marked, colours))


def run(t):
    t.sign_in()
    t.open_question_desk()
    main = t.main

    # The list's tabs are one Tab stop; the arrows switch the list.
    tab, passed = tab_to(t, main, lambda n: n.name == "待回答", "the tab 待回答")
    t.note("to 待回答: %s" % passed)
    check_mark(t, tab, (MARK_BLUE,), "focus-tab")
    seq = t.school.seq()
    t.input.key("Right")
    wait_until(lambda: focused(t, main).name == "我回答的问题", 15, "the keyboard on 我回答的问题", interval=0.3)
    t.check(Tree.again(t.answered_tab).checked, "Right on the tabs does not show 我回答的问题")
    # 加载更多 stands above the answered list: Tab meets it first.
    _, passed = tab_to(t, main, lambda n: n.role == "table" or n.name.startswith("问题 "), "the answered list")
    t.note("to the answered list: %s" % passed)
    t.check(passed[:1] == ["加载更多"], "Tab from 我回答的问题 goes %s, not 加载更多 first" % passed)
    tab_to(t, main, named("我回答的问题"), "the tab 我回答的问题 by Shift+Tab", key="shift+Tab")
    t.input.key("Left")
    wait_until(lambda: Tree.again(t.waiting_tab).checked, 15, "待回答 shown again by Left", interval=0.3)
    wait_until(lambda: t.question_rows(), 60, "rows in the list 待回答")

    # On to the list; Down chooses the question after the current one.
    _, passed = tab_to(t, main, lambda n: n.role == "table" or n.name.startswith("问题 "), "the question list")
    t.note("to the list: %s" % passed)
    t.check(passed[:2] == ["关闭接单", "立即刷新"], "Tab from the tabs goes %s, not 关闭接单, 立即刷新" % passed)
    seq = t.school.seq()
    t.input.key("Down")
    opened = t.school.wait_request("/api/oas/questionmsg/questionmsglist", after=seq, timeout=60,
                                   what="a question opened by Down in the list")
    question = School.field(opened, "question_id")
    t.note("question %s chosen by the keyboard" % question)
    wait_until(lambda: t.chat_rows(), 60, "the chat of question %s" % question, interval=0.5)
    t.shot("question-by-keys")

    # Enter on the current card opens its picture; Escape closes it and the
    # keyboard is back on the card.
    def on_list(node):
        return node if node and (node.role == "table" or node.name.startswith("问题 ")) else None

    card = focused(t, main, "the keyboard on the list")
    t.check(on_list(card) is not None, "the keyboard is on %r, not on the list" % card)
    t.input.key("Return")
    t.on_screen("图片查看器", timeout=60)
    t.shot("card-picture-by-enter")
    t.input.key("Escape")
    t.wait_window_gone("图片查看器")
    wait_until(lambda: on_list(t.tree.focused(main)), 15, "the keyboard back on the list after Esc", interval=0.3)
    # The mouse resting on a card's picture is told both ways of opening it.
    pictured = next((n for n in t.question_rows() if n.description.startswith("有题目图片")), None)
    t.check(pictured is not None, "no card with a picture in the list: %s" % t.question_rows())
    t.input.move(pictured.x + pictured.width // 2, pictured.y + 20)
    tip = wait_until(lambda: next((w for w in t.tree.windows() if w.showing and w.role == "tool tip"), None), 30,
                     "a tool tip over the card's picture", interval=0.3)
    t.shot("card-picture-tip")
    t.check(tip.name == "双击或按回车键查看原图", "the card's picture tells %r" % tip.name)
    # From the search box, a click on the chosen card gives the keyboard to
    # the list.
    t.click(t.tree.find(main, role="text", name="搜索", timeout=30, what="the search field"))
    wait_until(lambda: (lambda n: n if n and n.name == "搜索" else None)(t.tree.focused(main)), 15,
               "the keyboard in the search field", interval=0.3)
    row = next((n for n in t.question_rows() if n.name.startswith("问题 %s " % question)), None)
    t.check(row is not None, "no card of question %s in the list" % question)
    t.input.click(row.x + row.width // 2, row.y + 12)
    wait_until(lambda: on_list(t.tree.focused(main)), 15, "the keyboard on the list after a click on a card",
               interval=0.3)

    # Through the question to 确认答题完成: every control of the bottom bar.
    done, chain = tab_to(t, main, lambda n: n.name.startswith("确认答题完成"), "确认答题完成")
    t.note("the desk's chain: %s" % chain)
    order = [next((i for i, name in enumerate(chain) if name.startswith(part)), -1)
             for part in ("难易度", "复杂度", "录制", "开启录制", "回复", "发送回复")]
    t.check(-1 not in order and order == sorted(order),
            "the desk's chain misses or mixes up the stars and the bottom bar: %s" % chain)
    t.check(chain.count("回复") == 1, "Tab stays in the reply box: %s" % chain)
    answers = [n.name for n in t.tree.find_all(main, where=lambda n: n.name.startswith("推荐") and n.name[2:].isdigit())]
    t.check(all(name in chain for name in answers), "the other teachers' answers %s are not all in the chain: %s"
            % (answers, chain))
    check_mark(t, done, (MARK_BLUE,), "focus-confirm")
    t.input.key("shift+Tab")
    send = focused(t, main)
    t.check(send.name == "发送回复", "Shift+Tab from 确认答题完成 goes to %r, not 发送回复" % send)
    check_mark(t, send, (MARK_BLUE, MARK_TINT), "focus-send")


    # The stars: one stop each, the arrows move along them.
    star, _ = tab_to(t, main, lambda n: n.name.startswith("难易度"), "the stars 难易度", key="shift+Tab")
    check_mark(t, star, (MARK_BLUE, MARK_TINT), "focus-star")
    if answers:
        answer, _ = tab_to(t, main, named(answers[0]), "the answer %s" % answers[0], key="shift+Tab")
        check_mark(t, answer, (MARK_BLUE,), "focus-answer")
        # Space opens the answer's chat with the keyboard in it; Esc closes
        # it and the keyboard goes back to the answer.
        t.input.key("space")
        popup = t.window("其他老师解答过程", timeout=60)
        wait_until(lambda: t.tree.focused(popup), 15, "the keyboard in the answer's chat", interval=0.3)
        t.shot("answer-chat-by-keys")
        t.input.key("Escape")
        t.wait_window_gone("其他老师解答过程")
        wait_until(lambda: (lambda n: n if n and n.name == answers[0] else None)(t.tree.focused(main)), 15,
                   "the keyboard back on %s after Esc" % answers[0], interval=0.3)

    # 在线老师 by the keyboard: Space opens its list with the keyboard in it,
    # the arrows move along the teachers, Enter chooses the row as a click
    # does and keeps the list, Esc closes it and the keyboard goes back.
    online, _ = tab_to(t, main, named("在线老师"), "在线老师", key="shift+Tab")
    check_mark(t, online, (MARK_BLUE, MARK_TINT), "focus-online")
    t.input.key("space")
    teachers = t.window("在线老师", timeout=30)
    first = wait_until(lambda: (lambda n: n if n and n.role == "table cell" else None)(t.tree.focused(teachers)),
                       15, "the keyboard in the list of online teachers", interval=0.3)
    t.input.key("Down")
    second = wait_until(lambda: (lambda n: n if n and n.role == "table cell" and n.y > first.y else None)(
        t.tree.focused(teachers)), 15, "Down to move to the next teacher", interval=0.3)
    t.input.key("Return")
    chosen = Tree.again(second)
    t.check(chosen is not None and chosen.acc.getState().contains(Tree.pyatspi.STATE_SELECTED),
            "Enter on a teacher does not choose the row (%r)" % chosen)
    t.check(not t.window_gone("在线老师"), "Enter on a teacher closed the list")
    t.shot("online-teachers-by-keys")
    t.input.key("Escape")
    t.wait_window_gone("在线老师")
    wait_until(lambda: (lambda n: n if n and n.name == "在线老师" else None)(t.tree.focused(main)), 15,
               "the keyboard back on 在线老师 after Esc", interval=0.3)

    # 开启录制's shortcut, Alt+Q, from the reply box next to it (the window
    # maximised) opens the answer panel and types nothing into the box.
    opener, _ = tab_to(t, main, lambda n: n.name.startswith("开启录制"), "开启录制")
    check_mark(t, opener, (MARK_BLUE,), "focus-open-panel")
    reply, _ = tab_to(t, main, named("回复"), "the reply box")
    before = reply.text()
    t.input.key("alt+q")
    panel = t.window(PANEL)
    t.check(Tree.again(reply).text() == before, "Alt+Q typed into the reply box: %r" % Tree.again(reply).text())
    t.shot("panel")

    # The panel's chain follows the screen: the tools (one stop, the chosen
    # one), the style pickers, the canvas, the pages, the bottom bar, then
    # round to the title bar; Shift+Tab goes the same way back.
    pen = "画笔（Alt+Q）"
    tab_to(t, panel, named(pen), "the chosen tool 画笔")
    _, chain = tab_to(t, panel, named(pen), "the chosen tool 画笔 once round")
    chain = [pen] + chain[:-1]
    t.note("the panel's chain: %s" % chain)
    wanted = [pen, "对号(Alt+1)", "图像", "删除选中的内容", "清除", "撤销(Ctrl+Z)", "恢复(Ctrl+Y)",
              "前景色", "背景色", "线型", "填充", "线宽", "启动压感", "画布", "第1页", "新建页", "录制",
              "确认答题完成(F)", "最小化", "关闭"]
    missing = [name for name in wanted if name not in chain]
    t.check(not missing, "the panel's Tab chain skips %s: %s" % (missing, chain))
    places = [chain.index(name) for name in wanted if name in chain]
    t.check(places == sorted(places), "the panel's Tab chain is not in the screen's order: %s" % chain)
    t.check(not any(name in chain for name in ("鼠标(Alt+M)", "文本(Alt+T)", "橡皮(Alt+E)")),
            "every tool is a Tab stop of its own: %s" % chain)
    _, back = tab_to(t, panel, named(pen), "the chosen tool 画笔 by Shift+Tab", key="shift+Tab")
    t.check(back[:-1] == chain[:0:-1], "Shift+Tab does not go the Tab chain back: %s" % back)

    # The text tool by arrows, from the pen.
    tool, _ = tab_to(t, panel, named("画笔（Alt+Q）"), "the chosen tool")
    check_mark(t, tool, (MARK_YELLOW,), "focus-tool")
    for _ in range(6):
        t.input.key("Right")
    text_tool = wait_until(lambda: (lambda n: n if n and n.name == "文本(Alt+T)" else None)(t.tree.focused(panel)),
                           15, "the keyboard on 文本(Alt+T)", interval=0.3)
    t.check(text_tool.checked, "the arrows moved to 文本 but did not choose it")

    # A colour by the colour dialog: its HTML field, Enter for 确定.
    tab_to(t, panel, named("前景色"), "前景色")
    t.input.key("space")
    dialog = t.window("请选择一个颜色")
    tab_to(t, dialog, lambda n: n.role == "text" and "HTML" in n.name, "the colour dialog's HTML field")
    t.input.key("ctrl+a")
    t.input.type("#00a000")
    t.input.key("Return")
    wait_until(lambda: t.input.window_geometry("请选择一个颜色") is None, 30, "the colour dialog to close",
               interval=0.3)
    swatch = t.button(panel, "前景色")
    shot = t.shot("colour-by-keys")
    t.check(shot.near(*swatch.centre, (0, 160, 0), radius=4), "the foreground colour is not the green typed")

    # Esc on the line-style picker keeps the style; the keyboard goes back.
    dash, _ = tab_to(t, panel, named("线型"), "线型")
    check_mark(t, dash, (MARK_YELLOW,), "focus-dash")
    t.input.key("space")
    wait_until(lambda: t.tree.focused(panel) is not None and t.tree.focused(panel).name != "线型", 15,
               "the picker to take the keyboard", interval=0.3)
    t.input.key("Down")
    t.input.key("Escape")
    wait_until(lambda: (lambda n: n if n and n.name == "线型" else None)(t.tree.focused(panel)), 15,
               "the keyboard back on 线型 after Esc", interval=0.3)
    t.check(t.input.window_geometry(PANEL) is not None, "Esc on the picker closed the panel")

    # Enter on the canvas places a text box that takes the typing: the
    # typed characters show in it.
    canvas, _ = tab_to(t, panel, named("画布"), "the canvas")
    check_mark(t, canvas, (MARK_YELLOW,), "focus-canvas")
    t.input.key("Return")
    box = t.tree.find(panel, name="文本框", timeout=30, what="the text box placed by Enter")
    ink = (51, 51, 51)
    empty = t.shot("text-box-placed").count(box.rect, ink, tolerance=60)
    t.input.type("x+1=2 WMW")

    def typed():
        return t.shot("text-box-by-keys").count(box.rect, ink, tolerance=60) > empty + 80
    wait_until(typed, 30, "the typed text to show in the text box", interval=0.5)
    # a screen reader reads the typing too, in the box found then and found anew
    said = Tree.again(box)
    t.check(said is not None and said.text() == "x+1=2 WMW",
            "the text box reads %r to a screen reader" % (said.text() if said else None))
    anew = t.tree.find(panel, name="文本框", timeout=30, what="the text box asked anew")
    t.check(anew.text() == "x+1=2 WMW", "the text box found anew reads %r to a screen reader" % anew.text())

    # Esc ends the text's editing and keeps it: the canvas takes the keyboard
    # back, the text stays drawn, and no question about closing the panel
    # comes up.
    t.input.key("Escape")
    wait_until(lambda: (lambda n: n if n and n.name == "画布" else None)(t.tree.focused(panel)), 15,
               "the keyboard back on the canvas after Esc in the text box", interval=0.3)
    active = t.input.active_window()
    t.check(active is not None and active[1] == PANEL, "Esc in the text box brought up %r" % (active,))
    kept = t.shot("text-kept-after-esc").count(box.rect, ink, tolerance=60)
    t.check(kept > empty + 80, "the text went from the canvas after Esc (%d ink pixels, %d before typing)"
            % (kept, empty))
