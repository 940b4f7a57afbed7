#include <QLocalSocket>
#include <QProcess>
#include <QtTest>

// Runs the real program twice: the second start asks the running one to
// come to the front and ends with -1.
class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void secondStartRaisesTheFirst();

private:
    static bool channelAnswers()
    {
        QLocalSocket probe;
        probe.connectToServer(QStringLiteral("muti_pavik_server"));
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

    // A copy that crashes leaves its lock and its socket behind.
    QProcess crashed;
    startProgram(crashed);
    QVERIFY(crashed.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(channelAnswers(), 60000);
    crashed.kill();
    QVERIFY(crashed.waitForFinished());
    QVERIFY(!channelAnswers());

    // The next start recovers both.
    QProcess first;
    startProgram(first);
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(channelAnswers(), 60000);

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
    first.terminate();
    if (!first.waitForFinished(10000))
        first.kill();
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
