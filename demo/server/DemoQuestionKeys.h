#pragma once

#include "DemoReply.h"
#include "DemoRequest.h"

#include <QString>

// What both halves of the question desk (DemoQuestionDesk.cpp and
// DemoQuestionTeacherActions.cpp) read of a request and write in a question
// record: the record's own keys (those with '_' never leave the server) and
// the replies to a missing or unreadable field.
namespace DemoQuestionKeys {

inline const QString kStatus = QStringLiteral("status");
inline const QString kTeacher = QStringLiteral("_teacher");
inline const QString kFinisher = QStringLiteral("_finisher");
inline const QString kMarks = QStringLiteral("_marks");

inline DemoReply missing(const QString &name)
{
    return DemoReply::badRequest(QStringLiteral("参数错误: ") + name);
}

// The field as an integer; 0 when it is missing or no number.
inline int intOf(const DemoRequest &req, const QString &name)
{
    bool ok = false;
    return req.intValue(name, &ok);
}

} // namespace DemoQuestionKeys
