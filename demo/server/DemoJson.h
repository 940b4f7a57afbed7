#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Small JSON helpers shared by the parts of the demo school.
class DemoJson
{
public:
    // Reads a JSON object file; false with a message when it is missing or bad.
    static bool readObject(const QString &path, QJsonObject *out, QString *error);
    // Replaces "{base}" in every string with the server's own root URL.
    static QJsonValue expand(const QJsonValue &value, const QString &base);
    // Drops the keys that begin with "_" (the server's own bookkeeping).
    static QJsonObject visible(const QJsonObject &object);
    // "minutes_ago" of sample data as the server's clock sees it.
    static QDateTime ago(int minutes);
    static QString timeText(const QDateTime &time);
};
