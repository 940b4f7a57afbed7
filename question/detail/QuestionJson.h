#ifndef QUESTIONJSON_H
#define QUESTIONJSON_H

#include "QuestionChatMsgItem.h"
#include "QuestionItem.h"

#include <QJsonObject>

// Records read from server objects in one expression.
inline QuestionItem questionFromJson(const QJsonObject &object)
{
    QuestionItem item;
    item.fromJson(object);
    return item;
}

inline QuestionChatMsgItem chatMessageFromJson(const QJsonObject &object)
{
    QuestionChatMsgItem message;
    message.fromJson(object);
    return message;
}

#endif // QUESTIONJSON_H
