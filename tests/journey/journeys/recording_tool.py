"""Recording tool: from the demo video page open 录制面板, draw, record 5 s,
stop, 保存 with a title (one over the limit first, told in the dialog): the school receives the upload with that title
(its sound the microphone's from the take's start to its stop); the
strokes left on the canvas are asked for as the panel closes (Alt+F4 and
Escape keep them, 关闭 and 关闭 close) and as the program would (取消
keeps them), the page's list shows it, it plays in the player window to its end. A take
stopped but not saved: 关闭 asks about it, and Escape keeps the panel with
it; 关闭 answered 关闭 closes the panel and uploads nothing. A take started
by a double-click on 录制 runs; saved while the school holds the upload,
Alt+F4 and Escape tell the teacher to wait and keep the panel (a box left
open goes once the school has answered), and the
take is saved once the school answers. A second
take: Alt+F4 on the panel asks and Escape keeps it running; closed with the
panel's 关闭 while it runs, with keys pressed as the panel goes, it leaves
the program running and uploads nothing. The video played again, paused
and its window closed by Alt+F4: the player host ends with it; played once
more, Space pauses it (the keyboard is on 播放/暂停 as the window opens),
Escape keeps it as it is and its 关闭 closes it, the host ending likewise. A video of a minute (red, its
last ten seconds blue) played by keys at full speed: five Rights pressed at
once move the time by five seconds at once, End stops it at its end with the
blue last picture on show; played again, the bar's handle dragged by the
mouse near the end takes the video there."""

import os
import re
import subprocess
import tempfile
import urllib.request
import uuid

from journeylib.processes import children_named, wait_until
from journeylib.school import School
from journeylib.teacher import MAIN_WINDOW
from journeylib.tree import Node, Tree

PANEL = "录制面板"
PLAYER = "音视频播放器"
PEN_RED = (176, 3, 3)
TITLE = "勾股定理 第3题讲解"
PLAYER_CLOCK = re.compile(r"(\d\d):(\d\d)/(\d\d):(\d\d)")
LONG_TITLE = "一分钟的长视频"
BLUE = (0, 0, 255)
RED = (255, 0, 0)


