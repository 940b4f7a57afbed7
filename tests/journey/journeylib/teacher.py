"""What a teacher does, step by step, with the checks a teacher would make.

Every step acts through X input on controls found in the accessibility tree
and waits on what follows (a request at the school, a node in the tree, a
window), never on a fixed time.
"""

import os
import re
import time

from .input import Input
from .processes import JourneyError, search_windows, wait_until
from . import school
from .school import School
from .screen import Screen
from .tree import BUTTON_ROLES, Node, Tree

MAIN_WINDOW = "岚翎师桌系统"
STUDENT_5004 = "孙嘉怡"


class Take:
    """A take running in a recorder: its clock and its 停止, asked alone."""

    def __init__(self, teacher, clock, stop_button, started):
        self.teacher = teacher
        self.clock = clock
        self.stop_button = stop_button
        self.started = started

    def seconds(self):
        """What the clock shows, in seconds (-1 when unreadable)."""
        return Teacher.clock_seconds(self.clock)

    def wait_seconds(self, seconds, timeout=90):
        """Waits until the clock shows at least that many seconds."""
        def at_length():
            shown = self.seconds()
            return shown if shown >= seconds else None
        return wait_until(at_length, timeout, "the recorder's clock at %d s" % seconds, interval=0.05)

    def wait_running_on(self, what, timeout=60):
        """Waits until the clock moves on from what it shows now."""
        at = self.seconds()
        wait_until(lambda: self.seconds() > at, timeout, "the take to run on after %s" % what, interval=0.2)

    def stop(self):
        """Clicks 停止; returns the time since 录制 was clicked."""
        self.teacher.input.click_node(self.stop_button)
        return time.monotonic() - self.started


