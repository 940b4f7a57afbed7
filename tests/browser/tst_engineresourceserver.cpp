// The resource server as other programs on this machine meet it: a plain TLS
// client on 127.0.0.1 that may or may not know the secret of this start, and
// a fixture standing in for the school's API host.

#include "EngineResourceServer.h"
#include "HttpFixture.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <thread>

namespace {

const QString kHost = QStringLiteral("api.school.test");

// One TLS connection to the server, certificate not checked (it is made at
// each start).
class TlsClient
{
public:
    explicit TlsClient(quint16 port)
    {
        m_socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port, kHost);
    }
    bool encrypted() { return m_socket.waitForEncrypted(20000); }
    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // the status of the answer; 0 when none came within waitMs
    int status(int waitMs = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_received.contains("\r\n\r\n") && clock.elapsed() < waitMs) {
            if (m_socket.bytesAvailable() || m_socket.waitForReadyRead(200))
                m_received += m_socket.readAll();
            if (m_socket.state() == QAbstractSocket::UnconnectedState)
                break;
        }
        m_received += m_socket.readAll();
        if (!m_received.startsWith("HTTP/1.1 "))
            return 0;
        return m_received.mid(9, 3).toInt();
    }
    // everything the server sends until it closes the connection
    QByteArray received(int waitMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_socket.state() != QAbstractSocket::UnconnectedState && clock.elapsed() < waitMs) {
            if (m_socket.waitForReadyRead(200))
                m_received += m_socket.readAll();
        }
        m_received += m_socket.readAll();
        return m_received;
    }
    // what the server has sent so far, once it is at least `size` bytes or
    // waitMs has passed
    QByteArray receivedAtLeast(int size, int waitMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_received.size() < size && m_socket.state() != QAbstractSocket::UnconnectedState
               && clock.elapsed() < waitMs) {
            if (m_socket.bytesAvailable() || m_socket.waitForReadyRead(200))
                m_received += m_socket.readAll();
        }
        return m_received;
    }
    QSslSocket &socket() { return m_socket; }

private:
    QSslSocket m_socket;
    QByteArray m_received;
};

} // namespace

class TestEngineResourceServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void secretIsMadeAtEachStart();
    void requestHeads_data();
    void requestHeads();
    void chunkedBodies_data();
    void chunkedBodies();
    void compressedBodiesGoUpstreamAsSent_data();
    void compressedBodiesGoUpstreamAsSent();
    void nothingOfOursGoesUpstream();
    void nativeRoutesNeedTheSecret();
    void forwardsAgainAfterARestart();
    void idleConnectionsDoNotHoldUpTheEngine();
    void stopDoesNotWaitForHalfHeads_data();
    void stopDoesNotWaitForHalfHeads();
    void shortRepliesAreAnsweredWhole_data();
    void shortRepliesAreAnsweredWhole();
    void answersAreReportedOnceWritten_data();
    void answersAreReportedOnceWritten();
    void longRepliesFlowAsTheyArrive_data();
    void longRepliesFlowAsTheyArrive();
    void repliesArriveWhole_data();
    void repliesArriveWhole();

private:
    QByteArray withSecret(const QByteArray &head) const;

    HttpFixture m_upstream;
    // holds the second half of a long reply until the test lets it go
    HttpGate m_halves;
    std::unique_ptr<EngineResourceServer> m_server;
};

