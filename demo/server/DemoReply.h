#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QPair>
#include <QString>
#include <QVector>

// What a handler answers: status, body, content type and extra headers.
class DemoReply
{
public:
    int status = 200;
    QByteArray body;
    QString contentType = QStringLiteral("application/json; charset=utf-8");
    QVector<QPair<QString, QString>> headers;

    // The API host's envelope: {"status": true, "msg": "", "data": data}.
    static DemoReply ok(const QJsonValue &data = QJsonValue(), const QString &msg = QString());
    // A refusal in the envelope: {"status": false, "msg": msg} with the given status.
    static DemoReply fail(const QString &msg, int status = 200);
    // A malformed request: HTTP 400 with the envelope naming what is wrong.
    static DemoReply badRequest(const QString &msg);
    static DemoReply notFound(const QString &path);
    static DemoReply json(const QJsonValue &value, int status = 200);
    static DemoReply bytes(const QByteArray &data, const QString &contentType, int status = 200);
    static DemoReply redirect(const QString &location);
};
