#!/usr/bin/env python3
"""Writes the demo school's sample data (demo/data/school.json and
questions.json). "{base}" stands for the server's own root URL; times are
given in minutes before the server's start."""
import json
import os
import random

random.seed(20261212)
here = os.path.dirname(os.path.abspath(__file__))
data_dir = os.path.join(here, "..", "data")

TEACHER = 10086
accounts = [
    {
        "username": "wangxiaowen", "password": "pavik2026", "token": "qr-demo-7f3a9c2e",
        "user": {
            "teacherId": "10086", "answering_status": "1", "qc_role_id": "1",
            "team_manage_auth": 1, "counselor_role_id": 3,
            "name_chinese": "王晓雯", "phone": "13812345678", "apiKey": "ak-10086-5d2c8e41",
            "role_id": "7", "alias": "wxw_tutor", "weixin_id": "wxid_wangxiaowen",
            "nickname": "晓雯老师", "wx_phone": "13812345678",
            "head_img_url": "{base}/media/head01.png", "qrcode": "{base}/media/wxcode.png",
            "onlineInfo": "微信已登录",
        },
    },
    {
        "username": "lijianguo", "password": "pavik2026", "token": "qr-demo-1b8d04aa",
        "user": {
            "teacherId": "10087", "answering_status": "0", "qc_role_id": "0",
            "team_manage_auth": 0, "counselor_role_id": 1,
            "name_chinese": "李建国老师", "phone": "13998765432", "apiKey": "ak-10087-90ab12cd",
            "role_id": "5", "alias": "", "weixin_id": "", "nickname": "", "wx_phone": "",
            "head_img_url": "{base}/media/head02.png", "qrcode": "",
        },
    },
]

teachers = [
    {"uid": "10086", "name_chinese": "王晓雯", "answerNum": 42},
    {"uid": "10087", "name_chinese": "李建国", "answerNum": 35, "online": False},
    {"uid": "10091", "name_chinese": "陈静怡", "answerNum": 51},
    {"uid": "10093", "name_chinese": "赵子轩", "answerNum": 28},
    {"uid": "10095", "name_chinese": "孙悦", "answerNum": 46},
    {"uid": "10102", "name_chinese": "周宇航", "answerNum": 19},
]

subjects = [
    {"id": 1, "name": "语文"}, {"id": 2, "name": "数学"}, {"id": 3, "name": "英语"},
    {"id": 4, "name": "物理"}, {"id": 5, "name": "化学"}, {"id": 6, "name": "生物"},
    {"id": 7, "name": "历史"},
]
grades = [(7, "初一"), (8, "初二"), (9, "初三"), (10, "高一"), (11, "高二"), (12, "高三")]

student_names = ["张子涵", "刘一诺", "陈思远", "杨梓萱", "黄浩然", "周欣怡", "吴俊杰", "徐若曦",
                 "孙嘉怡", "马天宇", "朱雨桐", "胡博文", "郭晨曦", "何梓轩", "林诗涵", "高子墨",
                 "罗一鸣", "郑可欣", "梁宇轩", "谢雨萱"]
classes = [(3101, "初二（3）班 数学提高班"), (3102, "初三 物理冲刺班"), (3205, "高一 英语精读班"),
           (3306, "高二 化学培优班")]
students = []
for i, name in enumerate(student_names):
    cls = classes[i % len(classes)]
    students.append({"stu_id": 200101 + i, "class_id": cls[0], "stu_name": name,
                     "class_name": cls[1], "phone": "1350000%04d" % (1201 + i * 37)})