namespace {
// a long reply, sent in two halves (each longer than a reply the server
// takes whole)
constexpr int kHalvesSize = 2 * 1024 * 1024 + 2;

// the body of an answer (or of as much of it as has come), its chunks (if
// any) joined; empty when malformed
QByteArray bodyOf(const QByteArray &answer)
{
    const int headEnd = answer.indexOf("\r\n\r\n");
    const QByteArray body = answer.mid(headEnd + 4);
    if (!answer.left(headEnd).toLower().contains("transfer-encoding: chunked"))
        return body;
    QByteArray joined;
    int at = 0;
    for (;;) {
        const int lineEnd = body.indexOf("\r\n", at);
        if (lineEnd < 0)
            return joined; // the rest has not come yet
        bool ok = false;
        const int size = lineEnd > at ? body.mid(at, lineEnd - at).toInt(&ok, 16) : -1;
        if (!ok || size < 0)
            return QByteArray();
        if (size == 0)
            return joined;
        joined += body.mid(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
}
}

void TestEngineResourceServer::initTestCase()
{
    auto answer = [](const httplib::Request &req, httplib::Response &res) {
        res.set_content("upstream:" + req.path, "text/plain");
    };
    // a short reply whose body leaves well after its head
    m_upstream.get("/api/late", [](const httplib::Request &, httplib::Response &res) {
        const std::string body = "late body";
        res.set_content_provider(body.size(), "text/plain",
                                 [body](size_t, size_t, httplib::DataSink &sink) {
                                     std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                     sink.write(body.data(), body.size());
                                     return true;
                                 });
    });
    // a 304 that names the length of the body it does not send
    m_upstream.get("/api/unchanged", [](const httplib::Request &, httplib::Response &res) {
        res.status = 304;
        res.set_header("Content-Length", "1000");
    });
    m_upstream.filler("/api/filler", &m_halves);
    m_upstream.get(".*", answer);
    m_upstream.postLarge(".*", answer);
    QVERIFY(m_upstream.start());
    m_server = std::make_unique<EngineResourceServer>(kHost, QUrl(m_upstream.url()));
    QVERIFY(m_server->start());
    QVERIFY(m_server->requestInterceptor());
}

void TestEngineResourceServer::cleanupTestCase()
{
    m_halves.open();
    m_server.reset();
    m_upstream.stop();
}

QByteArray TestEngineResourceServer::withSecret(const QByteArray &head) const
{
    return head + m_server->secretHeader() + ": " + m_server->secret() + "\r\n";
}

void TestEngineResourceServer::secretIsMadeAtEachStart()
{
    EngineResourceServer other(kHost, QUrl(m_upstream.url()));
    QVERIFY(other.start());
    QVERIFY(other.secret().size() >= 32);
    QVERIFY(other.secret() != m_server->secret());
    other.stop();
    const QByteArray before = other.secret();
    QVERIFY(other.start());
    QVERIFY(other.secret() != before);
}

void TestEngineResourceServer::requestHeads_data()
{
    QTest::addColumn<QByteArray>("head"); // without its closing blank line
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("secret");
    QTest::addColumn<int>("status");

    const QByteArray get = "GET /api/ping HTTP/1.1\r\nHost: " + kHost.toLatin1() + "\r\nConnection: close\r\n";
    const QByteArray post = "POST /api/save HTTP/1.1\r\nHost: " + kHost.toLatin1() + "\r\n";
    QTest::newRow("no secret") << get << QByteArray() << false << 403;
    QTest::newRow("wrong secret") << get + "X-Kiv-Engine: 0123\r\n" << QByteArray() << false << 403;
    QTest::newRow("another host") << QByteArray("GET / HTTP/1.1\r\nHost: elsewhere.example\r\n") << QByteArray() << true << 421;
    QTest::newRow("served") << get << QByteArray() << true << 200;
    QTest::newRow("negative length") << post + "Content-Length: -5\r\n" << QByteArray() << true << 400;
    QTest::newRow("length beyond 64 bits") << post + "Content-Length: 99999999999999999999\r\n" << QByteArray() << true << 400;
    QTest::newRow("two lengths") << post + "Content-Length: 3\r\nContent-Length: 4\r\n" << QByteArray() << true << 400;
    QTest::newRow("length and chunks") << post + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n" << QByteArray("abc") << true << 400;
    QTest::newRow("200 MB upload") << post + "Content-Length: 209715200\r\n" << QByteArray() << true << 413;
    QTest::newRow("body cut short") << post + "Content-Length: 100\r\n" << QByteArray("0123456789") << true << 400;
    QTest::newRow("broken chunk") << post + "Transfer-Encoding: chunked\r\n" << QByteArray("5\r\nabcde\r\nZZ\r\nxx\r\n0\r\n\r\n") << true << 400;
    QTest::newRow("whole body") << post + "Content-Length: 10\r\nConnection: close\r\n" << QByteArray("0123456789") << true << 200;
    QTest::newRow("GET with a body") << "GET /api/ping HTTP/1.1\r\nHost: " + kHost.toLatin1() + "\r\nContent-Length: 5\r\n"
                                     << QByteArray("GET /") << true << 400;
}

void TestEngineResourceServer::requestHeads()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(bool, secret);
    QFETCH(int, status);
    const int before = m_upstream.requestCount();
    TlsClient client(m_server->port());
    QVERIFY(client.encrypted());
    client.send((secret ? withSecret(head) : head) + "\r\n" + body);
    QCOMPARE(client.status(), status);
    if (status != 200) {
        QTest::qWait(200);
        QCOMPARE(m_upstream.requestCount(), before); // nothing forwarded
    } else {
        QVERIFY(client.received().contains("upstream:/api/"));
        QTRY_COMPARE(m_upstream.requestCount(), before + 1);
        QCOMPARE(m_upstream.requests().last().body, body);
    }
}

void TestEngineResourceServer::chunkedBodies_data()
{
    QTest::addColumn<QByteArray>("chunks"); // the raw body after the head
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("forwarded"); // the body the upstream receives

    QTest::newRow("chunks") << QByteArray("5\r\nabcde\r\n3\r\nfgh\r\n0\r\n\r\n") << 200 << QByteArray("abcdefgh");
    QTest::newRow("extensions and a trailer")
        << QByteArray("5;name=value\r\nabcde\r\n0\r\nX-Sum: 1\r\n\r\n") << 200 << QByteArray("abcde");
    QTest::newRow("upper-case size") << QByteArray("A\r\n0123456789\r\n0\r\n\r\n") << 200 << QByteArray("0123456789");
    // a bare LF wherever a line ends
    QTest::newRow("bare LF after a size") << QByteArray("5\nabcde\r\n0\r\n\r\n") << 400 << QByteArray();
    QTest::newRow("bare LF after the data") << QByteArray("5\r\nabcde\n0\r\n\r\n") << 400 << QByteArray();
    QTest::newRow("bare LF after the last chunk") << QByteArray("5\r\nabcde\r\n0\n\r\n") << 400 << QByteArray();
    QTest::newRow("bare LF ending the body") << QByteArray("5\r\nabcde\r\n0\r\n\n") << 400 << QByteArray();
    QTest::newRow("bare LF after a trailer") << QByteArray("5\r\nabcde\r\n0\r\nX-Sum: 1\n\r\n") << 400 << QByteArray();
    QTest::newRow("bare LF throughout") << QByteArray("5\nabcde\n0\n\n") << 400 << QByteArray();
    QTest::newRow("bare CR") << QByteArray("5\rabcde\r\n0\r\n\r\n") << 400 << QByteArray();
    QTest::newRow("data longer than its size") << QByteArray("3\r\nabcde\r\n0\r\n\r\n") << 400 << QByteArray();
    QTest::newRow("signed size") << QByteArray("+5\r\nabcde\r\n0\r\n\r\n") << 400 << QByteArray();
    QTest::newRow("size beyond 64 bits") << QByteArray("10000000000000000\r\nabc\r\n0\r\n\r\n") << 413 << QByteArray();
    QTest::newRow("beyond the upload bound") << QByteArray("5000000\r\nabc") << 413 << QByteArray();
}

// Bodies in chunks are decoded strictly before anything goes upstream: only a
// well-formed body is forwarded, whole, with its length.
void TestEngineResourceServer::chunkedBodies()
{
    QFETCH(QByteArray, chunks);
    QFETCH(int, status);
    QFETCH(QByteArray, forwarded);
    const int before = m_upstream.requestCount();
    TlsClient client(m_server->port());
    QVERIFY(client.encrypted());
    client.send(withSecret("POST /api/save HTTP/1.1\r\nHost: " + kHost.toLatin1()
                           + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n")
                + "\r\n" + chunks);
    QCOMPARE(client.status(), status);
    if (status != 200) {
        QTest::qWait(200);
        QCOMPARE(m_upstream.requestCount(), before);
        return;
    }
    QVERIFY(client.received().contains("upstream:/api/save"));
    QTRY_COMPARE(m_upstream.requestCount(), before + 1);
    const HttpFixture::Request up = m_upstream.requests().last();
    QCOMPARE(up.body, forwarded);
    QCOMPARE(up.headers.value("content-length"), QString::number(forwarded.size()));
    QVERIFY(!up.headers.contains("transfer-encoding"));
    QVERIFY(!up.headers.contains("x-kiv-chunked-body"));
    QVERIFY(!up.headers.contains("x-sum"));
}

void TestEngineResourceServer::compressedBodiesGoUpstreamAsSent_data()
{
    QTest::addColumn<QByteArray>("header");   // the coding's header line
    QTest::addColumn<QByteArray>("sent");     // the body on the wire
    QTest::addColumn<QByteArray>("coding");   // the upstream's Content-Encoding
    QTest::addColumn<QByteArray>("received"); // what the upstream's own library reads of the body

    QByteArray plain;
    for (int i = 0; i < 200; ++i)
        plain += "{\"row\":" + QByteArray::number(i) + ",\"text\":\"作业批改\"},";
    auto packed = [&plain](httplib::detail::compressor &&packer) {
        QByteArray out;
        packer.compress(plain.constData(), size_t(plain.size()), true, [&out](const char *data, size_t size) {
            out.append(data, int(size));
            return true;
        });
        return out;
    };
    const QByteArray gzip = packed(httplib::detail::gzip_compressor());
    const QByteArray br = packed(httplib::detail::brotli_compressor());
    QVERIFY(gzip.size() < plain.size() && br.size() < plain.size());
    QTest::newRow("gzip") << QByteArray("Content-Encoding: gzip") << gzip << QByteArray("gzip") << plain;
    QTest::newRow("br") << QByteArray("Content-Encoding: br") << br << QByteArray("br") << plain;
    // a coding no library here knows: the bytes as they are
    QTest::newRow("unknown coding") << QByteArray("Content-Encoding: x-pack") << gzip << QByteArray("x-pack") << gzip;
    // the server's own name for a coding it set aside is never taken from a client
    QTest::newRow("marker from a client") << QByteArray("X-Kiv-Content-Encoding: gzip") << plain << QByteArray()
                                          << plain;
}

// A page's compressed upload reaches the school byte for byte under its own
// Content-Encoding: neither inflated here nor sent with a length or coding
// that does not match it.
void TestEngineResourceServer::compressedBodiesGoUpstreamAsSent()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, coding);
    QFETCH(QByteArray, received);
    const int before = m_upstream.requestCount();
    TlsClient client(m_server->port());
    QVERIFY(client.encrypted());
    client.send(withSecret("POST /api/upload HTTP/1.1\r\nHost: " + kHost.toLatin1()
                           + "\r\nContent-Type: application/json\r\n" + header
                           + "\r\nContent-Length: " + QByteArray::number(sent.size()) + "\r\nConnection: close\r\n")
                + "\r\n" + sent);
    QCOMPARE(client.status(), 200);
    QVERIFY(client.received().contains("upstream:/api/upload"));
    QTRY_COMPARE(m_upstream.requestCount(), before + 1);
    const HttpFixture::Request up = m_upstream.requests().last();
    QCOMPARE(up.headers.value("content-encoding").toLatin1(), coding);
    QCOMPARE(up.headers.value("content-length"), QString::number(sent.size()));
    QCOMPARE(up.body, received);
    QVERIFY(!up.headers.contains("x-kiv-content-encoding"));
}

