"""Chat video: in question 5004 the student's video message plays from the
播放视频 button inside its row. The school sends it slowly: the player
window reads 正在加载 while its picture is still empty, and 正在播放 only
once the picture shows. Escape closes nothing and stops nothing, whether
the video loads, plays, seeks or is paused. Closed while the video still
loads (by Alt+F4 and by its 关闭), the window goes, its player host ends,
nothing is reported and the next press plays at once, its picture empty
until the video's own first picture (not the last one played). A seek reads
跳转中 until the player host has taken it, then the state it left again: by
the keyboard (Space pauses, Tab reaches the bar, Right and Home; Space on
the bar plays and pauses) and by a click on the bar, paused and playing.
A download the school cuts half-way, the first half of the video sent as
the whole, a web page and a picture in place of the video each end in a
Chinese error box that Enter answers (好的); the window then reads 已停止.
The player host killed while it plays: a Chinese error box, and Space
plays the video again. Keys faster than the host answers (Right and Space
at full speed, Space while the video loads, End and then Space) leave the
window telling what the host does. The main window closed while the
player loads ends the program and its player host."""

import os
import re
import signal
import time

from journeylib.processes import children_named, run as command, search_windows, wait_until
from journeylib.teacher import MAIN_WINDOW, STUDENT_5004
from journeylib.tree import BUTTON_ROLES, Tree

# a minute long: the steps that need it playing (pressed at five sixths
# of it on a busy machine) find it still playing
VIDEO = "/media/lesson03.mp4"
PLAYER = "音视频播放器"
STATES = ("正在加载", "正在播放", "暂停中", "已暂停", "正在继续", "跳转中", "已停止")
DARK = (0, 0, 0)
CLOCK = re.compile(r"(\d\d):(\d\d)/\d\d:\d\d")


def run(t):
    t.sign_in()
    t.open_question_desk()
    t.select_question(5004, STUDENT_5004)
    t.wait_chat_row(pattern=r"^\[视频 \d+:\d\d\]$", what="the video row of 5004's chat")
    loads_then_plays(t)
    seeks_read_seeking(t)
    keys_in_a_hurry(t)
    end_then_space(t)
    closed_while_loading(t)
    school_in_trouble(t)
    host_killed(t)
    keyboard_at_the_smallest_window(t)
    program_closed_while_loading(t)


def video_button(t):
    def row():
        return t.tree.find(t.main, role="table cell", timeout=30, what="the student's video row",
                           where=lambda n: re.fullmatch(r"\[视频 \d+:\d\d\]", n.name or "") is not None)
    cell = t.scroll_into_view(row, "the student's video row")
    return t.tree.find(cell.acc, name="播放视频", where=lambda n: n.role in BUTTON_ROLES, timeout=60,
                       what="the video row's button 播放视频")


def state_label(t, player):
    return t.tree.find(player, role="label", where=lambda n: n.name in STATES, timeout=60,
                       what="the player's state label")


def read(node):
    try:
        return node.acc.name or ""
    except Exception:
        return ""


