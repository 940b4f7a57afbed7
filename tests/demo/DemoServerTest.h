/*
 * Test base class that gives each test function a new DemoServer in init and deletes it in
 * cleanup, with blocking request helpers on top of one shared QNetworkAccessManager. Subclasses
 * call post, postForm or get from their slots; these build a request against m_server's URL and
 * hand the reply to send. send waits up to ten seconds and copies status, body, error and headers
 * into an Answer before the reply is deleted. The helpers therefore work only while m_server
 * points at a running server.
 */
#pragma once

// The demo school's tests: each test function starts the school afresh and
// talks to it over HTTP.

#include "DemoServer.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

// A reply read whole.
struct Answer {
    // Stays 0 when the reply carried no HTTP status, for example after a connection error or a
    // wait that timed out.
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Keys are stored lower-cased by send, so lookups must use lower-case names.
    QMap<QByteArray, QByteArray> headers;
    // A body that is not a JSON object gives an empty object, so data() is undefined and ok() is
    // false.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QJsonValue data() const { return json().value(QStringLiteral("data")); }
    // Both conditions are needed: a 200 whose envelope has status false, or has no status at all,
    // counts as a failure.
    bool ok() const { return status == 200 && json().value(QStringLiteral("status")).toBool(); }
};

inline QByteArray md5Hex(const QByteArray &bytes)
{
    // Lower-case hex of 32 characters; the sign-in tests also send the upper-case form.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// A form body of the fields, each value percent-encoded.
inline QByteArray form(const QList<QPair<QString, QString>> &fields)
{
    // Each value is percent-encoded before it is added, so an '&' or '=' inside a value stays part
    // of that value instead of splitting the field.
    QUrlQuery query;
    for (const auto &f : fields)
        query.addQueryItem(f.first, QString::fromUtf8(QUrl::toPercentEncoding(f.second)));
    return query.toString(QUrl::FullyEncoded).toUtf8();
}

// The school started for each test function, and the requests sent to it.
class DemoServerTest : public QObject
{
    Q_OBJECT

protected:
    // The spy is attached before isFinished is checked, so a finish that comes while waiting is
    // caught, and a reply that has already finished is read at once. After a timeout, the Answer
    // holds whatever had arrived.
    Answer send(QNetworkReply *reply)
    {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(10000);
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.error = reply->error();
        for (const auto &pair : reply->rawHeaderPairs())
            answer.headers.insert(pair.first.toLower(), pair.second);
        reply->deleteLater();
        return answer;
    }

    // The form content type is set even for bodies built by hand, such as the params=JSON bodies.
    // Extra raw headers are added after it.
    Answer post(const QString &path, const QByteArray &body,
                const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest request(m_server->url(path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        for (const auto &h : headers)
            request.setRawHeader(h.first, h.second);
        return send(m_net.post(request, body));
    }

    Answer postForm(const QString &path, const QList<QPair<QString, QString>> &fields)
    {
        return post(path, form(fields));
    }

    // range is sent as a raw Range header value; an empty one sends no header.
    Answer get(const QString &path, const QByteArray &range = QByteArray())
    {
        QNetworkRequest request(m_server->url(path));
        if (!range.isEmpty())
            request.setRawHeader("Range", range);
        return send(m_net.get(request));
    }

    QNetworkAccessManager m_net;
    // Null outside a test function. A test may point it at another server for a while, as long as
    // it restores it before cleanup.
    DemoServer *m_server = nullptr;

private slots:
    void init()
    {
        m_server = new DemoServer;
        QVERIFY(m_server->isRunning());
    }
    void cleanup()
    {
        // Tests rely on this reset: counts, marks and messages that one test changes are not seen
        // by the next, whose init builds a new server.
        delete m_server;
        m_server = nullptr;
    }
};