void TestEngineResourceServer::nothingOfOursGoesUpstream()
{
    TlsClient client(m_server->port());
    QVERIFY(client.encrypted());
    client.send(withSecret("GET /api/headers HTTP/1.1\r\nHost: " + kHost.toLatin1()
                           + "\r\nConnection: close\r\nREMOTE_ADDR: 10.9.8.7\r\nLOCAL_PORT: 1\r\n"
                             "X-Bare-Cr: a\rInjected: yes\r\nX-Kept: kept\r\n")
                + "\r\n");
    const int status = client.status();
    if (status == 400) {
        qDebug() << "a header value with a bare CR: the request is refused whole";
        return; // nothing went upstream either
    }
    QCOMPARE(status, 200);
    QTRY_VERIFY(m_upstream.requestCount() > 0);
    const HttpFixture::Request up = m_upstream.requests().last();
    QCOMPARE(up.path, QStringLiteral("/api/headers"));
    QCOMPARE(up.headers.value("x-kept"), QStringLiteral("kept"));
    for (const QString &name : {"x-kiv-engine", "remote_addr", "remote_port", "local_addr", "local_port"}) {
        // the fixture's own library adds its address headers: they must be
        // its own, never ours or the client's
        if (name.startsWith("x-"))
            QVERIFY2(!up.headers.contains(name), qPrintable(name));
    }
    QVERIFY(up.headers.value("remote_addr") != QStringLiteral("10.9.8.7"));
    QVERIFY(up.headers.value("local_port") != QStringLiteral("1"));
    for (auto it = up.headers.begin(); it != up.headers.end(); ++it) {
        QVERIFY2(!it.value().contains('\r') && !it.value().contains('\n'), qPrintable(it.key()));
        QVERIFY(it.key() != QStringLiteral("injected"));
    }
}

