#include "QuestionItem.h"

#include <QVariant>

namespace {

int intOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toVariant().toInt();
}

QString textOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

QString variantTextOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toVariant().toString();
}

} // namespace

void QuestionItem::clear()
{
    id = -1;
    status = -1;
}

void QuestionItem::fromJson(const QJsonObject &o)
{
    id = intOf(o, "id");
    stu_id = intOf(o, "stu_id");
    nick_name = textOf(o, "nick_name");
    grade_id = intOf(o, "grade_id");
    grade_name = textOf(o, "grade_name");
    subject_id = intOf(o, "subject_id");
    subject_name = textOf(o, "subject_name");
    xueba_answer = textOf(o, "xueba_answer");
    recommend_answer = textOf(o, "recommend_answer");
    status = intOf(o, "status");
    reject_reason = textOf(o, "reject_reason");
    pic_url = textOf(o, "pic_url");
    head_img_url = textOf(o, "head_img_url");
    create_time = textOf(o, "create_time");
    ctime_format = textOf(o, "ctime_format");
    modify_time = textOf(o, "modify_time");
    mtime_format = textOf(o, "mtime_format");
    is_show_xueba = intOf(o, "is_show_xueba");
    last_msg_status = intOf(o, "last_msg_status");
    last_talk_type = intOf(o, "last_talk_type");
    last_increase_id = intOf(o, "last_increase_id");
    last_stu_msg_content = variantTextOf(o, "last_stu_msg_content");
    hard_level = intOf(o, "hard_level");
    complex_level = intOf(o, "complex_level");
    text_remark = variantTextOf(o, "text_remark");
    // Some lists spell the last message number differently.
    if (last_increase_id < 1)
        last_increase_id = intOf(o, "last_imcrease_id");
    weight = intOf(o, "weight");
    is_ref = intOf(o, "is_ref");
    is_mark = intOf(o, "is_mark");
    mark_num = intOf(o, "mark_num");
    type = intOf(o, "type");
}

void QuestionItem::mergeDetails(const QuestionItem &detail)
{
    head_img_url = detail.head_img_url;
    grade_id = detail.grade_id;
    grade_name = detail.grade_name;
    subject_id = detail.subject_id;
    subject_name = detail.subject_name;
    text_remark = detail.text_remark;
    hard_level = detail.hard_level;
    complex_level = detail.complex_level;
    xueba_answer = detail.xueba_answer;
    is_show_xueba = detail.is_show_xueba;
    recommend_answer = detail.recommend_answer;
    is_ref = detail.is_ref;
}