contacts = [
    {"nickname": "张子涵妈妈", "username": "wxid_zzh_mama", "display_name": "初二3班 张子涵家长",
     "head_img_url": "{base}/media/head03.png"},
    {"nickname": "刘一诺", "username": "wxid_liuyinuo", "display_name": "",
     "head_img_url": "{base}/media/head04.png"},
    {"nickname": "陈思远爸爸", "username": "wxid_csy_baba", "display_name": "初三物理 陈思远家长",
     "head_img_url": "{base}/media/head05.png"},
    {"nickname": "杨梓萱", "username": "wxid_yzx2011", "display_name": "高一英语",
     "head_img_url": ""},
    {"nickname": "黄浩然家长", "username": "wxid_hhr_jz", "display_name": "高二化学 黄浩然",
     "head_img_url": "{base}/media/head06.png"},
    {"nickname": "教研组-周老师", "username": "wxid_zhou_jy", "display_name": "数学教研组",
     "head_img_url": "{base}/media/head02.png"},
]

school = {
    "versions": [
        {"sys_type": "mac", "version_code": "4.4.6.0", "version_info": "macOS 版本更新",
         "http_url": "{base}/download/pavik-4.4.6.dmg", "http_zip_url": "", "optional": 1},
        {"sys_type": "win", "version_code": "4.4.5.0",
         "version_info": "1. 答疑台支持推荐解析标记\n2. 修复若干问题",
         "http_url": "{base}/download/pavik-setup-4.4.5.0.exe",
         "http_zip_url": "{base}/download/pavik_web.zip", "optional": 1},
    ],
    "accounts": accounts,
    "teachers": teachers,
    "subjects": subjects,
    "students": students,
    "contacts": contacts,
    "qc": {"confirm": {"hw": 3, "qa": 5, "qa_reject": 1},
           "unfinished": {"hw": 12, "qa": 7, "qa_reject": 2}},
    "videos": [
        {"id": 1, "counselor_id": TEACHER, "title": "一元二次方程的配方法", "url": "{base}/media/lesson01.mp4",
         "cover": "{base}/media/cover01.png", "create_time": "2026-12-10 19:32:05"},
        {"id": 2, "counselor_id": TEACHER, "title": "浮力与阿基米德原理", "url": "{base}/media/lesson02.mp4",
         "cover": "{base}/media/cover01.png", "create_time": "2026-12-09 20:11:47"},
    ],
}

texts_student = ["老师，这道题第二问怎么做？", "我算出来的答案和书上不一样", "这一步为什么要移项呀？",
                 "老师我还是没太懂辅助线怎么画", "谢谢老师！", "能再讲一下受力分析吗", "老师在吗？"]
texts_teacher = ["同学你好，我来帮你看一下这道题。", "先把已知条件列出来，再看题目问什么。",
                 "注意单位换算，题目给的是厘米。", "这里用配方法，两边同时加上一次项系数一半的平方。",
                 "画出受力分析图，重力和浮力方向相反。", "很好，思路是对的，继续加油！"]
remarks = ["第二问不会", "", "求详细过程", "辅助线不会画", "", "老师讲慢一点", "", "急！明天要交"]

# (count, status, assigned to the demo teacher, finished by)
plan = [(1, 2, TEACHER, None), (2, 4, TEACHER, TEACHER), (1, 6, TEACHER, None), (2, 7, TEACHER, None),
        (12, 0, None, None), (9, 3, None, TEACHER), (5, 3, None, 10091), (3, 5, None, None),
        (2, 1, None, None),
        # More finished answers, so that recommended answers come in pages.
        (6, 3, None, 10091)]

