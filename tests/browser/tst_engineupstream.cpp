// The resource server's connections to an upstream on HTTPS, as the school's
// back end is reached: kept for the next request, and made again when the
// upstream closed one while it lay idle.

#include "EngineCertificate.h"
#include "EngineForward.h"
#include "EngineUpstreamPool.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/pem.h>

#include <atomic>
#include <thread>

namespace {

QByteArray pemOf(int (*write)(BIO *, void *), void *item)
{
    BIO *bio = BIO_new(BIO_s_mem());
    write(bio, item);
    char *data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    const QByteArray pem(data, int(len));
    BIO_free(bio);
    return pem;
}

// An upstream on HTTPS for "localhost" that answers every request "ok",
// keeping the connection or closing it after its answer (as a web server
// closes one idle past its keep-alive time).
class TlsUpstream : public QTcpServer
{
public:
    explicit TlsUpstream(const EngineCertificate &cert)
        : m_cert(pemOf([](BIO *b, void *c) { return PEM_write_bio_X509(b, static_cast<X509 *>(c)); },
                       cert.certificate()))
        , m_key(pemOf(
              [](BIO *b, void *k) {
                  return PEM_write_bio_PrivateKey(b, static_cast<EVP_PKEY *>(k), nullptr, nullptr, 0, nullptr,
                                                  nullptr);
              },
              cert.privateKey()))
    {
    }
    QByteArray certificatePem() const { return m_cert; }
    bool closeAfterAnswer = false;
    int connections = 0;
    int open = 0;
    QList<QByteArray> bodies;

protected:
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(handle);
        socket->setLocalCertificate(QSslCertificate(m_cert));
        socket->setPrivateKey(QSslKey(m_key, QSsl::Ec));
        ++connections;
        ++open;
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            --open;
            socket->deleteLater();
        });
        connect(socket, &QSslSocket::readyRead, this, [this, socket] {
            QByteArray &got = m_received[socket];
            got += socket->readAll();
            const int headEnd = got.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            int length = 0;
            for (const QByteArray &line : got.left(headEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toInt();
            }
            if (got.size() < headEnd + 4 + length)
                return;
            bodies << got.mid(headEnd + 4, length);
            got.remove(0, headEnd + 4 + length);
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Type: text/plain\r\n\r\nok");
            if (closeAfterAnswer)
                socket->disconnectFromHost();
        });
        socket->startServerEncryption();
    }

private:
    QByteArray m_cert;
    QByteArray m_key;
    QHash<QSslSocket *, QByteArray> m_received;
};

} // namespace

class TestEngineUpstream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keptConnections_data();
    void keptConnections();

private:
    QTemporaryDir m_dir;
    EngineCertificate m_cert{QStringLiteral("localhost")};
    std::unique_ptr<TlsUpstream> m_upstream;
};

void TestEngineUpstream::initTestCase()
{
    QVERIFY(m_cert.isValid());
    m_upstream = std::make_unique<TlsUpstream>(m_cert);
    QVERIFY(m_upstream->listen(QHostAddress::Any));
    // the upstream's certificate trusted as a deployment adds a private
    // authority; the client still verifies it
    const QString ca = m_dir.filePath(QStringLiteral("upstream.pem"));
    QFile file(ca);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(m_upstream->certificatePem());
    file.close();
    qputenv("SSL_CERT_FILE", QFile::encodeName(ca));
}

void TestEngineUpstream::keptConnections_data()
{
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("connections");
    QTest::newRow("kept open: used again") << false << QByteArray("GET") << QByteArray() << 1;
    QTest::newRow("closed while idle: made again") << true << QByteArray("GET") << QByteArray() << 2;
    QTest::newRow("closed while idle: a body sent again") << true << QByteArray("POST") << QByteArray("a=1&b=2") << 2;
}

// Two requests in a row through one pool: the second goes on the first one's
// kept connection, or, when the upstream closed it after its answer, on a
// new one, and is answered either way.
void TestEngineUpstream::keptConnections()
{
    QFETCH(bool, closed);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(int, connections);
    m_upstream->closeAfterAnswer = closed;
    m_upstream->connections = 0;
    m_upstream->bodies.clear();
    EngineUpstreamPool pool(QStringLiteral("https://localhost:%1").arg(m_upstream->serverPort()).toStdString());
    for (int call = 0; call < 2; ++call) {
        EngineForward forward;
        httplib::Request req;
        req.method = method.toStdString();
        req.path = "/api/call";
        req.body = body.toStdString();
        if (!body.isEmpty())
            req.set_header("Content-Type", "application/x-www-form-urlencoded");
        std::atomic<bool> done{false};
        std::thread worker([&] {
            forward.exchange(pool, req);
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        worker.join();
        QVERIFY2(forward.waitWhole(), httplib::to_string(forward.error()).c_str());
        QCOMPARE(forward.status(), 200);
        QCOMPARE(forward.takeBody(), std::string("ok"));
        if (closed)
            QTRY_COMPARE(m_upstream->open, 0);
    }
    QCOMPARE(m_upstream->connections, connections);
    QCOMPARE(m_upstream->bodies, QList<QByteArray>({body, body}));
}

QTEST_MAIN(TestEngineUpstream)
#include "tst_engineupstream.moc"
