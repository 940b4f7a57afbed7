/*
 * Builds one teacher from a server object; missing keys, or a non-text uid, read as empty or 0.
 */
#include "OnlineTeacher.h"

OnlineTeacher OnlineTeacher::fromJson(const QJsonObject &object)
{
    OnlineTeacher t;
    t.uid = object.value(QStringLiteral("uid")).toString();
    t.name_chinese = object.value(QStringLiteral("name_chinese")).toString();
    t.answerNum = object.value(QStringLiteral("answerNum")).toInt();
    return t;
}
