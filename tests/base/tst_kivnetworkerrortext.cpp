// The words a teacher reads for a failed request: Chinese for every kind of
// failure, never the system's own text; a real refused connection and a
// real server error page get theirs.

#include "KivNetworkErrorText.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// Checks KivNetworkErrorText::forReply and forStatus against fixed texts, first with pairs of
// error and status that are given, then with replies from a real QNetworkAccessManager.
class TestKivNetworkErrorText : public QObject
{
    Q_OBJECT
private slots:
    void wording_data();
    void wording();
    void statusWording_data();
    void statusWording();
    void realFailures_data();
    void realFailures();
};

void TestKivNetworkErrorText::wording_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    // Every transport failure shares the text in network; TimeoutError and OperationCanceledError
    // share the one in timeout.
    const QString network = QStringLiteral("网络异常，请稍后重试");
    const QString timeout = QStringLiteral("网络超时，请稍后重试");
    // Success gives an empty string: there is no text to show.
    QTest::newRow("no error") << int(QNetworkReply::NoError) << 200 << QString();
    QTest::newRow("connection refused") << int(QNetworkReply::ConnectionRefusedError) << 0 << network;
    QTest::newRow("remote host closed") << int(QNetworkReply::RemoteHostClosedError) << 0 << network;
    QTest::newRow("host not found") << int(QNetworkReply::HostNotFoundError) << 0 << network;
    QTest::newRow("network down") << int(QNetworkReply::TemporaryNetworkFailureError) << 0 << network;
    QTest::newRow("network session") << int(QNetworkReply::NetworkSessionFailedError) << 0 << network;
    QTest::newRow("unknown network") << int(QNetworkReply::UnknownNetworkError) << 0 << network;
    QTest::newRow("proxy refused") << int(QNetworkReply::ProxyConnectionRefusedError) << 0 << network;
    QTest::newRow("proxy timeout") << int(QNetworkReply::ProxyTimeoutError) << 0 << network;
    QTest::newRow("timeout") << int(QNetworkReply::TimeoutError) << 0 << timeout;
    // A cancelled request is worded as a timeout.
    QTest::newRow("cancelled after the time limit") << int(QNetworkReply::OperationCanceledError) << 0 << timeout;
    QTest::newRow("tls") << int(QNetworkReply::SslHandshakeFailedError) << 0
                         << QStringLiteral("网络安全连接失败，请稍后重试");
    // An HTTP error status is written into the text, inside the full-width brackets.
    QTest::newRow("404") << int(QNetworkReply::ContentNotFoundError) << 404
                         << QStringLiteral("服务器异常（404），请稍后重试");
    QTest::newRow("403") << int(QNetworkReply::ContentAccessDenied) << 403
                         << QStringLiteral("服务器异常（403），请稍后重试");
    QTest::newRow("500") << int(QNetworkReply::InternalServerError) << 500
                         << QStringLiteral("服务器异常（500），请稍后重试");
    QTest::newRow("503") << int(QNetworkReply::ServiceUnavailableError) << 503
                         << QStringLiteral("服务器异常（503），请稍后重试");
    // Server-side failures with no usable status get the server text with no number.
    QTest::newRow("protocol, no status") << int(QNetworkReply::ProtocolFailure) << 0
                                         << QStringLiteral("服务器异常，请稍后重试");
    // Even with status 302, too many redirects gets the server text with no number: a 3xx is not
    // worded as a server failure.
    QTest::newRow("too many redirects") << int(QNetworkReply::TooManyRedirectsError) << 302
                                        << QStringLiteral("服务器异常，请稍后重试");
    QTest::newRow("unknown content") << int(QNetworkReply::UnknownContentError) << 0
                                     << QStringLiteral("服务器异常，请稍后重试");
}

void TestKivNetworkErrorText::wording()
{
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(KivNetworkErrorText::forReply(QNetworkReply::NetworkError(error), status), text);
}

void TestKivNetworkErrorText::statusWording_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    // forStatus: 0 reads as a network failure, 2xx and 3xx give nothing, and 4xx and 5xx give the
    // server text with the number.
    QTest::newRow("no answer") << 0 << QStringLiteral("网络异常，请稍后重试");
    QTest::newRow("ok") << 200 << QString();
    QTest::newRow("redirect") << 302 << QString();
    QTest::newRow("400") << 400 << QStringLiteral("服务器异常（400），请稍后重试");
    QTest::newRow("502") << 502 << QStringLiteral("服务器异常（502），请稍后重试");
}

void TestKivNetworkErrorText::statusWording()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(KivNetworkErrorText::forStatus(status), text);
}

void TestKivNetworkErrorText::realFailures_data()
{
    // Besides empty, "-" means the connection is taken and the request read, then closed with no
    // answer; any other bytes are written as the raw answer.
    QTest::addColumn<QByteArray>("answer"); // empty: the port is closed
    QTest::addColumn<QString>("text");
    QTest::newRow("closed port") << QByteArray() << QStringLiteral("网络异常，请稍后重试");
    QTest::newRow("error page") << QByteArray("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 3\r\nConnection: close\r\n\r\nbad")
                                << QStringLiteral("服务器异常（502），请稍后重试");
    QTest::newRow("closed before an answer") << QByteArray("-") << QStringLiteral("网络异常，请稍后重试");
}

void TestKivNetworkErrorText::realFailures()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/api").arg(server.serverPort()));
    // Closing right after listen keeps the port number while nothing listens on it, so the
    // connection is refused.
    if (answer.isEmpty())
        server.close();
    connect(&server, &QTcpServer::newConnection, &server, [&server, answer] {
        QTcpSocket *socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
            // The request is read before answering, so the answer comes only after the client has
            // sent it.
            socket->readAll();
            if (answer != "-")
                socket->write(answer);
            socket->disconnectFromHost();
        });
    });
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(20000));
    // With no HTTP status on the reply, the attribute is invalid and toInt gives 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString shown = KivNetworkErrorText::forReply(reply->error(), status);
    QCOMPARE(shown, text);
    // The shown text must never contain Qt's own error wording.
    QVERIFY2(!shown.contains(reply->errorString()), qPrintable(reply->errorString()));
    reply->deleteLater();
}

QTEST_GUILESS_MAIN(TestKivNetworkErrorText)
#include "tst_kivnetworkerrortext.moc"