questions = []
messages = []
next_msg = 1001
qid = 5001
for count, status, teacher, finisher in plan:
    for _ in range(count):
        stu = students[(qid * 7) % len(students)]
        subject = subjects[1 + (qid % 5)]
        grade = grades[qid % len(grades)]
        minutes = random.randint(20, 2900) if status == 0 else random.randint(30, 600)
        has_answer = status == 3 or (qid % 3 == 0)
        q = {
            "id": qid, "stu_id": stu["stu_id"], "nick_name": stu["stu_name"],
            "grade_id": grade[0], "grade_name": grade[1],
            "subject_id": subject["id"], "subject_name": subject["name"],
            "xueba_answer": "{base}/frontend/oa_web/index.html#answer-%d" % qid if qid % 4 == 0 else "",
            "recommend_answer": "{base}/media/a0%d.png" % (1 + qid % 4) if has_answer else "",
            "is_show_xueba": 1, "status": status,
            "reject_reason": "拍摄模糊" if status == 5 else "",
            "pic_url": "{base}/media/q0%d.png" % (1 + qid % 6),
            "head_img_url": "{base}/media/head0%d.png" % (3 + qid % 4),
            "minutes_ago": minutes,
            "last_talk_type": 2, "last_msg_status": 0, "last_stu_msg_content": "",
            "hard_level": (qid % 5) + 1 if status == 3 else 0,
            "complex_level": (qid % 4) + 1 if status == 3 else 0,
            "text_remark": remarks[qid % len(remarks)],
            "weight": random.randint(1, 9), "is_ref": 1 if qid % 7 == 0 else 0,
            "type": 1,
        }
        if teacher:
            q["_teacher"] = teacher
        if finisher:
            q["_finisher"] = finisher
        if status == 3 and finisher != TEACHER and qid % 2 == 0:
            q["_marks"] = [10093]
        # The chat: the student asks, the teacher answers with text, voice and video.
        chat = []
        if status != 0:
            chat.append((2, 1, random.choice(texts_student), 0))
            if status in (2, 3, 4, 6, 7):
                chat.append((1, 1, random.choice(texts_teacher), 0))
            if status in (3, 4, 6):
                chat.append((2, 2, "{base}/voice/voice01.aac", 3))
                chat.append((1, 2, "{base}/voice/voice02.aac", 5))
                chat.append((1, 1, random.choice(texts_teacher), 0))
                if qid % 2 == 1:
                    chat.append((1, 3, "{base}/media/lesson0%d.mp4" % (1 + qid % 2), 4))
            if status == 3 and qid % 3 == 0:
                for k in range(8):
                    chat.append((1 + k % 2, 1, (texts_teacher if k % 2 == 0 else texts_student)[k % 6], 0))
            if status == 4:
                chat.append((2, 1, "老师，我又有一个地方没懂", 0))
        increase = 0
        for n, (talker, ctype, content, length) in enumerate(chat):
            increase += 1
            talk_id = (finisher or teacher or TEACHER) if talker == 1 else stu["stu_id"]
            messages.append({
                "id": next_msg, "question_id": qid, "ref_question_id": 0, "msg_increase_id": increase,
                "talk_id": talk_id, "talker_type": talker, "content": content, "content_type": ctype,
                "content_length": length,
                "thumbmail": "{base}/media/cover01.png" if ctype == 3 else "",
                "minutes_ago": max(1, minutes - 3 * (n + 1)), "status": 0,
                "talker_name": stu["stu_name"] if talker == 2 else
                    next(t["name_chinese"] for t in teachers if int(t["uid"]) == talk_id),
                "img_head_url": q["head_img_url"] if talker == 2 else "{base}/media/head01.png",
            })
            next_msg += 1
        if chat:
            last = chat[-1]
            q["last_talk_type"] = last[0]
            q["last_msg_status"] = 0 if last[0] == 2 else 1
            student_texts = [c[2] for c in chat if c[0] == 2 and c[1] == 1]
            q["last_stu_msg_content"] = student_texts[-1] if student_texts else ""
        questions.append(q)
        qid += 1

with open(os.path.join(data_dir, "school.json"), "w", encoding="utf-8") as f:
    json.dump(school, f, ensure_ascii=False, indent=1)
    f.write("\n")
with open(os.path.join(data_dir, "questions.json"), "w", encoding="utf-8") as f:
    json.dump({"questions": questions, "messages": messages}, f, ensure_ascii=False, indent=1)
    f.write("\n")
print(len(questions), "questions,", len(messages), "messages")
