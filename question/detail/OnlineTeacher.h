#ifndef ONLINETEACHER_H
#define ONLINETEACHER_H

#include <QJsonObject>
#include <QString>

// One answering teacher of the group who is online now.
struct OnlineTeacher
{
    QString uid;
    QString name_chinese;
    int answerNum = 0;

    static OnlineTeacher fromJson(const QJsonObject &object);
};

#endif // ONLINETEACHER_H
