#include "QuestionChatMsgItem.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cmath>

int jsonIntValue(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().toInt(nullptr, 10);
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d) && d >= double(INT_MIN) && d <= double(INT_MAX))
            return int(d);
    }
    return 0;
}

QuestionChatMsgItem::QuestionChatMsgItem(const QSqlQuery &row)
{
    id = row.value(QStringLiteral("id")).toInt();
    question_id = row.value(QStringLiteral("question_id")).toInt();
    ref_question_id = row.value(QStringLiteral("ref_question_id")).toInt();
    msg_increase_id = row.value(QStringLiteral("msg_increase_id")).toInt();
    talk_id = row.value(QStringLiteral("talk_id")).toInt();
    talker_type = row.value(QStringLiteral("talker_type")).toInt();
    content = row.value(QStringLiteral("content")).toString();
    content_type = row.value(QStringLiteral("content_type")).toInt();
    content_length = row.value(QStringLiteral("content_length")).toInt();
    thumbmail = row.value(QStringLiteral("thumbmail")).toString();
    create_time = row.value(QStringLiteral("create_time")).toString();
    ctime_format = row.value(QStringLiteral("ctime_format")).toString();
    modify_time = row.value(QStringLiteral("modify_time")).toString();
    mtime_format = row.value(QStringLiteral("mtime_format")).toString();
    status = row.value(QStringLiteral("status")).toInt();
    talker_name = row.value(QStringLiteral("talker_name")).toString();
    img_head_url = row.value(QStringLiteral("img_head_url")).toString();
}

void QuestionChatMsgItem::fromJson(const QJsonObject &o)
{
    id = jsonIntValue(o.value(QLatin1String("id")));
    question_id = jsonIntValue(o.value(QLatin1String("question_id")));
    ref_question_id = jsonIntValue(o.value(QLatin1String("ref_question_id")));
    msg_increase_id = jsonIntValue(o.value(QLatin1String("msg_increase_id")));
    talk_id = jsonIntValue(o.value(QLatin1String("talk_id")));
    talker_type = jsonIntValue(o.value(QLatin1String("talker_type")));
    content_type = jsonIntValue(o.value(QLatin1String("content_type")));
    content_length = jsonIntValue(o.value(QLatin1String("content_length")));
    thumbmail = o.value(QLatin1String("thumbmail")).toString();
    create_time = o.value(QLatin1String("create_time")).toString();
    ctime_format = o.value(QLatin1String("ctime_format")).toString();
    modify_time = o.value(QLatin1String("modify_time")).toString();
    mtime_format = o.value(QLatin1String("mtime_format")).toString();
    status = jsonIntValue(o.value(QLatin1String("status")));
    talker_name = o.value(QLatin1String("talker_name")).toString();
    img_head_url = o.value(QLatin1String("img_head_url")).toString();

    refs = QJsonArray();
    content.clear();
    if (content_type == Reference) {
        QStringList ids;
        for (const QJsonValue &element : o.value(QLatin1String("content")).toArray()) {
            const QJsonObject quoted = element.toObject();
            refs.append(quoted);
            ids << quoted.value(QLatin1String("id")).toVariant().toString();
        }
        content = ids.join(QLatin1Char(','));
    } else {
        content = o.value(QLatin1String("content")).toString();
    }
}