def run(t):
    t.sign_in()
    upload_long_video(t)
    # Opening 常用工具 may open its first page, 视频列表, by itself: the
    # page's list request can come before the click on 视频列表.
    seq = t.school.seq()
    t.click_button(t.main, "常用工具")
    t.click_button(t.main, "视频列表")
    t.school.wait_request("/api/oas/video/getvideolist", after=seq, timeout=90, what="the page's video list")
    record = t.tree.find(t.main, role="push button", name="录制视频", into_web=True, timeout=60,
                         what="the page's button 录制视频")
    t.shot("video-page")
    t.click(record)

    panel = t.window(PANEL)
    canvas = t.tree.find(panel, name="画布", what="the panel's canvas")
    t.shot("panel")
    t.check_buttons_named(panel, "recording panel")
    t.check_stroke_tools(panel, canvas, PANEL, PEN_RED)

    # Record 5 s, stop, save with a title.
    on_for = t.record(panel, 5)
    t.click_button(panel, "保存", timeout=60)
    title_box = t.tree.find(t.tree.application(), name="视频标题", where=lambda n: n.role in ("text", "entry"),
                            timeout=30, what="the title field of the save dialog")
    # the dialog opens with the keyboard in the title field: typed at once,
    # and Enter saves
    wait_until(lambda: Node(title_box.acc).focused or None, 30,
               "the keyboard in the title field as the save dialog opens", interval=0.2)
    # a title over the limit: told in the dialog, the keyboard stays in the
    # field, and the title is typed again
    t.input.type("x" * 31)
    t.input.key("Return")
    t.tree.find(t.tree.application(), role="label", name="标题字符不能超过30个！", timeout=30,
                what="the limit told in the save dialog")
    t.shot("title-too-long")
    wait_until(lambda: Node(title_box.acc).focused or None, 30,
               "the keyboard still in the title field after the limit was told", interval=0.2)
    t.input.key("ctrl+a")
    t.input.type(TITLE)
    t.shot("title")
    seq = t.school.seq()
    t.input.key("Return")

    upload = t.school.wait_request("/api/oas/video/uploadvideo", after=seq, timeout=120,
                                   what="the video upload at the school")
    t.check(School.field(upload, "title") == TITLE,
            "the school received the title %r, typed was %r" % (School.field(upload, "title"), TITLE))
    part = School.file_part(upload, "video")
    t.check(part is not None, "the upload holds no video")
    path = t.school.uploaded(os.path.join("video", "*", "*_" + os.path.basename(part["fileName"])))
    # the panel opened the microphone: its sound is in the take from the
    # start, and up to the stop
    t.check_take(path, 5, on_for, sound_from_start=True, sound_to_end=True)

    # The saved take leaves the panel empty; the teacher closes it and sees
    # the page's list with the new video, which plays in the player window
    # to its end.
    t.school.wait_request("/api/oas/video/getvideolist", after=upload["seq"], timeout=60,
                          what="the page to ask for its list again after the upload")
    t.wait_tip_gone("保存成功")
    drawing_asks(t, panel)
    unsaved_take_asks(t, record)
    double_click_and_held_upload(t, record)
    close_during_take(t, record)
    t.tree.find(t.main, name=TITLE, into_web=True, timeout=60, what="the new video in the page's list")
    t.shot("listed")
    play = t.web_row_button(TITLE, "播放")
    t.click(play)
    player = t.window(PLAYER, timeout=60)

    # The time label shows the end for about a second before the player
    # stops and clears it, so the label itself is asked, quickly and often,
    # from the start, rather than the whole window looked through each time
    # (which takes seconds on a busy machine).
    clock = t.tree.find(player, role="label", where=lambda n: PLAYER_CLOCK.fullmatch(n.name) is not None,
                        timeout=30, what="the player's time label")

    def near_end():
        try:
            text = clock.acc.name or ""
        except Exception:
            return None
        m = PLAYER_CLOCK.fullmatch(text)
        if m:
            position = int(m.group(1)) * 60 + int(m.group(2))
            length = int(m.group(3)) * 60 + int(m.group(4))
            if length >= 4 and position >= length - 1:
                return text
        return None
    # The take lasts as long as the recording was on, which on a busy
    # machine may be well past 5 s: it plays to its end.
    shown = wait_until(near_end, 90 + on_for, "the player to reach the end of the video", interval=0.05)
    t.note("the player showed %s" % shown)
    t.tree.find(player, role="label", name="已停止", timeout=30, what="the player to stop at the end")
    t.check_buttons_named(player, "player window")
    t.shot("played")

    # Played again, paused (a host that would wait for ever) and closed by
    # Alt+F4: the window goes and so does its player host.
    # The take lasts a few seconds: on a busy machine it may play to its
    # end before 暂停 comes, and is then played and paused again.
    for attempt in range(3):
        t.click_button(player, "播放")
        t.tree.find(player, role="label", name="正在播放", timeout=60, what="the player to play again")
        wait_until(lambda: player_hosts(t) or None, 60, "a player host for the second playing")
        t.click_button(player, "暂停")
        state = t.tree.find(player, role="label", where=lambda n: n.name in ("已暂停", "已停止"), timeout=60,
                            what="the player to pause")
        if state.name == "已暂停":
            break
        t.note("the take played to its end before 暂停 came (attempt %d)" % (attempt + 1))
    t.check(state.name == "已暂停", "the player never paused")
    t.input.activate(PLAYER)
    t.input.key("alt+F4")
    t.wait_window_gone(PLAYER)
    wait_until(lambda: not player_hosts(t), 30, "the player host to end with its window")
    t.check(t.session.app_running(), "the program ended as the player closed (exit %s)" % t.session.app.poll())
    t.shot("player-closed")

    # Played once more and closed by Escape while it plays.
    t.click(t.web_row_button(TITLE, "播放"))
    player = t.window(PLAYER, timeout=60)
    t.tree.find(player, role="label", name="正在播放", timeout=60, what="the player to play once more")
    wait_until(lambda: player_hosts(t) or None, 60, "a player host for the third playing")
    t.input.activate(PLAYER)
    # the keyboard is on 播放/暂停 as the window opens: Space pauses (or, at
    # the end, plays again) and leaves the window as it is
    t.input.key("space")
    t.tree.find(player, role="label", where=lambda n: n.name in ("已暂停", "正在播放"), timeout=60,
                what="the player paused by Space")
    t.check(not t.window_gone(PLAYER), "Space closed the player window")
    t.shot("player-space")
    # Escape keeps the player as it is; its 关闭 closes it
    before = t.tree.find(player, role="label", where=lambda n: n.name in ("已暂停", "正在播放"), timeout=30,
                         what="the player's state").name
    t.input.key("Escape")
    t.check(not t.window_gone(PLAYER), "Escape closed the player window")
    t.tree.find(player, role="label", name=before, timeout=30, what="the player still %s after Escape" % before)
    t.check(player_hosts(t), "the player host ended on Escape")
    t.click_button(player, "关闭")
    t.wait_window_gone(PLAYER)
    wait_until(lambda: not player_hosts(t), 30, "the player host to end with its window closed by 关闭")
    t.check(t.session.app_running(), "the program ended as 关闭 closed the player (exit %s)" % t.session.app.poll())
    long_video_at_full_speed(t)


