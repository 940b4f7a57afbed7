#include "KivAccessManager.h"
#include "KivConnectionPool.h"

#include <httplib.h>

#include <QAbstractSocket>
#include <QNetworkReply>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <thread>

// 3 MB of numbered lines: a piece out of place or missing shows
const std::string &bigAnswer()
{
    // Built once, on the first call; function-local static initialisation is thread-safe, which
    // matters because server worker threads call this at the same time. Lines are appended until
    // the text reaches 3,000,000 bytes.
    static const std::string answer = [] {
        std::string text;
        for (int line = 0; text.size() < 3000000; ++line)
            text += "line " + std::to_string(line) + " of a long chat answer\n";
        return text;
    }();
    return answer;
}

// A server on 127.0.0.1 that keeps connections open and echoes POST bodies.
class EchoServer
{
public:
    explicit EchoServer(int keepAliveSeconds = 60)
    {
        // X-Peer carries the client's source port. Equal ports across requests mean that one TCP
        // connection carried them all.
        m_server.Post("/echo", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content(req.body, "text/plain");
            res.set_header("X-Peer", std::to_string(req.remote_port));
        });
        m_server.Post("/missing", [](const httplib::Request &, httplib::Response &res) {
            res.status = 404;
            res.set_content("no such thing", "text/plain");
        });
        m_server.Post("/moved", [](const httplib::Request &, httplib::Response &res) {
            res.status = 302;
            res.set_header("Location", "/echo");
        });
        m_server.Post("/chunks", [](const httplib::Request &, httplib::Response &res) {
            // The provider is called with the number of bytes sent so far. It writes 1000 bytes
            // per call until the offset reaches 30000, so the body is 30 chunks and 30000 'c'
            // bytes in all.
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink &sink) {
                if (offset >= 30000) {
                    sink.done();
                    return true;
                }
                const std::string piece(1000, 'c');
                return sink.write(piece.data(), piece.size());
            });
        });
        // a big answer of numbered lines, whole or in chunks
        m_server.Post("/big", [](const httplib::Request &req, httplib::Response &res) {
            if (req.has_param("chunked")) {
                res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink &sink) {
                    if (offset >= bigAnswer().size()) {
                        sink.done();
                        return true;
                    }
                    // Pieces are at most 100000 bytes; the last piece is whatever is left below
                    // that.
                    const size_t n = std::min<size_t>(100000, bigAnswer().size() - offset);
                    return sink.write(bigAnswer().data() + offset, n);
                });
            } else {
                res.set_content(bigAnswer(), "text/plain");
            }
        });
        m_server.Post("/cookie", [](const httplib::Request &, httplib::Response &res) {
            res.set_header("Set-Cookie", "session=s1; Path=/");
            res.set_content("ok", "text/plain");
        });
        m_server.Post("/cookies", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        // Connections that stay idle longer than this many seconds are closed by the server;
        // connectionClosedByTheServer passes 1.
        m_server.set_keep_alive_timeout(keepAliveSeconds);
        // Binds to a free port chosen by the system and keeps it for url().
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // The listener runs on its own thread because the test thread is busy running the Qt event
        // loop. The wait loop that follows keeps the first request from racing the listener's
        // start.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~EchoServer()
    {
        // stop makes listen_after_bind return, so the join cannot hang, and the thread ends before
        // m_server is destroyed.
        m_server.stop();
        m_thread.join();
    }
    QUrl url(const QString &path = QStringLiteral("/echo")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }


private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

class TstKivAccessManager : public QObject
{
    Q_OBJECT

private slots:
    // POSTs go over one kept-alive connection of the manager's own, with
    // Nagle's algorithm off on it, and arrive whole.
    void keptAliveUploads()
    {
        EchoServer server;
        KivAccessManager manager;
        QNetworkRequest request(server.url());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
        QSet<QString> peers;
        // The three bodies are a short form, 20000 bytes, and an empty body; the empty one must
        // also echo back as empty.
        for (const QByteArray body : {QByteArray("teacher_id=10086&page=1"), QByteArray(20000, 'x'), QByteArray()}) {
            QNetworkReply *reply = manager.post(request, body);
            // The spy is attached right after post. wait() then runs the event loop until finished
            // arrives or 20 s pass.
            QSignalSpy finished(reply, &QNetworkReply::finished);
            QVERIFY(finished.wait(20000));
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("text/plain"));
            QCOMPARE(reply->readAll(), body);
            peers.insert(reply->rawHeader("X-Peer"));
            reply->deleteLater();
        }
        QCOMPARE(peers.size(), 1); // one connection for all three
        // take hands back the idle socket the pool holds for this URL. It can only be there if the
        // connection was kept after the three replies, and a LowDelayOption of 1 means Nagle's
        // algorithm is off.
        QAbstractSocket *socket = manager.connectionPool()->take(server.url());
        QVERIFY(socket);
        QCOMPARE(socket->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    }

    // The answers a caller reads as it would read Qt's: errors with their
    // body, redirects not followed, chunks joined, cookies kept.
    void answersAsQtGivesThem()
    {
        EchoServer server;
        KivAccessManager manager;
        // The helper does not check whether the wait timed out; the caller's checks on the reply
        // fail instead.
        auto post = [&](const QString &path) {
            QNetworkRequest request(server.url(path));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
            QNetworkReply *reply = manager.post(request, QByteArray("a=1"));
            QSignalSpy finished(reply, &QNetworkReply::finished);
            finished.wait(20000);
            reply->deleteLater();
            return reply;
        };
        QNetworkReply *missing = post(QStringLiteral("/missing"));
        // A 404 becomes ContentNotFoundError, and the error body is still readable.
        QCOMPARE(missing->error(), QNetworkReply::ContentNotFoundError);
        QCOMPARE(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        QCOMPARE(missing->readAll(), QByteArray("no such thing"));

        QNetworkReply *moved = post(QStringLiteral("/moved"));
        QCOMPARE(moved->error(), QNetworkReply::NoError);
        QCOMPARE(moved->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
        // The 302 counts as success, is not followed, and its relative Location comes back
        // unresolved as "/echo".
        QCOMPARE(moved->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl(), QUrl("/echo"));

        QNetworkReply *chunks = post(QStringLiteral("/chunks"));
        QCOMPARE(chunks->error(), QNetworkReply::NoError);
        // The body arrives as 30 chunks of 1000 bytes, joined into one body of 30000 bytes.
        QCOMPARE(chunks->readAll(), QByteArray(30000, 'c'));

        QNetworkReply *cookie = post(QStringLiteral("/cookie"));
        QCOMPARE(cookie->error(), QNetworkReply::NoError);
        QNetworkReply *echoed = post(QStringLiteral("/cookies"));
        // The server echoes the Cookie header it received, so this shows that the manager sent
        // back the cookie set by /cookie.
        QCOMPARE(echoed->readAll(), QByteArray("session=s1"));

        // a refused connection
        const QUrl closed(QStringLiteral("http://127.0.0.1:1/x"));
        // Port 1 on loopback is expected to have no listener, so the connection is refused.
        QNetworkReply *refused = manager.post(QNetworkRequest(closed), QByteArray("a=1"));
        QSignalSpy done(refused, &QNetworkReply::finished);
        QVERIFY(done.wait(20000));
        QCOMPARE(refused->error(), QNetworkReply::ConnectionRefusedError);
        // No HTTP response was received, so the status attribute reads 0.
        QCOMPARE(refused->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 0);
        delete refused;
    }

    // A big answer arrives a part at a time and reads back whole and in
    // order, whether the reader takes it in small pieces as it comes or at
    // once when it is finished.
    void bigAnswerReadInPieces_data()
    {
        QTest::addColumn<QString>("path");
        // With piece 0 no readyRead handler is connected, and everything is read with readAll
        // after finished.
        QTest::addColumn<int>("piece"); // 0: all at the end
        QTest::newRow("length, 16 KB pieces") << QStringLiteral("/big") << 16384;
        QTest::newRow("length, at the end") << QStringLiteral("/big") << 0;
        // Seven-byte reads never line up with the 100000-byte chunks or with line ends.
        QTest::newRow("chunked, 7 byte pieces") << QStringLiteral("/big?chunked=1") << 7;
        QTest::newRow("chunked, at the end") << QStringLiteral("/big?chunked=1") << 0;
    }
    void bigAnswerReadInPieces()
    {
        QFETCH(QString, path);
        QFETCH(int, piece);
        EchoServer server;
        KivAccessManager manager;
        QNetworkReply *reply = manager.post(QNetworkRequest(server.url(path)), QByteArray("a=1"));
        QByteArray read;
        int reads = 0;
        if (piece > 0) {
            connect(reply, &QIODevice::readyRead, this, [&] {
                // Each readyRead drains everything available, so data never waits for a later
                // signal.
                while (reply->bytesAvailable() > 0) {
                    const QByteArray part = reply->read(piece);
                    // A read returning empty data while bytesAvailable was positive would be an
                    // error.
                    QVERIFY(!part.isEmpty());
                    read += part;
                    ++reads;
                }
            });
        }
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        read += reply->readAll();
        // After the final readAll nothing may be left over.
        QCOMPARE(reply->bytesAvailable(), 0);
        // The sizes are compared first so that a wrong length gives a clear message; the byte
        // comparison after it also catches reordered pieces.
        QCOMPARE(read.size(), int(bigAnswer().size()));
        QVERIFY(read == QByteArray::fromStdString(bigAnswer()));
        if (piece > 0)
            QVERIFY(reads > 1);
        delete reply;
    }

    // A kept-alive connection that the server closed meanwhile is replaced
    // for the next request.
    void connectionClosedByTheServer()
    {
        // The one-second keep-alive timeout lets the server drop the idle connection quickly.
        EchoServer server(1); // closes a connection idle for a second
        KivAccessManager manager;
        QNetworkRequest request(server.url());
        for (int i = 0; i < 2; ++i) {
            QNetworkReply *reply = manager.post(request, QByteArray("n=") + QByteArray::number(i));
            QSignalSpy finished(reply, &QNetworkReply::finished);
            QVERIFY(finished.wait(20000));
            QCOMPARE(reply->readAll(), QByteArray("n=") + QByteArray::number(i));
            delete reply;
            if (i == 0) {
                // After the first reply its connection sits idle in the pool. Once the server
                // closes it, the pool must drop it within 20 s, so the second request has to open
                // a fresh connection.
                QCOMPARE(manager.connectionPool()->idleCount(), 1);
                QTRY_COMPARE_WITH_TIMEOUT(manager.connectionPool()->idleCount(), 0, 20000);
            }
        }
    }
};
QTEST_GUILESS_MAIN(TstKivAccessManager)
#include "tst_kivaccessmanager.moc"
