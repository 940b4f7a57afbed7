/*
 * Builds the replies that handlers return. json serializes a value compactly, ok and fail wrap
 * data in the status/msg envelope, and bytes and redirect carry raw content with their own content
 * type.
 */
#include "DemoReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

DemoReply DemoReply::json(const QJsonValue &value, int status)
{
    DemoReply reply;
    reply.status = status;
    // Anything that is neither an array nor an object, such as a string or a number, goes through
    // toObject and is sent as an empty object {}.
    if (value.isArray())
        reply.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else
        reply.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return reply;
}

DemoReply DemoReply::ok(const QJsonValue &data, const QString &msg)
{
    QJsonObject envelope{{QStringLiteral("status"), true}, {QStringLiteral("msg"), msg}};
    // The default QJsonValue() is null, so ok() without data leaves the data key out.
    if (!data.isUndefined() && !data.isNull())
        envelope.insert(QStringLiteral("data"), data);
    return json(envelope);
}

DemoReply DemoReply::fail(const QString &msg, int status)
{
    return json(QJsonObject{{QStringLiteral("status"), false}, {QStringLiteral("msg"), msg}}, status);
}

DemoReply DemoReply::badRequest(const QString &msg)
{
    return fail(msg, 400);
}

DemoReply DemoReply::notFound(const QString &path)
{
    return fail(QStringLiteral("没有这个地址: ") + path, 404);
}

DemoReply DemoReply::bytes(const QByteArray &data, const QString &contentType, int status)
{
    DemoReply reply;
    reply.status = status;
    reply.body = data;
    reply.contentType = contentType;
    return reply;
}

DemoReply DemoReply::redirect(const QString &location)
{
    DemoReply reply = bytes(QByteArray(), QStringLiteral("text/plain"), 302);
    reply.headers.append({QStringLiteral("Location"), location});
    return reply;
}
