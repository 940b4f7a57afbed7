#include "QuestionItem.h"

#include <QHash>
#include <QVariant>

namespace {

int intOf(const QJsonValue &value)
{
    return value.toVariant().toInt();
}

QString variantTextOf(const QJsonValue &value)
{
    return value.toVariant().toString();
}

// The keys read, each once: a long list holds thousands of objects, and a
// lookup by key walks the object's keys one by one.
enum Key {
    Id,
    StuId,
    NickName,
    GradeId,
    GradeName,
    SubjectId,
    SubjectName,
    XuebaAnswer,
    RecommendAnswer,
    Status,
    RejectReason,
    PicUrl,
    HeadImgUrl,
    CreateTime,
    CtimeFormat,
    ModifyTime,
    MtimeFormat,
    IsShowXueba,
    LastMsgStatus,
    LastTalkType,
    LastIncreaseId,
    LastImcreaseId,
    LastStuMsgContent,
    HardLevel,
    ComplexLevel,
    TextRemark,
    Weight,
    IsRef,
    IsMark,
    MarkNum,
    Type,
};

const QHash<QString, Key> &keys()
{
    static const QHash<QString, Key> map{
        {QStringLiteral("id"), Id},
        {QStringLiteral("stu_id"), StuId},
        {QStringLiteral("nick_name"), NickName},
        {QStringLiteral("grade_id"), GradeId},
        {QStringLiteral("grade_name"), GradeName},
        {QStringLiteral("subject_id"), SubjectId},
        {QStringLiteral("subject_name"), SubjectName},
        {QStringLiteral("xueba_answer"), XuebaAnswer},
        {QStringLiteral("recommend_answer"), RecommendAnswer},
        {QStringLiteral("status"), Status},
        {QStringLiteral("reject_reason"), RejectReason},
        {QStringLiteral("pic_url"), PicUrl},
        {QStringLiteral("head_img_url"), HeadImgUrl},
        {QStringLiteral("create_time"), CreateTime},
        {QStringLiteral("ctime_format"), CtimeFormat},
        {QStringLiteral("modify_time"), ModifyTime},
        {QStringLiteral("mtime_format"), MtimeFormat},
        {QStringLiteral("is_show_xueba"), IsShowXueba},
        {QStringLiteral("last_msg_status"), LastMsgStatus},
        {QStringLiteral("last_talk_type"), LastTalkType},
        {QStringLiteral("last_increase_id"), LastIncreaseId},
        {QStringLiteral("last_imcrease_id"), LastImcreaseId},
        {QStringLiteral("last_stu_msg_content"), LastStuMsgContent},
        {QStringLiteral("hard_level"), HardLevel},
        {QStringLiteral("complex_level"), ComplexLevel},
        {QStringLiteral("text_remark"), TextRemark},
        {QStringLiteral("weight"), Weight},
        {QStringLiteral("is_ref"), IsRef},
        {QStringLiteral("is_mark"), IsMark},
        {QStringLiteral("mark_num"), MarkNum},
        {QStringLiteral("type"), Type},
    };
    return map;
}

} // namespace

void QuestionItem::clear()
{
    id = -1;
    status = -1;
}

void QuestionItem::fromJson(const QJsonObject &o)
{
    // A key the object lacks reads as 0 or "".
    id = stu_id = grade_id = subject_id = status = is_show_xueba = 0;
    last_msg_status = last_talk_type = last_increase_id = hard_level = complex_level = 0;
    weight = is_ref = is_mark = mark_num = type = 0;
    nick_name = grade_name = subject_name = xueba_answer = recommend_answer = QString();
    reject_reason = pic_url = head_img_url = create_time = ctime_format = QString();
    modify_time = mtime_format = last_stu_msg_content = text_remark = QString();
    int imcreaseId = 0;
    const QHash<QString, Key> &known = keys();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        const auto key = known.constFind(it.key());
        if (key == known.constEnd())
            continue;
        const QJsonValue value = it.value();
        switch (key.value()) {
        case Id: id = intOf(value); break;
        case StuId: stu_id = intOf(value); break;
        case NickName: nick_name = value.toString(); break;
        case GradeId: grade_id = intOf(value); break;
        case GradeName: grade_name = value.toString(); break;
        case SubjectId: subject_id = intOf(value); break;
        case SubjectName: subject_name = value.toString(); break;
        case XuebaAnswer: xueba_answer = value.toString(); break;
        case RecommendAnswer: recommend_answer = value.toString(); break;
        case Status: status = intOf(value); break;
        case RejectReason: reject_reason = value.toString(); break;
        case PicUrl: pic_url = value.toString(); break;
        case HeadImgUrl: head_img_url = value.toString(); break;
        case CreateTime: create_time = value.toString(); break;
        case CtimeFormat: ctime_format = value.toString(); break;
        case ModifyTime: modify_time = value.toString(); break;
        case MtimeFormat: mtime_format = value.toString(); break;
        case IsShowXueba: is_show_xueba = intOf(value); break;
        case LastMsgStatus: last_msg_status = intOf(value); break;
        case LastTalkType: last_talk_type = intOf(value); break;
        case LastIncreaseId: last_increase_id = intOf(value); break;
        case LastImcreaseId: imcreaseId = intOf(value); break;
        case LastStuMsgContent: last_stu_msg_content = variantTextOf(value); break;
        case HardLevel: hard_level = intOf(value); break;
        case ComplexLevel: complex_level = intOf(value); break;
        case TextRemark: text_remark = variantTextOf(value); break;
        case Weight: weight = intOf(value); break;
        case IsRef: is_ref = intOf(value); break;
        case IsMark: is_mark = intOf(value); break;
        case MarkNum: mark_num = intOf(value); break;
        case Type: type = intOf(value); break;
        }
    }
    // Some lists spell the last message number differently.
    if (last_increase_id < 1)
        last_increase_id = imcreaseId;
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