def upload_long_video(t):
    """A video of a minute, red and its last ten seconds blue, put in the
    teacher's list at the school as an upload from elsewhere would be."""
    path = os.path.join(tempfile.mkdtemp(dir=t.session.work), "long.mp4")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:size=320x180:rate=25:duration=50",
                    "-f", "lavfi", "-i", "color=c=blue:size=320x180:rate=25:duration=10", "-filter_complex",
                    "[0:v][1:v]concat=n=2:v=1:a=0", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25",
                    "-pix_fmt", "yuv420p", path], check=True, timeout=120)
    boundary = uuid.uuid4().hex
    parts = []
    for name, value in (("counselor_id", "10086"), ("title", LONG_TITLE)):
        parts.append(("--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n"
                      % (boundary, name, value)).encode())
    with open(path, "rb") as f:
        parts.append(("--%s\r\nContent-Disposition: form-data; name=\"video\"; filename=\"long.mp4\"\r\n"
                      "Content-Type: video/mp4\r\n\r\n" % boundary).encode() + f.read() + b"\r\n")
    parts.append(("--%s--\r\n" % boundary).encode())
    req = urllib.request.Request(t.session.base + "/api/oas/video/uploadvideo", data=b"".join(parts),
                                 headers={"Content-Type": "multipart/form-data; boundary=%s" % boundary})
    with urllib.request.urlopen(req, timeout=60) as r:
        t.check(b'"status":true' in r.read(), "the school did not take the long video")


def picture_colour(t, player, colour, what):
    """Waits until the middle of the player's picture shows that colour."""
    def shows():
        node = Tree.again(player)
        x, y = node.x + node.width // 2, node.y + node.height // 2
        return t.shot("picture").near(x, y, colour, radius=4) or None
    wait_until(shows, 30, what, interval=0.5)


