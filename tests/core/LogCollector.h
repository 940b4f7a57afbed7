#pragma once

// A log collector on 127.0.0.1 for the log tests: records every batch posted
// to "/appid/a.gif", "/appid/b.gif" or "/appid/c.gif" and answers with the
// status the test sets. The program under test is pointed at it through its
// settings file before the first log record.

#include "HttpFixture.h"
#include "KivTestApp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <atomic>

class LogCollector
{
public:
    struct Batch
    {
        QString path;
        QByteArray content; // the text after "content="
        QJsonArray records;
        QMap<QString, QString> headers;
    };

    LogCollector()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        m_port = probe.serverPort();
        probe.close();
        auto answer = [this](const httplib::Request &, httplib::Response &res) {
            res.status = m_status;
            if (m_refuseInBody)
                res.set_content(R"({"status":false,"msg":"服务器繁忙"})", "application/json");
            else
                res.set_content("", "image/gif");
        };
        m_server.postLarge(R"(/appid/[abc]\.gif)", answer);
    }

    // Points the running application's log uploads here.
    void configure() const
    {
        kivTestSetting(QStringLiteral("log.collector"), QStringLiteral("http://127.0.0.1:%1").arg(m_port));
    }

    // Starts answering; until then the collector cannot be reached.
    bool start() { return m_server.start(m_port); }
    void setStatus(int status) { m_status = status; }
    // Answers with an envelope that reports a failure (with the status set).
    void setRefuseInBody(bool refuse) { m_refuseInBody = refuse; }

    QList<Batch> batches() const
    {
        QList<Batch> out;
        const auto requests = m_server.requests();
        for (const HttpFixture::Request &r : requests) {
            Batch b;
            b.path = r.path;
            b.headers = r.headers;
            b.content = r.body.startsWith("content=") ? r.body.mid(8) : QByteArray();
            b.records = QJsonDocument::fromJson(b.content).array();
            out.append(b);
        }
        return out;
    }

    // Every record received on a path ("" for all paths).
    QList<QJsonObject> records(const QString &path = QString()) const
    {
        QList<QJsonObject> out;
        for (const Batch &b : batches()) {
            if (!path.isEmpty() && b.path != path)
                continue;
            for (const QJsonValue &v : b.records)
                out.append(v.toObject());
        }
        return out;
    }

private:
    HttpFixture m_server;
    std::atomic<int> m_status{200};
    std::atomic<bool> m_refuseInBody{false};
    int m_port = 0;
};
