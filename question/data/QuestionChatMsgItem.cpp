#include "QuestionChatMsgItem.h"

#include <QSqlQuery>
#include <QSqlRecord>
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

QString QuestionChatMsgItem::storableText(const QString &text)
{
    const int n = text.size();
    const QChar *units = text.constData();
    QString out;
    for (int i = 0; i < n; ++i) {
        const ushort u = units[i].unicode();
        bool bad = false;
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < n && QChar::isLowSurrogate(units[i + 1].unicode())) {
                ++i; // a whole pair
                continue;
            }
            bad = true;
        } else if (QChar::isLowSurrogate(u) || u == 0xFFFE || u == 0xFFFF) {
            bad = true;
        }
        if (!bad)
            continue;
        if (out.isNull())
            out = text; // the first fault: copy once
        out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out.isNull() ? text : out;
}

QuestionChatMsgItem::Columns::Columns(const QSqlQuery &query)
{
    const QSqlRecord r = query.record();
    id = r.indexOf(QStringLiteral("id"));
    question_id = r.indexOf(QStringLiteral("question_id"));
    ref_question_id = r.indexOf(QStringLiteral("ref_question_id"));
    msg_increase_id = r.indexOf(QStringLiteral("msg_increase_id"));
    talk_id = r.indexOf(QStringLiteral("talk_id"));
    talker_type = r.indexOf(QStringLiteral("talker_type"));
    content = r.indexOf(QStringLiteral("content"));
    content_type = r.indexOf(QStringLiteral("content_type"));
    content_length = r.indexOf(QStringLiteral("content_length"));
    thumbmail = r.indexOf(QStringLiteral("thumbmail"));
    create_time = r.indexOf(QStringLiteral("create_time"));
    ctime_format = r.indexOf(QStringLiteral("ctime_format"));
    modify_time = r.indexOf(QStringLiteral("modify_time"));
    mtime_format = r.indexOf(QStringLiteral("mtime_format"));
    status = r.indexOf(QStringLiteral("status"));
    talker_name = r.indexOf(QStringLiteral("talker_name"));
    img_head_url = r.indexOf(QStringLiteral("img_head_url"));
}

QuestionChatMsgItem::QuestionChatMsgItem(const QSqlQuery &row)
    : QuestionChatMsgItem(row, Columns(row))
{
}

QuestionChatMsgItem::QuestionChatMsgItem(const QSqlQuery &row, const Columns &c)
{
    // A column the query does not select reads as an invalid value: 0 or "".
    id = row.value(c.id).toInt();
    question_id = row.value(c.question_id).toInt();
    ref_question_id = row.value(c.ref_question_id).toInt();
    msg_increase_id = row.value(c.msg_increase_id).toInt();
    talk_id = row.value(c.talk_id).toInt();
    talker_type = row.value(c.talker_type).toInt();
    content = row.value(c.content).toString();
    content_type = row.value(c.content_type).toInt();
    content_length = row.value(c.content_length).toInt();
    thumbmail = row.value(c.thumbmail).toString();
    create_time = row.value(c.create_time).toString();
    ctime_format = row.value(c.ctime_format).toString();
    modify_time = row.value(c.modify_time).toString();
    mtime_format = row.value(c.mtime_format).toString();
    status = row.value(c.status).toInt();
    talker_name = row.value(c.talker_name).toString();
    img_head_url = row.value(c.img_head_url).toString();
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
    const auto text = [&o](const char *key) { return storableText(o.value(QLatin1String(key)).toString()); };
    thumbmail = text("thumbmail");
    create_time = text("create_time");
    ctime_format = text("ctime_format");
    modify_time = text("modify_time");
    mtime_format = text("mtime_format");
    status = jsonIntValue(o.value(QLatin1String("status")));
    talker_name = text("talker_name");
    img_head_url = text("img_head_url");

    refs = QJsonArray();
    content.clear();
    if (content_type == Reference) {
        QStringList ids;
        for (const QJsonValue &element : o.value(QLatin1String("content")).toArray()) {
            const QJsonObject quoted = element.toObject();
            refs.append(quoted);
            ids << quoted.value(QLatin1String("id")).toVariant().toString();
        }
        content = storableText(ids.join(QLatin1Char(',')));
    } else {
        content = text("content");
    }
}