namespace {
// A native route: answers "/api/login" itself, counting the calls.
class NativeRoute : public EngineResourceProvider
{
public:
    std::atomic<int> calls{0};
    bool onRequest(const EngineResourceRequest &request, EngineResourceResponse *response) override
    {
        if (!request.url.contains(QLatin1String("/api/login")))
            return false;
        ++calls;
        response->status = 204;
        return true;
    }
};
} // namespace

void TestEngineResourceServer::nativeRoutesNeedTheSecret()
{
    auto manager = std::make_shared<EngineResourceManager>();
    NativeRoute route;
    manager->addProvider(&route, 0, QStringLiteral("provider_native"));
    m_server->setResourceManager(manager);
    auto ask = [this](const QByteArray &request) {
        TlsClient client(m_server->port());
        return client.encrypted() ? (client.send(request), client.status()) : -1;
    };
    const QByteArray login = "GET /api/login?token=foreign HTTP/1.1\r\nHost: " + kHost.toLatin1()
        + "\r\nConnection: close\r\n";
    QCOMPARE(ask(login + "\r\n"), 403);
    QCOMPARE(route.calls.load(), 0);
    QCOMPARE(ask(withSecret(login) + "\r\n"), 204);
    QCOMPARE(route.calls.load(), 1);
    // the engine's CORS preflights come without the secret: they go
    // upstream (which has no such route), never to a native route
    const QByteArray preflight = "OPTIONS /api/login?token=foreign HTTP/1.1\r\nHost: " + kHost.toLatin1()
        + "\r\nOrigin: https://other.test\r\nAccess-Control-Request-Method: PUT\r\nConnection: close\r\n\r\n";
    QCOMPARE(ask(preflight), 404);
    QCOMPARE(route.calls.load(), 1);
    QCOMPARE(ask("OPTIONS /api/login HTTP/1.1\r\nHost: " + kHost.toLatin1() + "\r\nConnection: close\r\n\r\n"), 403);
    m_server->setResourceManager(nullptr);
}