def picture_empty(t, player, label):
    """A screenshot of the player's picture: whether its middle is still
    dark all over (the empty picture is black, the surface around it dark
    grey)."""
    node = Tree.again(player)
    rect = (node.x + node.width // 2 - 60, node.y + node.height // 2 - 40, 120, 80)
    return t.shot(label).count(rect, DARK, tolerance=30) > rect[2] * rect[3] * 9 // 10


def play_slowly(t, ms):
    t.school.post("/__demo/trouble", {"path": VIDEO, "mode": "slow", "ms": ms})
    seq = t.school.seq()
    t.click(video_button(t))
    player = t.window(PLAYER, timeout=60)
    t.school.wait_request(VIDEO, after=seq, timeout=60, what="the video asked of the school")
    return player


def loads_then_plays(t):
    # the whole video in 80 s: its first picture after some seconds (its
    # index, 50 kB, comes first), then slower than it plays
    player = play_slowly(t, 80000)
    state = state_label(t, player)
    # While the label reads 正在加载 (read after the screenshot), the
    # picture in that screenshot is still empty.
    seen_loading = state.name == "正在加载"
    while read(state) == "正在加载":
        empty = picture_empty(t, player, "loading")
        if read(state) != "正在加载":
            break
        seen_loading = True
        t.check(empty, "the player reads 正在加载 over a picture")
    t.check(seen_loading, "the slowly sent video never read 正在加载 (it read %r)" % read(state))
    wait_until(lambda: read(state) in ("正在播放", "已停止") or None, 60, "the player to play the slow video",
               interval=0.05)
    t.check(not picture_empty(t, player, "playing"), "the player reads %s without a picture" % read(state))
    t.school.post("/__demo/trouble", {"path": VIDEO, "mode": ""})
    escape_keeps(t, player, state, "playing")
    t.input.key("alt+F4")
    t.wait_window_gone(PLAYER)


def escape_keeps(t, player, state, what):
    """Escape on the player window: the window stays with the keyboard
    (Tab, pressed after it, still moves in it), its state reads as before
    and its player host runs on."""
    t.input.activate(PLAYER)
    before = read(state)
    hosts = player_hosts(t)
    def focus():
        node = t.tree.focused(player)
        return node and (node.role, node.name, node.x, node.y)

    start = wait_until(focus, 15, "the control of the player with the keyboard", interval=0.2)
    t.input.key("Escape", "Tab")
    wait_until(lambda: focus() not in (None, start) or None, 15,
               "Tab after Escape to move in the player (%s)" % what, interval=0.2)
    t.check(not t.window_gone(PLAYER), "Escape closed the player while %s" % what)
    after = read(state)
    # a playing moves on by itself; anything else stays as it was
    t.check(after == before or (before, after) in (("正在加载", "正在播放"), ("跳转中", "正在播放")),
            "Escape while %s: the player read %r, then %r" % (what, before, after))
    t.check(hosts and player_hosts(t) == hosts, "Escape while %s ended the player host" % what)
    # the keyboard back where it was
    t.input.key("shift+Tab")


def states_read(t, act, until, what, timeout=30):
    """Does act() and gathers the changes of the player's state label as a
    screen reader hears of them, until until(heard) holds. Each change is
    heard as the label's text when the reader asks for it, which may already
    be that of a later change."""
    from gi.repository import GLib
    pyatspi = Tree.pyatspi
    heard = []

    def on_name(event):
        try:
            name = event.source.name or ""
            if event.source.getRoleName() == "label" and name in STATES:
                heard.append(name)
        except Exception:
            pass

    kind = "object:property-change:accessible-name"
    pyatspi.Registry.registerEventListener(on_name, kind)
    try:
        act()
        context = GLib.MainContext.default()
        deadline = time.monotonic() + timeout
        while not until(heard):
            if time.monotonic() > deadline:
                t.fail("%s: the player's state read %r" % (what, heard))
            while context.pending():
                context.iteration(False)
            time.sleep(0.02)
    finally:
        pyatspi.Registry.deregisterEventListener(on_name, kind)
    return heard


def seek_reads_seeking(t, act, back_to, what, state):
    """A seek: the state changes (to 跳转中) and back to back_to; it reads
    back_to at the end."""
    heard = states_read(t, act, lambda h: len(h) >= 2 and read(state) == back_to, what)
    t.note("%s: the state read %r" % (what, heard))
    t.check(read(state) == back_to, "%s: the state reads %r, not %s" % (what, read(state), back_to))


def seeks_read_seeking(t):
    t.school.post("/__demo/trouble", {"path": VIDEO, "mode": ""})
    t.click(video_button(t))
    player = t.window(PLAYER, timeout=60)
    state = state_label(t, player)
    wait_until(lambda: read(state) == "正在播放" or None, 60, "the player to play", interval=0.05)
    # the window opens with the keyboard on 播放/暂停: Space pauses
    t.input.activate(PLAYER)
    t.input.key("space")
    wait_until(lambda: read(state) == "已暂停" or None, 30, "Space to pause the video", interval=0.05)
    escape_keeps(t, player, state, "paused")
    bar = tab_to_bar(t, player)
    # the bar with the keyboard is framed
    shot = t.shot("bar-with-the-keyboard")
    framed = shot.count((bar.x, bar.y, bar.width, bar.height), (255, 206, 85), tolerance=30)
    t.check(framed > bar.width, "the progress bar with the keyboard shows no frame (%d pixels)" % framed)
    # paused: to the end, back to the start, one second on, a click at
    # five sixths (2 s)
    for key, what in (("End", "End"), ("Home", "Home"), ("Right", "Right")):
        seek_reads_seeking(t, lambda: t.input.key(key), "已暂停", "%s on the bar, paused" % what, state)
    bar = Tree.again(bar)
    seek_reads_seeking(t, lambda: t.input.click(bar.x + bar.width * 5 // 6, bar.y + bar.height // 2), "已暂停",
                       "a click on the bar, paused", state)
    t.shot("sought-paused")
    # Space on the bar plays and pauses as 播放/暂停 does; Escape there
    # keeps it playing
    t.input.key("space")
    wait_until(lambda: read(state) == "正在播放" or None, 30, "Space on the bar to play on", interval=0.05)
    t.check((t.tree.focused(player) or bar).role == "slider", "Space on the bar took the keyboard from it")
    t.input.key("Escape")
    t.input.key("space")
    wait_until(lambda: read(state) == "已暂停" or None, 30, "Space on the bar to pause", interval=0.05)
    t.check(not t.window_gone(PLAYER), "Escape on the bar closed the player")
    # on again from there, then a click back near the start while it plays
    t.input.key("shift+Tab", "shift+Tab")
    wait_until(lambda: (t.tree.focused(player) or bar).name == "播放" or None, 15,
               "Shift+Tab back from the bar to 播放", interval=0.2)
    t.input.key("space")
    wait_until(lambda: read(state) == "正在播放" or None, 30, "Space to play on", interval=0.05)
    seek_reads_seeking(t, lambda: t.input.click(bar.x + bar.width // 6, bar.y + bar.height // 2), "正在播放",
                       "a click on the bar, playing", state)
    t.input.activate(PLAYER)
    t.input.key("alt+F4")
    t.wait_window_gone(PLAYER)
    wait_until(lambda: not player_hosts(t), 30, "the player host to end after the seeks")


def tab_to_bar(t, player):
    """Tab from the control with the keyboard on to the progress bar."""
    for _ in range(6):
        t.input.key("Tab")
        node = wait_until(lambda: t.tree.focused(player), 15, "the control with the keyboard", interval=0.2)
        if node.role == "slider":
            return node
    t.fail("Tab never reaches the player's progress bar")


def clock_label(t, player):
    return t.tree.find(player, role="label", where=lambda n: CLOCK.fullmatch(n.name or "") is not None,
                       timeout=60, what="the player's time label")


def clock_seconds(node):
    m = CLOCK.fullmatch(read(node))
    return int(m.group(1)) * 60 + int(m.group(2)) if m else -1


def open_player(t):
    """The video played from its row, plain; the window's state label once
    it plays."""
    t.school.post("/__demo/trouble", {"path": VIDEO, "mode": ""})
    t.click(video_button(t))
    player = t.window(PLAYER, timeout=60)
    state = state_label(t, player)
    wait_until(lambda: read(state) == "正在播放" or None, 60, "the player to play", interval=0.05)
    return player, state


def close_player(t, what):
    t.input.activate(PLAYER)
    t.input.key("alt+F4")
    t.wait_window_gone(PLAYER)
    wait_until(lambda: not player_hosts(t), 30, "the player host to end after %s" % what)


def keys_in_a_hurry(t):
    """Keys pressed faster than the player host answers: Right pressed
    twenty times at full speed on the bar takes the video twenty seconds
    on, and it plays on from there; Space
    pressed six times at full speed leaves the window telling what the host
    does (its state, the name of 播放/暂停 and the time agree); Space pressed
    while the school still sends the video pauses it once it can (已暂停),
    and End and Home on the bar then seek as they do paused."""
    player, state = open_player(t)
    clock = clock_label(t, player)
    t.input.activate(PLAYER)
    tab_to_bar(t, player)
    # Right as a held key repeats it (this display's X server repeats no
    # key held by xdotool): twenty presses with no pause between them
    before = clock_seconds(clock)
    t.input.keys_at_full_speed("Right", 20)
    wait_until(lambda: read(state) == "正在播放" or None, 30, "the player to play on after Right at full speed",
               interval=0.05)
    after = clock_seconds(clock)
    t.note("Right twenty times at full speed: the time went from %d s to %d s" % (before, after))
    t.check(after >= before + 20, "Right twenty times took the video from %d s only to %d s" % (before, after))

    button = t.tree.find(player, where=lambda n: n.role in BUTTON_ROLES and n.name in ("播放", "暂停"), timeout=30,
                         what="the button 播放/暂停")
    t.input.keys_at_full_speed("space", 6)
    # until the host has answered the last press the state reads as before
    # (the button already offers the other way): then both agree
    agree = {"正在播放": "暂停", "已暂停": "播放"}

    def settled():
        now = read(state)
        return now if agree.get(now) == read(button) else None

    settled = wait_until(settled, 30, "the state and 播放/暂停 to agree after Space pressed six times at full speed",
                         interval=0.05)
    t.note("Space six times at full speed: the player reads %s, its button %s" % (settled, read(button)))
    at = clock_seconds(clock)
    if settled == "正在播放":
        wait_until(lambda: clock_seconds(clock) > at or None, 15, "the time to move on as the player reads 正在播放",
                   interval=0.1)
    close_player(t, "the keys in a hurry")

    # the whole video in 160 s: its index alone takes some twenty seconds
    player = play_slowly(t, 160000)
    state = state_label(t, player)
    t.input.activate(PLAYER)
    loading = read(state) == "正在加载"
    t.input.key("space")
    t.check(loading, "the slowly sent video read %r before Space, not 正在加载" % read(state))
    wait_until(lambda: read(state) == "已暂停" or None, 90, "Space while the video loads to pause it once it can",
               interval=0.05)
    t.school.post("/__demo/trouble", {"path": VIDEO, "mode": ""})
    clock = clock_label(t, player)
    tab_to_bar(t, player)
    seek_reads_seeking(t, lambda: t.input.key("End"), "已暂停", "End on the bar, paused while it loaded", state)
    t.check(read(clock) == "01:00/01:00", "End, paused while it loaded: the time reads %r" % read(clock))
    seek_reads_seeking(t, lambda: t.input.key("Home"), "已暂停", "Home on the bar, paused while it loaded", state)
    t.check(read(clock) == "00:00/01:00", "Home, paused while it loaded: the time reads %r" % read(clock))
    t.input.key("space")
    wait_until(lambda: read(state) == "正在播放" or None, 60, "Space to play after the pause while it loaded",
               interval=0.05)
    close_player(t, "the pause while it loaded")


def end_then_space(t):
    """End on the bar while the video plays: it stops at its end (已停止, the
    time at its end); Space there plays it again from its start, the time
    reading its start at once, while it still loads."""
    player, state = open_player(t)
    clock = clock_label(t, player)
    t.input.activate(PLAYER)
    tab_to_bar(t, player)
    t.input.key("End")
    wait_until(lambda: read(state) == "已停止" or None, 30, "End while playing to stop the video at its end",
               interval=0.05)
    t.check(read(clock) == "01:00/01:00", "stopped at its end by End, the time reads %r" % read(clock))
    t.shot("ended-by-End")
    # played again, it loads for long
    t.school.post("/__demo/trouble", {"path": VIDEO, "mode": "slow", "ms": 420000})
    t.input.key("space")
    wait_until(lambda: read(state) == "正在加载" or None, 30, "Space at the end to play the video again",
               interval=0.05)
    wait_until(lambda: read(clock) == "00:00/01:00" or None, 15,
               "the time to read the start as the video plays again (it reads %r)" % read(clock), interval=0.1)
    t.check(read(state) == "正在加载", "played again from the end, the player reads %r" % read(state))
    t.school.post("/__demo/trouble", {"path": VIDEO, "mode": ""})
    close_player(t, "playing again from the end")


def closed_while_loading(t):
    for how in ("alt+F4", "关闭"):
        # the whole video in seven minutes: loading (its index alone) for
        # most of a minute
        player = play_slowly(t, 420000)
        state = state_label(t, player)
        t.check(read(state) == "正在加载", "a minute-long download reads %r, not 正在加载" % read(state))
        # the video played before is no longer on show
        t.check(picture_empty(t, player, "loading-again-%s" % how),
                "loading again, the player shows the picture of the video played before")
        wait_until(lambda: player_hosts(t) or None, 60, "a player host for the slow video")
        escape_keeps(t, player, state, "loading")
        if how == "关闭":
            t.click_button(player, "关闭")
        else:
            t.input.activate(PLAYER)
            t.input.key(how)
        t.wait_window_gone(PLAYER)
        wait_until(lambda: not player_hosts(t), 30, "the player host to end with its window closed by %s" % how)
        t.check(t.session.app_running(), "the program ended as %s closed the loading player" % how)
        t.check(t.tree.top_level("错误") is None, "closed by %s while loading, the player reported an error" % how)
        t.shot("closed-loading-%s" % how)
    t.school.post("/__demo/trouble", {"path": VIDEO, "mode": ""})


def school_in_trouble(t):
    for mode, text in (("cut", "视频读取中断，请检查网络后重试"), ("truncated", "文件已损坏或不完整，无法播放"),
                       ("garbage", "文件已损坏或不完整，无法播放"), ("picture", "文件已损坏或不完整，无法播放")):
        t.school.post("/__demo/trouble", {"path": VIDEO, "mode": mode})
        t.click(video_button(t))
        player = t.window(PLAYER, timeout=60)
        box = t.question(text, besides=(MAIN_WINDOW, PLAYER), timeout=60)
        t.check(any("错误码" in line for line in box.texts), "the error box gives no code: %r" % box.texts)
        t.shot("error-%s" % mode)
        t.input.key("Return")
        box.wait_gone("the error box after Enter")
        t.tree.find(player, role="label", name="已停止", timeout=30, what="the player to read 已停止 after %s" % mode)
        t.school.post("/__demo/trouble", {"path": VIDEO, "mode": ""})
        t.input.activate(PLAYER)
        t.input.key("alt+F4")
        t.wait_window_gone(PLAYER)
        wait_until(lambda: not player_hosts(t), 30, "the player host to end after the %s video" % mode)


def host_killed(t):
    """The player host killed as the system kills a process while the video
    plays: a Chinese error box that Enter answers, the window reads 已停止,
    and Space (the keyboard still on 播放) plays the video again."""
    t.click(video_button(t))
    player = t.window(PLAYER, timeout=60)
    state = state_label(t, player)
    wait_until(lambda: read(state) == "正在播放" or None, 60, "the player to play", interval=0.05)
    hosts = wait_until(lambda: player_hosts(t) or None, 30, "the player host of the playing video")
    for pid in hosts:
        os.kill(pid, signal.SIGKILL)
    t.note("killed the player hosts %s" % hosts)
    box = t.question("播放器异常，请稍后重试", besides=(MAIN_WINDOW, PLAYER), timeout=60)
    t.check(any("错误码" in line for line in box.texts), "the error box gives no code: %r" % box.texts)
    t.shot("host-killed")
    t.input.key("Return")
    box.wait_gone("the error box after Enter")
    wait_until(lambda: read(state) == "已停止" or None, 30, "the player to read 已停止 after its host died",
               interval=0.05)
    t.input.activate(PLAYER)
    t.input.key("space")
    wait_until(lambda: read(state) == "正在播放" or None, 60, "Space to play the video again", interval=0.05)
    t.check(not picture_empty(t, player, "played-again"), "played again after the host died, no picture shows")
    t.click_button(player, "关闭")
    t.wait_window_gone(PLAYER)
    wait_until(lambda: not player_hosts(t), 30, "the player host to end after 关闭")


def player_hosts(t):
    """The program's player hosts (kivavp) that run."""
    return children_named("kivavp", t.session.app.pid)


def keyboard_at_the_smallest_window(t):
    """The main window made its smallest (1024x640) while the player plays:
    the player lies whole on the screen, every button of it named, and Tab
    goes round its controls in the order a teacher reads them (暂停, 停止,
    the progress bar 播放进度, 关闭), each named for a screen reader;
    Shift+Tab goes back."""
    player, state = open_player(t)
    if t.tree.find_all(t.main, name="还原", where=lambda n: n.role in BUTTON_ROLES):
        t.click_button(t.main, "还原")
        t.button(t.main, "最大化", timeout=30)
    wid = search_windows("^%s$" % MAIN_WINDOW, t.session.env)[0]
    command(["xdotool", "windowmove", "--sync", wid, "0", "0"], t.session.env, check=False)
    command(["xdotool", "windowsize", wid, "1024", "640"], t.session.env)
    wait_until(lambda: (t.input.window_geometry(MAIN_WINDOW) or (0, 0, 0, 0))[2:] == (1024, 640) or None, 30,
               "the main window at 1024x640", interval=0.2)
    t.tree.window_offset(t.main.acc, refresh=True)
    t.shot("player-at-the-smallest-window")
    t.check_buttons_named(player, "player window")
    x, y, w, h = t.input.window_geometry(PLAYER)
    screen = [int(v) for v in command(["xdotool", "getdisplaygeometry"], t.session.env).split()]
    t.check(x >= 0 and y >= 0 and x + w <= screen[0] and y + h <= screen[1],
            "the player at %r is not whole on the screen %r" % ((x, y, w, h), screen))
    t.input.activate(PLAYER)
    # 播放/暂停 is a button that stays down while it plays (a check box)
    order = [("check box", "暂停"), ("push button", "停止"), ("slider", "播放进度"), ("push button", "关闭")]

    def focus():
        node = t.tree.focused(player)
        return node and (node.role, node.name)

    wait_until(lambda: focus() == order[0] or None, 15, "the keyboard on 暂停 as the player opened", interval=0.2)
    for key, steps in (("Tab", order[1:] + order[:1]), ("shift+Tab", list(reversed(order)))):
        for want in steps:
            t.input.key(key)
            wait_until(lambda: focus() == want or None, 15, "%s to reach %s (%s)" % (key, want[1], want[0]),
                       interval=0.2)
    t.note("Tab goes round %s" % [name for _, name in order])
    close_player(t, "the Tab round")
    # the desk as large as before, its chat rows in reach
    t.click_button(t.main, "最大化")
    t.button(t.main, "还原", timeout=30)
    t.tree.window_offset(t.main.acc, refresh=True)


def program_closed_while_loading(t):
    """The main window closed by Alt+F4 while the player still loads: the
    program ends cleanly at once, its player host with it, and no socket
    file of the player stays behind."""
    player = play_slowly(t, 420000)
    state = state_label(t, player)
    t.check(read(state) == "正在加载", "a long download reads %r, not 正在加载" % read(state))
    hosts = wait_until(lambda: player_hosts(t) or None, 60, "a player host for the slow video")
    t.input.activate(MAIN_WINDOW)
    t.input.key("alt+F4")
    wait_until(lambda: not t.session.app_running() or None, 60,
               "the program to end with its main window closed while the player loads", interval=0.2)
    t.check(t.session.app.returncode == 0, "the program ended with exit %s" % t.session.app.returncode)

    def ended(pid):
        try:
            with open("/proc/%d/stat" % pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0] == "Z"
        except OSError:
            return True

    wait_until(lambda: all(ended(pid) for pid in hosts) or None, 30, "the player host to end with the program")
    left = sorted(name for name in os.listdir(t.session.tmp) if name.startswith("MP_SERVER"))
    t.check(not left, "the player's socket files stayed behind: %s" % left)
