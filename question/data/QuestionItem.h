#pragma once

#include <QJsonObject>
#include <QString>

#include <tuple>

// One student question as the question desk lists, shows and answers it,
// filled from the question objects of the waiting list, the answered list
// and the question detail.
class QuestionItem
{
public:
    // Texts empty, numbers 0; id and status -1 (no question).
    QuestionItem() = default;

    // Marks the record empty (id and status -1); the other fields keep their
    // values until the record is filled again.
    void clear();
    // Reads every key of the server's question object. Numbers may come as
    // JSON numbers or as numeric texts; a missing key reads as 0 or "".
    void fromJson(const QJsonObject &object);
    // Takes from a freshly loaded detail what only the detail carries and
    // keeps the rest (id, status, message state) of this record.
    void mergeDetails(const QuestionItem &detail);

    // The record holds no question.
    bool isEmpty() const { return id == -1; }

    // The same question as the server describes it: every field below but
    // recommendPage, which is this desk's own state. A field added below
    // belongs in fields() too.
    bool operator==(const QuestionItem &other) const;
    bool operator!=(const QuestionItem &other) const { return !(*this == other); }

    int id = -1;
    int stu_id = 0;
    QString nick_name;
    int grade_id = 0;
    QString grade_name;
    int subject_id = 0;
    QString subject_name;
    QString xueba_answer;
    QString recommend_answer;
    int is_show_xueba = 0;
    // 2 claimed by this teacher, 4 re-asked, 6 claimed, 7 delayed.
    int status = -1;
    QString reject_reason;
    QString pic_url;
    QString head_img_url;
    QString create_time;
    QString ctime_format;
    QString modify_time;
    QString mtime_format;
    // 1 teacher, 2 student.
    int last_talk_type = 0;
    // 0: the student's last message still waits for the teacher.
    int last_msg_status = 0;
    int last_increase_id = 0;
    QString last_stu_msg_content;
    int hard_level = 0;
    int complex_level = 0;
    QString text_remark;
    int weight = 0;
    // The page of recommended answers asked for next; not sent by the server.
    int recommendPage = 0;
    int is_ref = 0;
    int is_mark = 0;
    int mark_num = 0;
    int type = 0;

private:
    auto fields() const
    {
        return std::tie(id, stu_id, nick_name, grade_id, grade_name, subject_id, subject_name, xueba_answer,
                        recommend_answer, is_show_xueba, status, reject_reason, pic_url, head_img_url,
                        create_time, ctime_format, modify_time, mtime_format, last_talk_type, last_msg_status,
                        last_increase_id, last_stu_msg_content, hard_level, complex_level, text_remark, weight,
                        is_ref, is_mark, mark_num, type);
    }
};

inline bool QuestionItem::operator==(const QuestionItem &other) const
{
    return fields() == other.fields();
}
