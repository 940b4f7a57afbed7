/*
 * Checks the line protocol shared by the local-socket server and client. IPCLine::parse splits a
 * line into a code and an optional value, and IPCLine::readAll takes only complete lines from a
 * device and flags overlong ones. IPCServer and IPCClient emit ipcCommandChanged once for each
 * received line. The server writes only to its newest peer, and both ends drop a peer whose line
 * outgrows IPCLine::kMaxLength. Each socket test uses a name unique to the process and tag.
 */
#include "IPCClient.h"
#include "IPCLine.h"
#include "IPCServer.h"

#include <QBuffer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QtTest>

class TestIpc : public QObject
{
    Q_OBJECT
private slots:
    void parseLine_data();
    void parseLine();
    void onlyCompleteLinesAreRead();
    void serverReceivesLines();
    void clientReceivesLines();
    void secondPeerReplacesFirst();
    void sendsWithoutPeerAreDropped();
    void overlongLines_data();
    void overlongLines();
    void peersSendingOverlongLinesAreDropped();

private:
    // Local socket names are shared across the system, so the process id keeps parallel test runs
    // from reaching each other's server.
    QString uniqueName(const char *tag) const
    {
        return QStringLiteral("tst_ipc_%1_%2").arg(QCoreApplication::applicationPid()).arg(tag);
    }
};

void TestIpc::parseLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("value");
    QTest::newRow("code and value, CR LF") << QByteArray("002 dumy_value\r\n") << "002" << "dumy_value";
    // A value is taken only when the trimmed line splits into exactly two parts. Three parts leave
    // the value empty.
    QTest::newRow("three parts: no value") << QByteArray("001 12 34\r\n") << "001" << "";
    QTest::newRow("code only, LF") << QByteArray("001\n") << "001" << "";
    QTest::newRow("blanks trimmed") << QByteArray("  030  \n") << "030" << "";
    // Two blanks produce an empty middle part, so this line also has three parts and no value.
    QTest::newRow("double blank: three parts") << QByteArray("001  5\n") << "001" << "";
    QTest::newRow("utf-8 value") << QByteArray("009 \xe4\xb8\xad\n") << "009" << QString::fromUtf8("中");
}

void TestIpc::parseLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, code);
    QFETCH(QString, value);
    const IPCLine parsed = IPCLine::parse(line);
    QCOMPARE(parsed.code, code);
    QCOMPARE(parsed.value, value);
}

void TestIpc::onlyCompleteLinesAreRead()
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // The trailing "00" has no line end, so readAll leaves it and returns only the two complete
    // lines.
    buffer.write("001\n002 x\r\n00");
    buffer.seek(0);
    QList<IPCLine> lines = IPCLine::readAll(&buffer);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).code, QString("001"));
    QCOMPARE(lines.at(1).value, QString("x"));
}

void TestIpc::serverReceivesLines()
{
    IPCServer server;
    server.setServerName(uniqueName("server"));
    QVERIFY(server.start());
    // The spies are made after start() but before any peer connects, so IPCServerReady from that
    // connection is caught.
    QSignalSpy ready(&server, &IPCServer::IPCServerReady);
    QSignalSpy commands(&server, &IPCServer::ipcCommandChanged);

    QLocalSocket peer;
    peer.connectToServer(server.serverName());
    QVERIFY(peer.waitForConnected(2000));
    QVERIFY(ready.wait(2000));

    // Two lines in one write arrive as two signals, in order.
    peer.write("002 dumy_value\r\n001\n");
    peer.flush();
    QTRY_COMPARE(commands.count(), 2);
    QCOMPARE(commands.at(0).at(0).toString(), QString("002"));
    QCOMPARE(commands.at(0).at(1).value<QVariant>().toString(), QString("dumy_value"));
    QCOMPARE(commands.at(1).at(0).toString(), QString("001"));

    // A partial line waits for its end.
    peer.write("003 half");
    peer.flush();
    // The pause gives the server time to emit wrongly for the unfinished line before the rest
    // arrives.
    QTest::qWait(100);
    QCOMPARE(commands.count(), 2);
    peer.write("way\r\n");
    peer.flush();
    QTRY_COMPARE(commands.count(), 3);
    QCOMPARE(commands.at(2).at(1).value<QVariant>().toString(), QString("halfway"));
    server.stop();
    QVERIFY(!server.isListening());
}

void TestIpc::clientReceivesLines()
{
    QLocalServer raw;
    QVERIFY(raw.listen(uniqueName("client")));
    IPCClient client;
    client.setServerName(raw.serverName());
    QVERIFY(client.connectToServer());
    QVERIFY(!client.connectToServer()); // already connected
    QVERIFY(raw.waitForNewConnection(2000));
    QLocalSocket *peer = raw.nextPendingConnection();
    QSignalSpy commands(&client, &IPCClient::ipcCommandChanged);
    QSignalSpy gone(&client, &IPCClient::disconnected);

    // "030" is a full line and emits at once. "002 a" stays in the client's buffer until the
    // newline below completes it.
    peer->write("030\r\n002 a");
    peer->flush();
    QTRY_COMPARE(commands.count(), 1);
    peer->write("\n");
    peer->flush();
    QTRY_COMPARE(commands.count(), 2);
    QCOMPARE(commands.at(1).at(1).value<QVariant>().toString(), QString("a"));

    // The text is written as given, newline included, and the peer reads back exactly those bytes.
    client.sendCommand(QStringLiteral("001\n"));
    QVERIFY(client.waitForBytesWritten(2000));
    QTRY_VERIFY(peer->canReadLine());
    QCOMPARE(peer->readLine(), QByteArray("001\n"));

    peer->disconnectFromServer();
    QVERIFY(gone.wait(2000));
}

