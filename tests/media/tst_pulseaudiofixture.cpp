// The PulseAudio fixture's processes (the daemon, sox, pacat) end with the
// test that started them, even when it is killed outright and no destructor
// runs: a test that starts the fixture in a child process, kills the child
// with SIGKILL and looks for what is left.

#include "PulseAudioFixture.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QMap>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace {

const char *const kHold = "--hold-fixture";
const char *const kMarkVariable = "KIV_FIXTURE_PROBE";

// The live processes (not zombies) whose environment holds mark: the ones
// the child started inherit it. pid -> command name.
QMap<qint64, QString> processesMarked(const QByteArray &mark)
{
    QMap<qint64, QString> found;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        bool number = false;
        const qint64 pid = it.fileName().toLongLong(&number);
        if (!number)
            continue;
        QFile environ(it.filePath() + QStringLiteral("/environ"));
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(mark))
            continue;
        QFile stat(it.filePath() + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ...": the state follows the last parenthesis
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        if (close < 0 || line.mid(close + 2, 1) == "Z")
            continue;
        const int open = line.indexOf('(');
        found.insert(pid, QString::fromLocal8Bit(line.mid(open + 1, close - open - 1)));
    }
    return found;
}

QString describe(const QMap<qint64, QString> &processes)
{
    QStringList parts;
    for (auto it = processes.begin(); it != processes.end(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    return parts.join(QStringLiteral(", "));
}

// the child: starts the fixture, says so, and waits to be killed
int holdFixture(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PulseAudioFixture pulse;
    if (!pulse.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(pulse.errorString()));
        return 1;
    }
    std::printf("started\n");
    std::fflush(stdout);
    return app.exec();
}

} // namespace

class TestPulseAudioFixture : public QObject
{
    Q_OBJECT

private slots:
    void processesEndWithKilledTest();
};

void TestPulseAudioFixture::processesEndWithKilledTest()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QByteArray mark = QByteArray(kMarkVariable) + '=' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QString::fromLatin1(kMarkVariable), QString::fromLatin1(mark.mid(mark.indexOf('=') + 1)));

    QProcess holder;
    holder.setProcessEnvironment(env);
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kHold)});
    QVERIFY(holder.waitForStarted(10000));
    QByteArray said;
    QTRY_VERIFY2_WITH_TIMEOUT((said += holder.readAllStandardOutput()).contains("started")
                                  || holder.state() == QProcess::NotRunning,
                              "the fixture does not start", 60000);
    QVERIFY2(said.contains("started"), "the fixture did not start (see its error above)");

    const QMap<qint64, QString> running = processesMarked(mark);
    const QStringList names = running.values();
    for (const char *name : {"pulseaudio", "sox", "pacat"})
        QVERIFY2(names.contains(QLatin1String(name)), qPrintable(name + QStringLiteral(" not among ") + describe(running)));

    // whatever the outcome, nothing of the child outlives this test
    const auto cleanup = qScopeGuard([&mark] {
        const QList<qint64> pids = processesMarked(mark).keys();
        for (qint64 pid : pids)
            ::kill(pid_t(pid), SIGKILL);
    });

    // killed outright: no destructor runs
    ::kill(pid_t(holder.processId()), SIGKILL);
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitStatus(), QProcess::CrashExit);

    QMap<qint64, QString> left;
    QTRY_VERIFY2_WITH_TIMEOUT((left = processesMarked(mark)).isEmpty(),
                              qPrintable(QStringLiteral("left behind: ") + describe(left)), 10000);
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], kHold) == 0)
        return holdFixture(argc, argv);
    QCoreApplication app(argc, argv);
    TestPulseAudioFixture test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pulseaudiofixture.moc"
