"""Video answer: 开启录制 opens the answer panel; with the pen draw a stroke
of 300 px: red pixels (176,3,3) lie along the whole path and the panel's
geometry does not change; the same for the eraser and for a rubber band of
the select tool; place a text box and type at once: the text is in the box;
record 5 s, send: a send the school drops half-way says so in Chinese and
keeps the take; sent again, the school receives H.264/AAC with the tone; 确认答题完成
closes the panel."""

import os

from journeylib.school import School
from journeylib.teacher import STUDENT_5004
from journeylib.tree import BUTTON_ROLES

PANEL = "答疑面板"
PEN_RED = (176, 3, 3)


def run(t):
    t.sign_in()
    t.open_question_desk()
    t.select_question(5004, STUDENT_5004)
    t.wait_chat_row(pattern=r"^\[语音 \d+:\d\d\]$", what="the chat of 5004")

    panel = t.open_answer_panel()
    canvas = t.tree.find(panel, name="画布", what="the panel's canvas")
    t.shot("panel")
    t.check_buttons_named(panel, "answer panel")
    t.check_stroke_tools(panel, canvas, PANEL, PEN_RED)

    # Record 5 s and send. The school drops the first send half-way: the
    # teacher reads why in Chinese, Escape closes the box, nothing says
    # "sent" and the take stays in the panel to be sent again.
    on_for = t.record(panel, 5)
    t.school.post("/__demo/trouble", {"path": "/api/oas/questionmsg/recordteachermsg", "mode": "cut", "count": 1})
    t.click_button(panel, "发送", timeout=60)
    box = t.question("发送失败", besides=(PANEL,), timeout=120)
    t.shot("send-cut")
    t.check("网络异常" in box.text, "the box does not say why in Chinese: %r" % box.text)
    t.input.key("Escape")
    box.wait_gone("the failure's box after Escape")
    t.check(t.window_gone("发送成功"), "a dropped send shows 发送成功")
    seq = t.school.seq()
    t.click_button(panel, "发送", timeout=60)
    sent = t.school.wait_request("/api/oas/questionmsg/recordteachermsg", after=seq, timeout=120,
                                 where=lambda r: School.file_part(r, "video") is not None,
                                 what="the video answer at the school")
    t.check(School.field(sent, "question_id") == "5004", "sent to question %r" % School.field(sent, "question_id"))
    t.check(School.field(sent, "content_type") == "3", "content type %r" % School.field(sent, "content_type"))
    part = School.file_part(sent, "video")
    path = t.school.uploaded(os.path.join("question", "5004", "*_" + os.path.basename(part["fileName"])))
    t.check_take(path, 5, on_for)
    t.shot("sent")

    # 确认答题完成 finishes the answer and closes the panel, once the tip
    # "发送成功", which holds the input while it shows, has gone (it shows
    # when the send is answered, just before the list is asked for again).
    t.school.wait_request("/api/oas/questionlist/waitforquestionlist", after=sent["seq"], timeout=60,
                          what="the list to be asked for again after the send")
    t.wait_tip_gone("发送成功")
    seq = t.school.seq()
    finish = t.tree.find(panel, where=lambda n: n.role in BUTTON_ROLES and n.name.startswith("确认答题完成"),
                         what="the button 确认答题完成")
    t.click(finish)
    t.school.wait_request("/api/oas/question/completereply", after=seq, timeout=60,
                          where=lambda r: School.field(r, "question_id") == "5004",
                          what="the finish of question 5004 at the school")
    t.shot("finished")
    t.wait_window_gone(PANEL, timeout=30)
    t.shot("panel-closed")