// A stopped server forwards again once started anew.
void TestEngineResourceServer::forwardsAgainAfterARestart()
{
    EngineResourceServer server(kHost, QUrl(m_upstream.url()));
    auto forward = [&server] {
        TlsClient client(server.port());
        if (!client.encrypted())
            return -1;
        client.send("GET /api/again HTTP/1.1\r\nHost: " + kHost.toLatin1() + "\r\nConnection: close\r\n"
                    + server.secretHeader() + ": " + server.secret() + "\r\n\r\n");
        return client.status();
    };
    QVERIFY(server.start());
    QCOMPARE(forward(), 200);
    for (int run = 0; run < 2; ++run) {
        server.stop();
        QVERIFY(!server.isRunning());
        QVERIFY(server.start());
        QCOMPARE(forward(), 200);
    }
    QCOMPARE(m_upstream.requests().last().path, QStringLiteral("/api/again"));
}

void TestEngineResourceServer::idleConnectionsDoNotHoldUpTheEngine()
{
    // 30 connections that never send a byte and 30 that finish the handshake
    // and then say nothing
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    std::vector<std::unique_ptr<TlsClient>> idle;
    for (int i = 0; i < 30; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
        idle.push_back(std::make_unique<TlsClient>(m_server->port()));
    }
    for (auto &s : silent)
        QVERIFY(s->waitForConnected(10000));
    for (auto &c : idle)
        QVERIFY(c->encrypted());

    // our engine's requests are answered while all of them are still open
    for (int i = 0; i < 10; ++i) {
        TlsClient engine(m_server->port());
        QVERIFY(engine.encrypted());
        engine.send(withSecret("GET /api/ping HTTP/1.1\r\nHost: " + kHost.toLatin1() + "\r\nConnection: close\r\n")
                    + "\r\n");
        QCOMPARE(engine.status(), 200);
    }
    int open = 0;
    for (auto &c : idle)
        open += c->socket().state() == QAbstractSocket::ConnectedState ? 1 : 0;
    QVERIFY2(open > 0, "the idle connections ended before the engine was served");

    // and the idle ones are closed by the server before long
    for (auto &c : idle)
        QTRY_VERIFY_WITH_TIMEOUT(c->socket().state() == QAbstractSocket::UnconnectedState, 30000);
    for (auto &s : silent)
        QTRY_VERIFY_WITH_TIMEOUT(s->state() == QAbstractSocket::UnconnectedState, 30000);
}

