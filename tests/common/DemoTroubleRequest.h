#pragma once

// Test helper: the demo school's troubles (see demo/server/DemoTrouble.h)
// asked for from a test.

#include "DemoServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrlQuery>

// Makes the demo school refuse ("error"), answer 503 ("unavailable"), drop
// half-way ("cut"), answer late ("hold", after ms; without ms, until
// cleared), send slowly ("slow", the whole body in ms; without ms, ten
// seconds) or answer spoilt ("truncated", "garbage", "hollow") the next count
// requests to path (count 0: until cleared); an empty mode ends it.
inline bool demoTrouble(const DemoServer *server, const QString &path, const QString &mode, int count = 0,
                        int ms = 0)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(server->url(QStringLiteral("/__demo/trouble")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("path"), path);
    form.addQueryItem(QStringLiteral("mode"), mode);
    if (count > 0)
        form.addQueryItem(QStringLiteral("count"), QString::number(count));
    if (ms > 0)
        form.addQueryItem(QStringLiteral("ms"), QString::number(ms));
    QNetworkReply *reply = manager.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    QSignalSpy done(reply, &QNetworkReply::finished);
    const bool ok = done.wait(20000) && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}