def long_video_at_full_speed(t):
    t.click(t.web_row_button(LONG_TITLE, "播放"))
    player = t.window(PLAYER, timeout=60)
    clock = t.tree.find(player, role="label", where=lambda n: PLAYER_CLOCK.fullmatch(n.name) is not None,
                        timeout=30, what="the player's time label")

    def shown():
        try:
            m = PLAYER_CLOCK.fullmatch(clock.acc.name or "")
        except Exception:
            return None
        return (int(m.group(1)) * 60 + int(m.group(2)), int(m.group(3)) * 60 + int(m.group(4))) if m else None
    wait_until(lambda: (lambda s: s if s and s[1] == 60 and s[0] >= 1 else None)(shown()), 60,
               "the long video to play")
    t.input.activate(PLAYER)
    t.input.key("Tab", "Tab")
    slider = t.tree.find(player, role="slider", name="播放进度", timeout=30, what="the player's bar")
    wait_until(lambda: t.tree.focused(player) is not None and t.tree.focused(player).role == "slider" or None,
               30, "the keyboard on the player's bar after Tab Tab", interval=0.2)
    # Five Rights in a row, faster than the host answers: every one counts,
    # and the time shows the new place at once.
    start = shown()[0]
    t.input.key("Right", "Right", "Right", "Right", "Right")
    moved = wait_until(lambda: (lambda s: s if s and s[0] >= start + 5 else None)(shown()), 5,
                       "the time 5 s on from %d s after five Rights" % start, interval=0.05)
    t.note("five Rights: %d s -> %d s" % (start, moved[0]))
    t.check(moved[0] <= start + 8, "five Rights moved the time from %d s to %d s" % (start, moved[0]))
    picture_colour(t, player, RED, "the red picture of the first fifty seconds")
    # End: the video stops at its end, its last (blue) picture on show.
    t.input.key("End")
    t.tree.find(player, role="label", name="已停止", timeout=30, what="the player to stop after End")
    t.check(shown() == (60, 60), "after End the time reads %r" % (shown(),))
    picture_colour(t, player, BLUE, "the last (blue) picture after End")
    t.shot("long-video-end")
    # Played again, the bar's handle dragged by the mouse to near the end:
    # the video goes there.
    t.click_button(player, "播放")
    t.tree.find(player, role="label", name="正在播放", timeout=60, what="the long video to play again")
    picture_colour(t, player, RED, "the red picture as the long video plays again")
    wait_until(lambda: (lambda s: s if s and s[0] < 30 else None)(shown()), 30,
               "the time of the long video played again")
    # pressed on the bar's first tenth (the handle jumps there), dragged on
    bar = Tree.again(slider)
    y = bar.y + bar.height // 2
    t.input.drag([(bar.x + bar.width // 10, y), (bar.x + bar.width * 56 // 60, y)])
    wait_until(lambda: (lambda s: s if s and s[0] >= 55 else None)(shown()), 10,
               "the time near the end after the drag", interval=0.1)
    picture_colour(t, player, BLUE, "the blue picture after the drag near the end")
    t.shot("long-video-dragged")
    t.click_button(player, "关闭")
    t.wait_window_gone(PLAYER)
    wait_until(lambda: not player_hosts(t), 30, "the player host to end with the long video's window")


def player_hosts(t):
    """The program's player hosts (kivavp) that run."""
    return children_named("kivavp", t.session.app.pid)


def drawing_asks(t, panel):
    """The strokes stay on the canvas after the save: Alt+F4 asks about
    them and Escape on the question keeps the panel with them; the panel's
    关闭 asks again, and the question's 关闭 closes the panel."""
    t.input.activate(PANEL)
    t.input.key("alt+F4")
    question = t.question("画板上的内容", besides=(PANEL, MAIN_WINDOW), timeout=60)
    t.shot("drawing-asked")
    t.input.key("Escape")
    question.wait_gone("the question about the drawing after Escape", timeout=60)
    t.check(t.input.window_geometry(PANEL) is not None, "Escape on the question closed the recording panel")
    canvas = t.tree.find(panel, name="画布", what="the panel's canvas")
    shot = t.shot("drawing-kept")
    # where the pen stroke was drawn (check_stroke_tools) and not erased
    y = canvas.y + canvas.height * 2 // 5
    t.check(all(shot.near(canvas.x + 80 + dx, y, PEN_RED, radius=3) for dx in range(10, 90, 10)),
            "the stroke went from the canvas after Escape on the question")
    # the main window's close would end the program with the panel: asked
    # too, and its 取消 keeps both
    t.input.click_node(t.button(t.main, "关闭"))
    question = t.question("画板上的内容", besides=(PANEL, MAIN_WINDOW), timeout=60)
    t.shot("drawing-asked-at-quit")
    question.click("取消")
    question.wait_gone("the question about the drawing after 取消", timeout=60)
    t.check(t.session.app_running(), "取消 on the quit question ended the program (exit %s)" % t.session.app.poll())
    t.check(t.input.window_geometry(PANEL) is not None, "取消 on the quit question closed the recording panel")
    # (the click on the main window brought it over the panel)
    t.input.activate(PANEL)
    t.click_button(panel, "关闭")
    question = t.question("画板上的内容", besides=(PANEL, MAIN_WINDOW), timeout=60)
    question.click("关闭", lowest=True)
    t.wait_window_gone(PANEL)


def unsaved_take_asks(t, record):
    """A take recorded and stopped, not saved: the panel's 关闭 asks about
    the unsaved take; Escape on the question keeps the panel; 关闭 on the
    question closes it, and the school receives nothing."""
    seq = t.school.seq()
    t.click(record)
    panel = t.window(PANEL)
    close = t.button(panel, "关闭")
    t.record(panel, 2)
    t.input.click_node(close)
    question = t.question("未保存的视频", besides=(PANEL, MAIN_WINDOW), timeout=60)
    t.shot("unsaved-take-asked")
    t.input.key("Escape")
    question.wait_gone("the question about the unsaved take after Escape", timeout=60)
    t.check(t.input.window_geometry(PANEL) is not None, "Escape on the question closed the recording panel")
    t.button(panel, "保存", timeout=30)
    t.input.click_node(close)
    question = t.question("未保存的视频", besides=(PANEL, MAIN_WINDOW), timeout=60)
    question.click("关闭", lowest=True)
    t.wait_window_gone(PANEL)
    t.check(not t.school.find("/api/oas/video/uploadvideo", after=seq), "the unsaved take was uploaded")


def double_click_and_held_upload(t, record):
    """录制 double-clicked: the take runs (the second click lands on 暂停 and
    presses nothing). Stopped and saved while the school holds the upload:
    Alt+F4 and Escape on the panel tell the teacher to wait, and the panel
    stays; once the school answers the take is saved, once."""
    upload = "/api/oas/video/uploadvideo"
    t.click(record)
    panel = t.window(PANEL)
    clock = t.clock(panel)
    hidden = t.hidden_stop(clock)
    start = t.button(panel, "录制")
    t.check_on_show(start)
    x, y = start.centre
    t.input.click(x, y, repeat=2)
    wait_until(lambda: t.clock_seconds(clock) >= 2 or None, 90, "the clock to run after a double-click on 录制",
               interval=0.1)
    t.shot("double-clicked")
    t.input.click_node(Tree.again(hidden))
    t.click_button(panel, "保存", timeout=60)
    title_box = t.tree.find(t.tree.application(), name="视频标题", where=lambda n: n.role in ("text", "entry"),
                            timeout=30, what="the title field of the save dialog")
    wait_until(lambda: Node(title_box.acc).focused or None, 30, "the keyboard in the title field", interval=0.2)
    t.school.post("/__demo/trouble", {"path": upload, "mode": "hold"})
    t.input.type("held")
    seq = t.school.seq()
    t.input.key("Return")
    t.school.wait_request(upload, after=seq, timeout=120, what="the upload held by the school")
    for key in ("alt+F4", "Escape"):
        t.input.key(key)
        box = t.question("视频正在保存", besides=(PANEL, MAIN_WINDOW), timeout=60)
        t.shot("saving-told-" + key.replace("+", ""))
        t.input.key("Return")
        box.wait_gone("the box after Enter")
        t.check(t.input.window_geometry(PANEL) is not None, "%s closed the panel while its take was saved" % key)
    # Asked once more and the box left open: once the school has answered,
    # what it says no longer holds and it goes by itself.
    t.input.key("Escape")
    box = t.question("视频正在保存", besides=(PANEL, MAIN_WINDOW), timeout=60)
    answered = t.school.seq()
    t.school.post("/__demo/trouble", {"path": upload, "mode": "none"})
    t.school.wait_request("/api/oas/video/getvideolist", after=answered, timeout=60,
                          what="the page to ask for its list again once the held take was saved")
    box.wait_gone("the box telling to wait once the take was saved")
    t.wait_tip_gone("保存成功")
    t.check(len(t.school.find(upload, after=seq)) == 1, "the held take was not uploaded once")
    t.click_button(panel, "关闭")
    t.wait_window_gone(PANEL)


def close_during_take(t, record):
    """The panel opened again, a take running, 关闭 and 关闭: keys pressed
    while the panel goes reach nothing half-gone; the program runs on and
    the school receives no upload."""
    seq = t.school.seq()
    t.click(record)
    panel = t.window(PANEL)
    # Found and checked before the take: while it runs the program answers
    # each question of the tree only between two grabbed frames (slow on a
    # slow build), so only single nodes are asked then, and X.
    close = t.button(panel, "关闭")
    t.check_on_show(close)
    take = t.start_take(panel)
    take.wait_seconds(2)
    # Alt+F4 (the window manager's close) asks as 关闭 does; Escape on the
    # question keeps the panel and its take running
    t.input.activate(PANEL)
    t.input.key("alt+F4")
    question = t.question("正在录制", besides=(PANEL, MAIN_WINDOW), timeout=60)
    t.shot("alt-f4-asked")
    t.input.key("Escape")
    question.wait_gone("the question after Escape", timeout=60)
    t.check(t.input.window_geometry(PANEL) is not None, "Alt+F4 and Escape closed the recording panel")
    take.wait_running_on("Escape on the Alt+F4 question")
    t.input.click_node(close)
    question = t.question("正在录制", besides=(PANEL, MAIN_WINDOW), timeout=60)
    # the button that names the close, under the text (the box's own × in
    # its title bar is named 关闭 too, and keeps the panel as Esc does)
    t.check(question.button_names().count("关闭") > 1,
            "the question offers no button that closes: %r" % question.button_names())
    question.click("关闭", lowest=True)
    # keys that change nothing, pressed as the panel closes
    t.input.key("shift", "ctrl", "shift", "ctrl", "shift")
    t.wait_window_gone(PANEL)
    t.check(t.session.app_running(), "the program ended as the panel closed (exit %s)" % t.session.app.poll())
    t.window(MAIN_WINDOW, timeout=30)
    t.check(not t.school.find("/api/oas/video/uploadvideo", after=seq),
            "the closed take was uploaded")
    t.shot("closed-during-take")
