"""Big picture: a photo of 8000x8000 put on the answer panel's canvas with
图像, once by the mouse and once by the keyboard alone (Tab to 图像, Space,
the path typed into the file dialog, Enter). While it is read the panel says
"正在载入图片…" with the share read so far and answers the screen reader
all along, and the share moves on; then the picture is on the canvas,
shrunk to fit it, its top-left quarter yellow. Last, Escape closes the
panel in the middle of a reading (nothing is drawn yet, so nothing is
asked): the program goes on, and the panel opened again holds no picture."""

import os
import struct
import time
import zlib

from journeylib.processes import wait_until
from journeylib.tree import Tree

STUDENT_5001 = "徐若曦"
PANEL = "答疑面板"
DIALOG = "选择图像"
SIGN = "正在载入图片…"
YELLOW = (250, 220, 40)
BLUE = (30, 90, 200)


def write_big_png(path, side=8000):
    """An RGB PNG of side x side: its top-left quarter yellow, the rest blue
    (small as a file, many pixels to decode)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    half = side // 2
    top = b"\0" + bytes(YELLOW) * half + bytes(BLUE) * (side - half)
    bottom = b"\0" + bytes(BLUE) * side
    packer = zlib.compressobj(6)
    data = [packer.compress(top if y < half else bottom) for y in range(side)]
    data.append(packer.flush())
    header = struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", b"".join(data)) + chunk(b"IEND", b""))


def loading_sign(t, panel):
    """The panel's "正在载入图片…", found while it is hidden, so that during
    a reading only this one node is asked."""
    return wait_until(lambda: next((n for n in t.tree.walk(panel.acc, showing_only=False)
                                    if n.role == "label" and n.name.startswith(SIGN)), None),
                      30, "the sign %r among the panel's controls" % SIGN, interval=0.5)


def yellow_on(t, canvas, label):
    t.input.move(canvas.x + canvas.width + 60, canvas.y + canvas.height * 3 // 4)
    return t.shot(label).count(Tree.visible_rect(canvas), YELLOW, tolerance=30)


def choose_in_dialog(t, path):
    """The file dialog is up with the keyboard in its name box: the path is
    typed there and Enter pressed."""
    t.window(DIALOG, timeout=60)
    wait_until(lambda: (t.input.active_window() or (None, ""))[1] == DIALOG, 30,
               "the dialog %r to have the keyboard" % DIALOG, interval=0.2)
    t.shot("dialog")
    t.input.type(path, delay=5)
    t.input.key("Return")


def watch_reading(t, sign, label):
    """Asks the one node of the sign again and again until it has gone: the
    reading is seen on show, with at least two different texts (the share
    moved on, so the panel drew while it read), each look answered."""
    seen = []
    shown_at = None
    start = time.time()
    while time.time() - start < 120:
        node = Tree.again(sign)
        t.check(node is not None, "the panel stopped answering the screen reader during the reading")
        if node.showing:
            shown_at = shown_at or time.time()
            if not seen or seen[-1] != node.name:
                seen.append(node.name)
                if len(seen) == 2:
                    t.shot("reading-" + label)
        elif shown_at is not None:
            break
        elif time.time() - start > 20:
            t.fail("the sign %r did not show after the picture was chosen (%s)" % (SIGN, label))
        time.sleep(0.05)
    else:
        t.fail("the reading of the picture did not end in 120 s (%s): %r" % (label, seen))
    took = time.time() - shown_at
    t.note("%s: read in about %.1f s, the panel said %r" % (label, took, seen))
    t.check(all(n.startswith(SIGN) for n in seen), "the sign said %r" % seen)
    t.check(len(seen) >= 2, "the sign never moved on during the reading (%s): %r" % (label, seen))
    return took


def picture_in(t, canvas, label):
    """The picture on the canvas: yellow at its top-left, about a quarter of
    the picture's shown square (its side the canvas's height)."""
    x, y, w, h = Tree.visible_rect(canvas)
    yellow = wait_until(lambda: yellow_on(t, canvas, "picture-" + label), 30,
                        "the picture's yellow on the canvas (%s)" % label, interval=0.5)
    quarter = (h // 2) ** 2
    t.check(yellow > quarter * 0.7, "only %d yellow pixels of the picture (%s), about %d expected"
            % (yellow, label, quarter))
    shot = t.shot("picture-in-" + label)
    t.check(shot.near(x + 8, y + 8, YELLOW, tolerance=30), "the picture is not at the canvas's top-left (%s)" % label)


def tab_to(t, root, name, what):
    for _ in range(80):
        t.input.key("Tab")
        node = wait_until(lambda: t.tree.focused(root), 15, "the control with the keyboard", interval=0.2)
        if node.name == name:
            return node
    t.fail("Tab does not reach %s" % what)


def run(t):
    path = os.path.join(t.session.tmp, "photo-8000.png")
    write_big_png(path)
    t.note("the picture: %s, %d bytes" % (path, os.path.getsize(path)))
    t.sign_in()
    t.open_question_desk()
    t.select_question(5001, STUDENT_5001)
    wait_until(lambda: t.chat_rows(), 60, "the chat of 5001", interval=0.5)

    panel = t.open_answer_panel()
    canvas = t.tree.find(panel, name="画布", what="the panel's canvas")
    sign = loading_sign(t, panel)
    t.check(not sign.showing, "the sign %r shows before any picture is chosen" % SIGN)

    # By the mouse.
    t.click_button(panel, "图像")
    choose_in_dialog(t, path)
    took = watch_reading(t, sign, "mouse")
    picture_in(t, canvas, "mouse")
    t.click_button(panel, "删除选中的内容")
    wait_until(lambda: yellow_on(t, canvas, "deleted") == 0, 30, "the picture gone after 删除选中的内容",
               interval=0.5)

    # By the keyboard alone.
    t.input.activate(PANEL)
    tab_to(t, panel, "图像", "the button 图像")
    t.input.key("space")
    choose_in_dialog(t, path)
    took = max(took, watch_reading(t, sign, "keyboard"))
    picture_in(t, canvas, "keyboard")
    t.input.key("shift+Escape")
    wait_until(lambda: yellow_on(t, canvas, "deleted-by-key") == 0, 30, "the picture gone after Shift+Esc",
               interval=0.5)

    # Escape while a picture is read: the panel closes (nothing is drawn,
    # nothing asked), the program goes on, nothing comes of the reading.
    t.click_button(panel, "图像")
    choose_in_dialog(t, path)
    wait_until(lambda: Tree.again(sign) is not None and Tree.again(sign).showing, 30,
               "the sign %r for the third picture" % SIGN, interval=0.05)
    t.input.key("Escape")
    t.wait_window_gone(PANEL, timeout=30)
    t.check(t.session.app_running(), "the program ended when the panel closed during a reading (exit %s)"
            % t.session.app.poll())
    closed = time.time()
    panel = t.open_answer_panel()
    canvas = t.tree.find(panel, name="画布", what="the panel's canvas opened again")
    t.check(not loading_sign(t, panel).showing, "the panel opened again still reads the picture")
    # looked at until well past the time the reading would have taken
    while True:
        t.check(yellow_on(t, canvas, "opened-again") == 0,
                "a picture came onto the canvas after the panel was closed during its reading")
        if time.time() - closed > max(3.0, took * 2):
            break
    t.check(t.session.app_running(), "the program ended after the panel opened again")