void TestIpc::secondPeerReplacesFirst()
{
    IPCServer server;
    server.setServerName(uniqueName("replace"));
    QVERIFY(server.start());
    QSignalSpy ready(&server, &IPCServer::IPCServerReady);

    QLocalSocket first;
    first.connectToServer(server.serverName());
    QVERIFY(first.waitForConnected(2000));
    QVERIFY(ready.wait(2000));
    QLocalSocket second;
    second.connectToServer(server.serverName());
    QVERIFY(second.waitForConnected(2000));
    // IPCServerReady fires again for the second peer, which then replaces the first as the target
    // of sendCommand.
    QTRY_COMPARE(ready.count(), 2);

    server.sendCommand(QStringLiteral("001 5 0\r\n"));
    QTRY_VERIFY(second.canReadLine());
    QCOMPARE(second.readLine(), QByteArray("001 5 0\r\n"));
    QTest::qWait(50);
    // After a short wait the first peer must still have received nothing.
    QCOMPARE(first.bytesAvailable(), 0);
}

void TestIpc::sendsWithoutPeerAreDropped()
{
    IPCServer server;
    server.sendCommand(QStringLiteral("001\n")); // no server, no peer
    IPCClient client;
    // A send made before any connection is dropped by the client as well.
    client.sendCommand(QStringLiteral("001\n"));
    client.setServerName(uniqueName("nobody"));
    QVERIFY(!client.connectToServer());
    // With no connection, waitForBytesWritten returns false.
    QVERIFY(!client.waitForBytesWritten(10));
}

void TestIpc::overlongLines_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("overflow");
    // kMaxLength counts the newline: kMaxLength - 1 bytes plus LF is the longest accepted line,
    // and one byte more overflows.
    const QByteArray longest(IPCLine::kMaxLength - 1, 'x');
    QTest::newRow("longest line") << longest + "\n" << 1 << false;
    QTest::newRow("one byte more, ended") << longest + "x\n" << 0 << true;
    // Without a line end, reaching kMaxLength bytes already overflows. One byte fewer is still
    // waiting for its end and gives no lines.
    QTest::newRow("unended, at the limit") << QByteArray(IPCLine::kMaxLength, 'x') << 0 << true;
    QTest::newRow("unended, below it") << QByteArray(IPCLine::kMaxLength - 1, 'x') << 0 << false;
    // Lines completed before the overlong one are still returned along with the overflow flag.
    QTest::newRow("lines before a long one") << "001\n002 y\n" + QByteArray(IPCLine::kMaxLength * 2, 'x') << 2 << true;
}

void TestIpc::overlongLines()
{
    QFETCH(QByteArray, input);
    QFETCH(int, lines);
    QFETCH(bool, overflow);
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    // over starts as the opposite of the expected flag, so the test fails unless readAll writes it
    // in both the true and the false case.
    bool over = !overflow;
    QCOMPARE(IPCLine::readAll(&buffer, &over).size(), lines);
    QCOMPARE(over, overflow);
}

void TestIpc::peersSendingOverlongLinesAreDropped()
{
    // a line that never ends is not buffered without limit: the peer is cut off
    IPCServer server;
    server.setServerName(uniqueName("overlong"));
    QVERIFY(server.start());
    QSignalSpy ready(&server, &IPCServer::IPCServerReady);
    QLocalSocket peer;
    peer.connectToServer(server.serverName());
    QVERIFY(peer.waitForConnected(2000));
    QVERIFY(ready.wait(2000));
    QSignalSpy peerGone(&peer, &QLocalSocket::disconnected);
    const QByteArray chunk(64 * 1024, 'z');
    // Up to 16 chunks of 64 KiB, 1 MiB in all, are sent with no newline. The loop stops once the
    // server has dropped the connection.
    for (int i = 0; i < 16 && peer.state() == QLocalSocket::ConnectedState; ++i) {
        peer.write(chunk);
        peer.waitForBytesWritten(100);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!peerGone.isEmpty(), 20000);

    QLocalServer raw;
    QVERIFY(raw.listen(uniqueName("overlong_client")));
    IPCClient client;
    client.setServerName(raw.serverName());
    QVERIFY(client.connectToServer());
    QVERIFY(raw.waitForNewConnection(2000));
    QLocalSocket *other = raw.nextPendingConnection();
    QSignalSpy clientGone(&client, &IPCClient::disconnected);
    // A single 64 KiB chunk without a newline must already pass the client's limit, so the client
    // disconnects from this server.
    other->write(chunk);
    other->flush();
    QTRY_VERIFY_WITH_TIMEOUT(!clientGone.isEmpty(), 20000);
}

QTEST_GUILESS_MAIN(TestIpc)
#include "tst_ipc.moc"