class Question:
    """A message box of the program, found from X: its window id and title,
    its texts and buttons read from its own tree."""

    def __init__(self, teacher, window_id, title):
        self.teacher = teacher
        self.window_id = window_id
        self.name = title
        self.acc = None
        self.texts = []
        self.buttons = []

    def read(self):
        """Reads the box's tree: False when the program shows no such window."""
        acc = self.teacher.tree.top_level(self.name)
        if acc is None:
            return False
        self.acc = acc
        nodes = Tree.names_under(acc)
        self.texts = [name for _, role, name in nodes if role == "label" and name]
        self.buttons = [(a, name) for a, role, name in nodes if role in BUTTON_ROLES]
        return True

    @property
    def text(self):
        return " ".join(self.texts)

    def button_names(self):
        return [name for _, name in self.buttons]

    def click(self, name, lowest=False):
        """Clicks the box's button of that name (of several, the lowest on
        screen: a title bar's own × may carry the same name)."""
        found = [a for a, n in self.buttons if n == name]
        self.teacher.check(found, "the question offers no %s: %r" % (name, self.button_names()))
        offset = self.teacher.tree.window_offset(self.acc, refresh=True)
        rects = []
        for acc in found:
            e = acc.queryComponent().getExtents(Tree.pyatspi.DESKTOP_COORDS)
            rects.append((e.x + offset[0], e.y + offset[1], e.width, e.height))
        x, y, w, h = max(rects, key=lambda r: r[1]) if lowest else rects[0]
        self.teacher.input.click(x + w // 2, y + h // 2)

    def wait_gone(self, what, timeout=30):
        """Waits until the box no longer has a mapped window (from X)."""
        wait_until(lambda: not self.teacher.input.window_mapped(self.window_id), timeout, "%s to go" % what,
                   interval=0.3)


class Teacher:
    def __init__(self, session):
        self.session = session
        self.tree = Tree(session)
        self.input = Input(session)
        self.screen = Screen(session)
        self.school = School(session)
        self.main = None

    # -- diagnostics ----------------------------------------------------

    def note(self, text):
        self.session.note(text)

    def shot(self, label):
        return self.screen.shot(label)

    def fail(self, text):
        raise JourneyError(text)

    def check(self, condition, text):
        if not condition:
            raise JourneyError(text)

    def on_failure(self):
        """Leaves a screenshot and the tree for a person to look at."""
        try:
            self.screen.shot("failure")
        except Exception as e:  # the display may be gone with the program
            self.note("no failure screenshot: %s" % e)
        if self.session.app_running():
            try:
                self.tree.dump("failure")
            except Exception as e:
                self.note("no tree dump: %s" % e)
        else:
            self.note("the program is no longer running (exit %s)" % self.session.app.poll())

    # -- controls ---------------------------------------------------------

    def button(self, root, name, timeout=60, enabled=True):
        """A showing button of that accessible name."""
        return self.tree.find(root, name=name, timeout=timeout,
                              where=lambda n: n.role in BUTTON_ROLES and (n.enabled or not enabled),
                              what="the button %r%s" % (name, " enabled" if enabled else ""))

    def check_on_show(self, node, label=None):
        """The whole control is on screen, not cut off by the form around it."""
        cut = Tree.clipped_by(node)
        if cut is not None:
            self.shot("clipped-" + (label or node.name or node.role))
            self.fail("%r is cut off by %r: a teacher cannot see or reach all of it" % (node, cut))

    def click(self, node):
        """Clicks a control: a button must be wholly on show; of anything
        else (a row, a text box) the part on show is clicked."""
        if node.role in BUTTON_ROLES:
            self.check_on_show(node)
            self.input.click_node(node)
            return
        x, y, w, h = Tree.visible_rect(node)
        if w < 4 or h < 4:
            self.fail("%r is not on show" % node)
        self.input.click(x + w // 2, y + h // 2)

    def click_button(self, root, name, timeout=60):
        node = self.button(root, name, timeout)
        self.click(node)
        return node

    def scroll_into_view(self, find, what):
        """Scrolls the table holding a row with the mouse wheel until the
        whole row is on show; find() gives the row afresh each time."""
        for _ in range(80):
            row = find()
            x, y, w, h = Tree.visible_rect(row)
            if h >= row.height - 1 and w > 0:
                return row
            table = Node(row.acc.parent).shift(getattr(row, "offset", (0, 0)))
            self.input.wheel(table.x + table.width // 2, table.y + table.height // 2, up=row.y < table.y)
        self.fail("could not scroll %s into view" % what)

    def window(self, name, timeout=60):
        return self.tree.window(name, timeout)

    def on_screen(self, name, timeout=60):
        """The top-level window of that title once it is on the screen. The
        tree holds a window from the moment the program shows it; until the
        window manager has mapped it there is nothing to see, and a click
        meant for it lands on the desktop behind. The window is taken
        afresh then, its place read from X as it is now."""
        wait_until(lambda: search_windows("^%s$" % name, self.session.env), timeout,
                   "the window %r on the screen" % name, interval=0.1)
        return self.window(name, timeout)

    def unnamed_buttons(self, root):
        return Tree.buttons_without_name(self.tree.find_all(root))

    def check_buttons_named(self, root, label):
        """Every showing button of the window, and every control that takes
        the keyboard, has a name that a screen reader can say."""
        unnamed = self.unnamed_buttons(root)
        if unnamed:
            self.tree.dump("unnamed-" + label)
            self.fail("%s: %d showing control(s) without an accessible name: %s"
                      % (label, len(unnamed), ", ".join("%s %r" % (n.role, n.description or (n.rect,)) for n in unnamed)))
        self.note("%s: every showing button and control has a name" % label)

    # -- steps ------------------------------------------------------------

    def sign_in(self, refused_first=False):
        """Starts the program and signs in with the pre-filled password. With
        refused_first the school refuses the first try: the teacher reads
        why, closes the box by 确定 and clicks 登录 again."""
        self.session.start_app()
        self.tree.application(timeout=120)
        login = self.window("登录", timeout=120)
        # The fields open once the version check has answered, which may be
        # before the window manager has put the dialog on the screen.
        self.button(login, "登录", timeout=90)
        login = self.on_screen("登录")
        self.shot("sign-in")
        button = self.button(login, "登录", timeout=30)
        if refused_first:
            path = "/api/oas/login/login"
            self.school.post("/__demo/trouble", {"path": path, "mode": "unavailable", "count": 1})
            seq = self.school.seq()
            self.click(button)
            self.school.wait_request(path, after=seq, timeout=60, what="the sign-in request to be refused")
            box = self.question("服务器异常（503）")
            self.shot("sign-in-refused")
            self.check("登录失败" in box.texts, "the refusal reads %r" % box.texts)
            box.click("确定")
            box.wait_gone("the refusal after 确定")
            button = self.button(login, "登录", timeout=30)
        seq = self.school.seq()
        self.click(button)
        login_request = self.school.wait_request("/api/oas/login/login", after=seq, timeout=60,
                                                 what="the sign-in request")
        self.check(School.field(login_request, "username") in (None, "wangxiaowen"),
                   "signed in as someone else: %r" % login_request)
        self.main = self.window(MAIN_WINDOW, timeout=120)
        self.shot("main-window")
        return self.main

    def open_question_desk(self):
        """答疑 → 我的问题: the question page with its two lists."""
        seq = self.school.seq()
        self.click_button(self.main, "答疑")
        waiting = "/api/oas/questionlist/waitforquestionlist"
        try:
            self.school.wait_request(waiting, after=seq, timeout=15)
        except JourneyError:
            # the menu opened its entries instead of the page
            self.click_button(self.main, "我的问题", timeout=30)
            self.school.wait_request(waiting, after=seq, timeout=90,
                                     what="the waiting list request of the question page")
        self.waiting_tab = self.button(self.main, "待回答")
        self.answered_tab = self.button(self.main, "我回答的问题")
        return self.main

    def question_rows(self, root=None):
        return self.tree.find_all(root or self.main, role="table cell",
                                  where=lambda n: n.name.startswith("问题 "))

    def show_list(self, tab):
        self.click(tab)
        return wait_until(lambda: self.question_rows(), 60, "rows in the list %r" % tab.name)

    def select_question(self, question_id, student):
        """Clicks the question's row in whichever list holds it."""
        name = "问题 %d %s" % (question_id, student)
        seq = self.school.seq()
        for tab in (self.waiting_tab, self.answered_tab):
            self.click(tab)
            try:
                self.tree.find(self.main, role="table cell", name=name, timeout=20)
            except JourneyError:
                continue
            row = self.scroll_into_view(lambda: self.tree.find(self.main, role="table cell", name=name,
                                                               timeout=10), name)
            self.click(row)
            self.school.wait_request("/api/oas/questionmsg/questionmsglist", after=seq, timeout=60,
                                     where=lambda r: School.field(r, "question_id") == str(question_id),
                                     what="the chat of question %d" % question_id)
            return row
        self.fail("no row %r in either list" % name)

    def chat_rows(self):
        """The chat's rows: (message as a screen reader says it, talker)."""
        return [(n.name, n.description) for n in self.tree.find_all(
            self.main, role="table cell", where=lambda n: not n.name.startswith("问题 ") and n.name)]

    def open_answer_panel(self):
        """Clicks 开启录制 under the chat and returns the answer panel's window."""
        opener = self.tree.find(self.main, where=lambda n: n.role in BUTTON_ROLES and n.name.startswith("开启录制"),
                                what="the button 开启录制")
        self.click(opener)
        return self.window("答疑面板")

    def wait_chat_row(self, name=None, pattern=None, talker=None, timeout=60, what=None):
        def look():
            for text, who in self.chat_rows():
                if name is not None and text != name:
                    continue
                if pattern is not None and not re.search(pattern, text):
                    continue
                if talker is not None and who != talker:
                    continue
                return (text, who)
            return None
        return wait_until(look, timeout, what or "a chat row %r" % (name or pattern), interval=0.5)

    def reply_box(self):
        return self.tree.find(self.main, name="回复", where=lambda n: n.role in ("text", "entry", "paragraph"),
                              what="the reply box")

    # -- drawing and recording ----------------------------------------------

    def window_gone(self, name):
        return not any(w.name == name and w.showing for w in self.tree.windows())

    def wait_window_gone(self, name, timeout=30):
        wait_until(lambda: self.window_gone(name), timeout, "the window %r to close" % name, interval=0.3)

    def wait_tip_gone(self, text, timeout=30):
        """Waits for a tip such as "保存成功" to go: while it shows it holds
        the input, and a click elsewhere does nothing."""
        self.tree.gone(self.tree.application(), name=text, timeout=timeout, what="the tip %s to go" % text)

    def check_geometry_kept(self, window_name, before, what):
        after = self.input.window_geometry(window_name)
        if after != before:
            self.shot("moved-by-" + what)
            self.fail("%s moved or resized the window %r: %r -> %r" % (what, window_name, before, after))

    def check_stroke_tools(self, panel, canvas, window_name, pen_colour):
        """Pen, eraser, the select tool's rubber band and a text box on the
        canvas of a panel: each draws where it is dragged and the panel stays
        where it is."""
        geometry = self.input.window_geometry(window_name)
        self.check(geometry is not None, "the window %r is not mapped" % window_name)
        x0 = canvas.x + 80
        y = canvas.y + canvas.height * 2 // 5
        path = [(x0, y), (x0 + 300, y)]

        self.click_button(panel, "画笔（Alt+Q）")
        self.input.drag(path)
        shot = self.shot("pen-stroke")
        self.check_geometry_kept(window_name, geometry, "a pen stroke")
        missing = [x for x in range(x0 + 5, x0 + 296, 10) if not shot.near(x, y, pen_colour, radius=3)]
        self.check(not missing, "the pen stroke is not drawn along its path: no pen colour near x=%s (y=%d)"
                   % (missing[:8], y))

        self.click_button(panel, "橡皮(Alt+E)")
        self.input.drag([(x0 + 120, y), (x0 + 180, y)])
        shot = self.shot("eraser")
        self.check_geometry_kept(window_name, geometry, "an eraser stroke")
        left = [x for x in range(x0 + 135, x0 + 166, 5) if shot.near(x, y, pen_colour, radius=1)]
        self.check(not left, "the eraser left the stroke at x=%s" % left)
        kept = [x for x in list(range(x0 + 10, x0 + 90, 10)) + list(range(x0 + 210, x0 + 290, 10))
                if not shot.near(x, y, pen_colour, radius=3)]
        self.check(not kept, "the eraser took more than its path: no stroke at x=%s" % kept)

        self.click_button(panel, "鼠标(Alt+M)")
        band = [(x0 + 420, canvas.y + 40), (x0 + 620, canvas.y + 190)]
        self.input.drag(band)
        self.shot("rubber-band")
        self.check_geometry_kept(window_name, geometry, "a rubber band of the select tool")

        # A text box takes typing at once.
        self.click_button(panel, "文本(Alt+T)")
        self.input.click(x0 + 100, canvas.y + canvas.height * 3 // 4)
        typed = "x+1=2"
        self.input.type(typed)
        box = self.tree.find(panel, name="文本框", timeout=30, what="the text box")
        wait_until(lambda: typed in box.text(), 15, "the typed text %r in the text box (it holds %r)"
                   % (typed, box.text()), interval=0.3)
        self.shot("text-box")
        self.check_geometry_kept(window_name, geometry, "placing a text box")

    def clock(self, root, timeout=60):
        """The recorder's clock ("mm:ss") in that window."""
        return self.tree.find(root, role="label", where=lambda n: re.fullmatch(r"\d\d:\d\d", n.name) is not None,
                              timeout=timeout, what="the recorder's clock")

    @staticmethod
    def clock_seconds(node):
        try:
            text = node.acc.name or ""
        except Exception:
            return -1
        m = re.fullmatch(r"(\d\d):(\d\d)", text)
        return int(m.group(1)) * 60 + int(m.group(2)) if m else -1

    def start_take(self, root):
        """Clicks 录制 in that window and returns the running Take. The
        clock and 停止 (in the tree while idle, hidden) are found before the
        click: while a take runs only these nodes are asked, as a look
        through a whole window can take minutes then on a slow build, long
        enough to run a short take into the recorder's limit."""
        clock = self.clock(root)
        hidden = self.hidden_stop(clock)
        started = time.monotonic()
        self.click_button(root, "录制")

        def shown():
            node = Tree.again(hidden)
            return node if node is not None and node.showing and node.width > 0 else None
        stop = wait_until(shown, 60, "the button 停止 to show after 录制", interval=0.05)
        self.check_on_show(stop)
        return Take(self, clock, stop, started)

    def hidden_stop(self, clock):
        """The recorder's 停止 beside its clock, hidden while idle: looked for
        under the clock's nearest ancestor that holds one."""
        scope = clock.acc
        for _ in range(6):
            try:
                scope = scope.parent
            except Exception:
                break
            if scope is None:
                break
            for node in self.tree.walk(scope, showing_only=False):
                if node.name == "停止" and node.role in BUTTON_ROLES:
                    return node
        self.fail("no button 停止 beside the recorder's clock")

    def record(self, root, seconds, while_recording=None):
        """Records until the recorder's clock shows that many seconds, then
        stops at once; returns the time between the two clicks (the clock
        counts the time recorded from the take's first sound, so it starts
        a little after the click).
        while_recording() runs once the recording is on."""
        take = self.start_take(root)
        found = time.monotonic() - take.started
        if while_recording is not None:
            while_recording()
        shown = take.wait_seconds(seconds)
        on_for = take.stop()
        self.note("recorded: 停止 on show %.1f s after 录制, the clock at %d s, stopped after %.1f s"
                  % (found, shown, on_for))
        self.shot("recorded")
        return on_for

    def question(self, part, besides=(), timeout=60):
        """The question (a message box) that has the keyboard and whose text
        holds part, as a Question. While a take runs every question to the
        program waits for a frame to be grabbed, so the box is found from X
        (the window that has the keyboard, other than those named in
        besides) and only its own tree is read, each node for its role and
        name alone."""
        def look():
            active = self.input.active_window()
            if active is None or active[1] in besides:
                return None
            box = Question(self, *active)
            return box if box.read() and any(part in text for text in box.texts) else None
        return wait_until(look, timeout, "the question %r" % part, interval=0.3)

    def check_take(self, path, seconds, longest=None, sound_from_start=False, sound_to_end=False):
        """An uploaded take: H.264 video and AAC sound of about that length
        (at most as long as the recording was on), the sound being the
        microphone's tone; with sound_from_start (the microphone was open
        before the take began) the tone is heard from the take's start, with
        sound_to_end (the tone ran up to the stop) up to its end."""
        info = school.probe(path)
        video = school.streams(info, "video")
        audio = school.streams(info, "audio")
        self.check(len(video) == 1 and video[0].get("codec_name") == "h264",
                   "the take's video is %r, not H.264" % [s.get("codec_name") for s in video])
        self.check(len(audio) == 1 and audio[0].get("codec_name") == "aac",
                   "the take's sound is %r, not AAC" % [s.get("codec_name") for s in audio])
        length = school.duration(info)
        most = max(seconds, longest or 0) + 1.5
        self.check(seconds - 0.7 <= length <= most, "the take lasts %.2f s, not about %d s (at most %.1f s)"
                   % (length, seconds, most))
        share = school.tone_share(path)
        self.check(share > 0.5, "the take's sound is not the microphone's tone (share %.2f)" % share)
        if sound_from_start:
            onset = school.sound_onset(path)
            self.check(onset is not None and onset < 0.3,
                       "the take's sound begins %s s after its start, not with it" % onset)
        if sound_to_end:
            tail = school.sound_tail(path)
            self.check(tail is not None and tail < 0.1,
                       "the take's sound ends %s s before its end, not with it" % tail)
        self.note("take %s: %.2f s, H.264/AAC, tone share %.2f" % (os.path.basename(path), length, share))

    def web_row_button(self, row_text, button_name, timeout=60):
        """The button in the page's table row that shows that text, found as
        a teacher finds it: on the same line of the table as the text's cell.
        The tree of a web table does not always hold a row's buttons under
        the parent of its cells, so the line on screen decides, not the
        nesting; a line with no such button, or more than one, is waited on."""
        seen = {}

        def look():
            nodes = self.tree.find_all_web(self.main)
            named = [n for n in nodes if n.name == row_text]
            buttons = [n for n in nodes if n.role == "push button" and n.name == button_name]
            seen["cells"], seen["buttons"] = named, buttons
            # the cell itself where the page names it, else the text in it
            cells = [n for n in named if n.role == "table cell" and n.height > 0] or [
                n for n in named if n.height > 0]
            for cell in cells:
                line = [b for b in buttons if b.x >= cell.x + cell.width
                        and cell.y <= b.y + b.height // 2 < cell.y + cell.height]
                if len(line) == 1:
                    return line[0]
            return None
        try:
            return wait_until(look, timeout, "the button %r in the page's row %r" % (button_name, row_text),
                              interval=0.5)
        except JourneyError as e:
            lines = ["nodes named %r:" % row_text]
            for n in seen.get("cells", [])[:3]:
                # the cell's parent (the row, where the tree nests it so)
                # with all under it, showing or not
                try:
                    parent = n.acc.parent
                except Exception:
                    parent = None
                lines += ["%r in:" % n, self.tree.describe(parent, depth=3, levels_up=2) if parent else "-"]
            lines.append("showing buttons %r: %r" % (button_name, seen.get("buttons")))
            self.tree.dump_web("row-" + button_name, self.main)
            raise JourneyError("%s; %s" % (e, "\n".join(lines)))

    def open_search_hit(self, hit, page_text, downs=2):
        """From the search field with its popup open: Down as many times as
        the hit lies down the popup, Enter; the popup goes and the page of the
        hit opens (a node of the page holds page_text)."""
        app = self.tree.application()
        for _ in range(downs):
            self.input.key("Down")
        self.input.key("Return")
        self.tree.gone(app, name=hit, timeout=30, what="the search popup to close on Enter")
        self.tree.find(self.main, into_web=True, timeout=90, where=lambda n: page_text in n.name,
                       what="the page of %s" % page_text)
