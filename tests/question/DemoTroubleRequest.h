#pragma once

// Test helper: the demo school's troubles (see demo/server/DemoTrouble.h)
// asked for from a test.

#include "DemoServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrlQuery>

// Makes the demo school refuse ("error"), drop half-way ("cut") or answer late
// ("hold", after ms) the next count requests to path; "none" ends it.
inline bool demoTrouble(const DemoServer *server, const QString &path, const QString &mode, int count = 1,
                        int ms = 2000)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(server->url(QStringLiteral("/__demo/trouble")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("path"), path);
    form.addQueryItem(QStringLiteral("mode"), mode);
    form.addQueryItem(QStringLiteral("count"), QString::number(count));
    form.addQueryItem(QStringLiteral("ms"), QString::number(ms));
    QNetworkReply *reply = manager.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    QSignalSpy done(reply, &QNetworkReply::finished);
    const bool ok = done.wait(20000) && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}