void TestEngineResourceServer::stopDoesNotWaitForHalfHeads_data()
{
    QTest::addColumn<bool>("handshake");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("half a head") << true << QByteArray("GET /api/ping HTTP/1.1\r\nHost: ");
    QTest::newRow("handshake only") << true << QByteArray();
    QTest::newRow("nothing") << false << QByteArray();
}

// A connection half-way through its request (or before it) does not hold up
// the stop: closing the program does not wait for the read timeout (5 s).
void TestEngineResourceServer::stopDoesNotWaitForHalfHeads()
{
    QFETCH(bool, handshake);
    QFETCH(QByteArray, sent);
    EngineResourceServer server(kHost, QUrl(m_upstream.url()));
    QVERIFY(server.start());
    QTcpSocket plain;
    std::unique_ptr<TlsClient> client;
    if (handshake) {
        client = std::make_unique<TlsClient>(server.port());
        QVERIFY(client->encrypted());
        if (!sent.isEmpty()) {
            client->send(sent);
            QVERIFY(client->socket().bytesToWrite() == 0 || client->socket().waitForBytesWritten(10000));
        }
    } else {
        plain.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        QVERIFY(plain.waitForConnected(10000));
    }
    QElapsedTimer clock;
    clock.start();
    server.stop();
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QStringLiteral("the stop took %1 ms").arg(clock.elapsed())));
    QVERIFY(!server.isRunning());
    // the connection ends
    QAbstractSocket &socket = client ? static_cast<QAbstractSocket &>(client->socket()) : plain;
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 10000);
}

void TestEngineResourceServer::shortRepliesAreAnsweredWhole_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("body after its head") << QByteArray("/api/late") << 200 << QByteArray("late body");
    QTest::newRow("304 naming a length") << QByteArray("/api/unchanged") << 304 << QByteArray();
    QTest::newRow("at once") << QByteArray("/api/now") << 200 << QByteArray("upstream:/api/now");
}

void TestEngineResourceServer::shortRepliesAreAnsweredWhole()
{
    // A reply of known length is handed to the engine when whole; one with
    // no body to wait for (a 304 only names a length) is answered at its head.
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QElapsedTimer clock;
    clock.start();
    TlsClient client(m_server->port());
    QVERIFY(client.encrypted());
    client.send(withSecret("GET " + path + " HTTP/1.1\r\nHost: " + kHost.toLatin1() + "\r\nConnection: close\r\n")
                + "\r\n");
    QCOMPARE(client.status(10000), status);
    const QByteArray received = client.received(10000);
    QVERIFY2(clock.elapsed() < 10000, "the answer waited for a body that never comes");
    const QByteArray answerBody = received.mid(received.indexOf("\r\n\r\n") + 4);
    QCOMPARE(answerBody, body);
    if (status == 200)
        QVERIFY(received.contains("Content-Length: " + QByteArray::number(body.size())));
}

void TestEngineResourceServer::answersAreReportedOnceWritten_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("forwarded") << QByteArray("/api/reported") << 200;
    QTest::newRow("native route") << QByteArray("/api/login") << 204;
}

