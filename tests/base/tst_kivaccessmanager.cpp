#include "KivAccessManager.h"

#include <httplib.h>

#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <thread>

// A server on 127.0.0.1 that keeps connections open and echoes POST bodies.
class EchoServer
{
public:
    EchoServer()
    {
        m_server.Post("/echo", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content(req.body, "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~EchoServer()
    {
        m_server.stop();
        m_thread.join();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/echo").arg(m_port)); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

class TstKivAccessManager : public QObject
{
    Q_OBJECT

private slots:
    void keptAliveConnections_data()
    {
        QTest::addColumn<bool>("lowDelay");
        QTest::newRow("program's manager") << true;
        QTest::newRow("Qt's plain manager") << false;
    }

    // Two POSTs over one kept-alive connection arrive whole; the program's
    // manager leaves that connection with Nagle off, Qt's own leaves it on
    // (the probe then switches it off and counts it).
    void keptAliveConnections()
    {
        QFETCH(bool, lowDelay);
        EchoServer server;
        std::unique_ptr<QNetworkAccessManager> manager(lowDelay ? new KivAccessManager : new QNetworkAccessManager);
        QNetworkRequest request(server.url());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
        for (const QByteArray body : {QByteArray("teacher_id=10086&page=1"), QByteArray(20000, 'x')}) {
            QNetworkReply *reply = manager->post(request, body);
            QSignalSpy finished(reply, &QNetworkReply::finished);
            QVERIFY(finished.wait(20000));
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(reply->readAll(), body);
            reply->deleteLater();
        }
        QCOMPARE(KivAccessManager::setLowDelay(server.url()), lowDelay ? 0 : 1);
    }
};

QTEST_GUILESS_MAIN(TstKivAccessManager)
#include "tst_kivaccessmanager.moc"
