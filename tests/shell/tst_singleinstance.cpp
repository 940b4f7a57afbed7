#include "DemoServer.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// Runs the real program twice against the demo school: the running one
// waits in its sign-in dialog; the second start asks it to come to the front
// and ends with -1 without signing in.
class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void secondStartRaisesTheFirst();

private:
    // The channel lives in the user's runtime folder.
    static QString channelPath()
    {
        return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/muti_pavik_server";
    }
    static bool channelAnswers()
    {
        QLocalSocket probe;
        probe.connectToServer(channelPath());
        const bool ok = probe.waitForConnected(200);
        probe.abort();
        return ok;
    }
    static void startProgram(QProcess &process)
    {
        process.setProgram(QStringLiteral(KIV_APP_DIR "/pavik"));
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
    }
};

void TestSingleInstance::secondStartRaisesTheFirst()
{
    QVERIFY(!channelAnswers());
    // Another user's copy listens under the bare name in the shared
    // temporary folder: ours neither talks to it nor removes it.
    QLocalServer other;
    QLocalServer::removeServer(QStringLiteral("muti_pavik_server"));
    QVERIFY(other.listen(QStringLiteral("muti_pavik_server")));
    QVERIFY(other.fullServerName() != channelPath());
    DemoServer server;
    QVERIFY(server.isRunning());
    const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/pavik";
    QDir().mkpath(home);
    QFile::remove(home + "/pavik.ini");
    server.writeSettings(home + "/pavik.ini");

    // A copy that crashes leaves its lock and its socket behind.
    QProcess crashed;
    startProgram(crashed);
    QVERIFY(crashed.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(channelAnswers(), 60000);
    crashed.kill();
    QVERIFY(crashed.waitForFinished());
    QVERIFY(!channelAnswers());

    // The next start recovers both and opens its sign-in dialog, which
    // asks for the version first.
    server.clearRequests();
    QProcess first;
    startProgram(first);
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(channelAnswers(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests("/api/rurudi/versionrecord/fullsearch").size(), 1, 30000);

    QProcess second;
    startProgram(second);
    QVERIFY(second.waitForFinished(30000));
    const QString secondOutput = QString::fromLocal8Bit(second.readAll());
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 255);
    QVERIFY2(secondOutput.contains(QString::fromUtf8("客户端已经在运行.")), qPrintable(secondOutput));

    QByteArray firstOutput;
    QTRY_VERIFY_WITH_TIMEOUT((firstOutput += first.readAll()).contains("main recv cmd,  \"001\""), 10000);
    QCOMPARE(first.state(), QProcess::Running);
    // The second copy asked nothing of the school.
    QCOMPARE(server.requests("/api/rurudi/versionrecord/fullsearch").size(), 1);
    QCOMPARE(server.requests("/api/oas/login/login").size(), 0);
    QVERIFY(QFile::exists(other.fullServerName()));
    QVERIFY(!other.hasPendingConnections());
    QVERIFY(!other.waitForNewConnection(0));
    first.terminate();
    if (!first.waitForFinished(10000))
        first.kill();
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