void TestEngineResourceServer::answersAreReportedOnceWritten()
{
    // Whoever hears of an answer made whole hears of it after the engine got
    // it: the report wakes no one while the engine still waits.
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    auto manager = std::make_shared<EngineResourceManager>();
    NativeRoute route;
    manager->addProvider(&route, 0, QStringLiteral("provider_native"));
    m_server->setResourceManager(manager);
    struct Seen
    {
        std::mutex lock;
        std::condition_variable changed;
        bool answered = false;
        bool answeredFirst = false;
        int reports = 0;
    };
    auto seen = std::make_shared<Seen>();
    const QString url = QStringLiteral("https://") + kHost + QString::fromLatin1(path);
    const auto connection = connect(
        m_server.get(), &EngineResourceServer::responseSeen, m_server.get(),
        [seen, url](const EngineResourceRequest &request, const EngineResourceResponse &) {
            if (request.url != url)
                return;
            std::unique_lock<std::mutex> guard(seen->lock);
            seen->answeredFirst =
                seen->changed.wait_for(guard, std::chrono::seconds(5), [&seen] { return seen->answered; });
            ++seen->reports;
        },
        Qt::DirectConnection);
    TlsClient client(m_server->port());
    QVERIFY(client.encrypted());
    client.send(withSecret("GET " + path + " HTTP/1.1\r\nHost: " + kHost.toLatin1() + "\r\nConnection: close\r\n")
                + "\r\n");
    QCOMPARE(client.status(10000), status);
    {
        std::lock_guard<std::mutex> guard(seen->lock);
        seen->answered = true;
        seen->changed.notify_all();
    }
    auto reports = [&seen] {
        std::lock_guard<std::mutex> guard(seen->lock);
        return seen->reports;
    };
    QTRY_COMPARE_WITH_TIMEOUT(reports(), 1, 10000);
    disconnect(connection);
    m_server->setResourceManager(nullptr);
    std::lock_guard<std::mutex> guard(seen->lock);
    QVERIFY2(seen->answeredFirst, "the answer was reported before it was written");
}

void TestEngineResourceServer::longRepliesFlowAsTheyArrive_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::newRow("with a length") << QByteArray();
    QTest::newRow("in chunks") << QByteArray("&chunked=1");
}

void TestEngineResourceServer::longRepliesFlowAsTheyArrive()
{
    // The engine reads the first half of a long reply while the upstream
    // still holds back the second: nothing waits for the whole of it.
    QFETCH(QByteArray, query);
    // a failed row still lets its upstream answer end
    auto letGo = qScopeGuard([this] { m_halves.releaseOne(); });
    TlsClient client(m_server->port());
    QVERIFY(client.encrypted());
    const int half = kHalvesSize / 2;
    client.send(withSecret("GET /api/filler?bytes=" + QByteArray::number(kHalvesSize) + "&from="
                           + QByteArray::number(half) + query + " HTTP/1.1\r\nHost: " + kHost.toLatin1()
                           + "\r\nConnection: close\r\n")
                + "\r\n");
    QCOMPARE(client.status(10000), 200);
    QElapsedTimer clock;
    clock.start();
    while (bodyOf(client.receivedAtLeast(0)).size() < half && clock.elapsed() < 10000)
        client.receivedAtLeast(client.receivedAtLeast(0).size() + 1, 200);
    const int firstHalfCame = bodyOf(client.receivedAtLeast(0)).size();
    letGo.dismiss();
    m_halves.releaseOne();
    QCOMPARE(firstHalfCame, half);
    QCOMPARE(bodyOf(client.received(20000)), QByteArray(kHalvesSize, 'f'));
}

void TestEngineResourceServer::repliesArriveWhole_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("chunked");
    // about the sizes in which the upstream's replies are read and passed on
    for (const int bytes : {1, 4095, 4096, 16 * 1024 + 1, 64 * 1024 - 100, 64 * 1024 + 1, 1024 * 1024 + 3}) {
        QTest::addRow("%d bytes with a length", bytes) << bytes << false;
        QTest::addRow("%d bytes in chunks", bytes) << bytes << true;
    }
}

void TestEngineResourceServer::repliesArriveWhole()
{
    // Whatever its size and framing, the upstream's reply reaches the engine
    // byte for byte, framed anew for the engine.
    QFETCH(int, bytes);
    QFETCH(bool, chunked);
    TlsClient client(m_server->port());
    QVERIFY(client.encrypted());
    client.send(withSecret("GET /api/filler?bytes=" + QByteArray::number(bytes) + (chunked ? "&chunked=1" : "")
                           + " HTTP/1.1\r\nHost: " + kHost.toLatin1() + "\r\nConnection: close\r\n")
                + "\r\n");
    QCOMPARE(client.status(10000), 200);
    const QByteArray received = client.received(20000);
    if (!chunked)
        QVERIFY(received.contains("Content-Length: " + QByteArray::number(bytes)));
    const QByteArray body = bodyOf(received);
    QCOMPARE(body.size(), bytes);
    QCOMPARE(body, QByteArray(bytes, 'f'));
}

QTEST_MAIN(TestEngineResourceServer)
#include "tst_engineresourceserver.moc"
