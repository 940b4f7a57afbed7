/*
 * Exercises KvLog, the file logger. It keeps only trace, warn and error lines, each stamped with
 * its own second and ending in CR LF, in a timestamped file under logs/main of the folder it is
 * given. It names functions by trimming compiler signatures with kvFunctionName, keeps lines whole
 * across threads and cuts overlong ones. NoticeRecorder registers as the AppContext instance and
 * collects the failure notices the logger passes on. Without a usable folder the logger keeps no
 * file.
 */
#include "AppContext.h"
#include "KvLog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

// The program as the logger sees it: only the notices it was asked to show.
class NoticeRecorder : public AppContext
{
public:
    // Registers itself as the process-wide AppContext while alive and clears it on destruction, so
    // one recorder exists at a time and must not outlive its test.
    NoticeRecorder() { AppContext::setInstance(this); }
    ~NoticeRecorder() override { AppContext::setInstance(nullptr); }
    UserInfo *userInfo() const override { return nullptr; }
    KivAppInfo *appInfo() const override { return nullptr; }
    QString appDir() const override { return QString(); }
    KivFileDownloader *fileDownloader() const override { return nullptr; }
    void showFailureNotice(const QString &title, const QString &text) override
    {
        // Title and text are joined by a bar so that one string comparison checks both.
        notices.append(title + QLatin1Char('|') + text);
    }
    QStringList notices;
};

class TstKvLog : public QObject
{
    Q_OBJECT

private:
    static QByteArray contents(const KvLog &log)
    {
        QFile file(log.logFilePath());
        // Returns empty when the file cannot be opened, as when the logger had no folder.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void writesTraceWarnErrorOnly()
    {
        QTemporaryDir home;
        KvLog log(home.path());
        const QString path = log.logFilePath();
        // The file name carries the year and then five two-digit groups.
        QVERIFY(QRegularExpression(QStringLiteral("/logs/main/kiv_\\d{4}(_\\d\\d){5}\\.log\\.txt$")).match(path).hasMatch());
        QVERIFY(path.startsWith(home.path()));

        log.verbose(__FILE__, __LINE__, "F::v", nullptr, "hidden %d", 1);
        log.info(__FILE__, __LINE__, "F::i", nullptr, "hidden %d", 2);
        log.trace(__FILE__, __LINE__, "F::t", nullptr, "shown %d", 3);
        log.warn(__FILE__, __LINE__, "F::w", nullptr, "shown %s", "four");
        // A non-null fifth argument appears as its own bracketed part between the function name
        // and the message.
        log.error(__FILE__, __LINE__, "F::e", "more", "shown %d", 5);

        const QList<QByteArray> lines = contents(log).split('\n');
        QCOMPARE(lines.size(), 4); // three lines and what follows the last LF
        const QString stamp = QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]");
        QVERIFY(QRegularExpression(stamp + QStringLiteral("\\[trace\\]\\[F::t\\]shown 3\\r$")).match(QString::fromUtf8(lines[0])).hasMatch());
        QVERIFY(QRegularExpression(stamp + QStringLiteral("\\[warn\\]\\[F::w\\]shown four\\r$")).match(QString::fromUtf8(lines[1])).hasMatch());
        QVERIFY(QRegularExpression(stamp + QStringLiteral("\\[error\\]\\[F::e\\]\\[more\\]shown 5\\r$")).match(QString::fromUtf8(lines[2])).hasMatch());
        QVERIFY(lines[3].isEmpty());
    }

    // Each line carries the time it was written: a line of the next second
    // does not take the time of the one before.
    void linesCarryTheirSecond()
    {
        QTemporaryDir home;
        KvLog log(home.path());
        const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
        // Characters 1 to 19 are the stamp inside the leading bracket. The fixed-width yyyy-MM-dd
        // hh:mm:ss form sorts as text in time order, which the comparisons below rely on.
        auto stampOf = [](const QByteArray &line) { return QString::fromUtf8(line.mid(1, 19)); };
        const qint64 first = QDateTime::currentSecsSinceEpoch();
        log.trace(__FILE__, __LINE__, "F::t", nullptr, "first");
        // Waits until the clock passes the second of the first line, so the next line must carry a
        // later stamp.
        QTRY_VERIFY(QDateTime::currentSecsSinceEpoch() > first);
        const QString before = QDateTime::currentDateTime().toString(format);
        log.trace(__FILE__, __LINE__, "F::t", nullptr, "second");
        const QString after = QDateTime::currentDateTime().toString(format);
        const QList<QByteArray> lines = contents(log).split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(stampOf(lines[0]) < before, lines[0].constData());
        const QString stamp = stampOf(lines[1]);
        // The stamp must match the clock read just before or just after the write, since the
        // second may tick in between.
        QVERIFY2(stamp == before || stamp == after, lines[1].constData());
    }

    void functionNames_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("member") << QByteArray("void NetBaseHelper::toPost(NetRequestUserData*, const QByteArray&)")
                                << QByteArray("NetBaseHelper::toPost");
        QTest::newRow("virtual const") << QByteArray("virtual bool Worker::busy() const") << QByteArray("Worker::busy");
        QTest::newRow("constructor") << QByteArray("Worker::Worker(const QString&, QObject*)") << QByteArray("Worker::Worker");
        QTest::newRow("pointer result") << QByteArray("const char* NetRequestUserData::typeKey() const")
                                        << QByteArray("NetRequestUserData::typeKey");
        QTest::newRow("template result") << QByteArray("QList<QPair<QString, int> > Worker::take(int)")
                                         << QByteArray("Worker::take");
        QTest::newRow("template function") << QByteArray("void f(T) [with T = QMap<int, int>]") << QByteArray("f");
        QTest::newRow("lambda") << QByteArray("Worker::doWorkInsert()::<lambda()>") << QByteArray("Worker::doWorkInsert");
        QTest::newRow("call operator") << QByteArray("void Functor::operator()(int)") << QByteArray("Functor::operator()");
        QTest::newRow("less operator") << QByteArray("bool Item::operator<(const Item&) const")
                                       << QByteArray("Item::operator<");
        QTest::newRow("plain name") << QByteArray("main") << QByteArray("main");
    }

    void functionNames()
    {
        QFETCH(QByteArray, signature);
        QFETCH(QByteArray, name);
        char out[256];
        // A 256-byte buffer holds every name here in full.
        QCOMPARE(QByteArray(kvFunctionName(signature.constData(), out, sizeof out)), name);
        char small[8];
        // An 8-byte buffer leaves room for 7 characters and the terminator, so "Worker::busy" is
        // cut to "Worker:".
        QCOMPARE(QByteArray(kvFunctionName(signature.constData(), small, sizeof small)), name.left(7));
    }

    // The program's logger names the calling function without its signature.
    void macroLinesNameTheFunction()
    {
        // kvLog is the program's global logger, and it must already exist because this test
        // creates none.
        QVERIFY(kvLog);
        KV_WARN("macro %d", 42);
        QFile file(kvLog->logFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // The file ends with LF, so the last written line is the second-to-last piece of the
        // split.
        QVERIFY(lines.size() >= 2);
        QVERIFY2(lines.at(lines.size() - 2).endsWith("[warn][TstKvLog::macroLinesNameTheFunction]macro 42\r"),
                 lines.at(lines.size() - 2).constData());
    }

    void threadsWriteWholeLines()
    {
        QTemporaryDir home;
        KvLog log(home.path());
        auto run = [&log](const char *word) {
            for (int i = 0; i < 300; ++i)
                log.trace(__FILE__, __LINE__, "T::run", nullptr, "%s-%d-%s", word, i, word);
        };
        std::thread a(run, "alpha");
        std::thread b(run, "beta");
        a.join();
        b.join();
        const QList<QByteArray> lines = contents(log).split('\n');
        // Two threads of 300 lines each give 600 lines plus the empty piece after the final LF.
        QCOMPARE(lines.size(), 601);
        // The backreference requires the same word before and after the number, so a line spliced
        // from both threads fails.
        const QRegularExpression whole(QStringLiteral("^\\[[^\\]]+\\]\\[trace\\]\\[T::run\\](alpha|beta)-\\d+-\\1\\r$"));
        for (int i = 0; i < 600; ++i)
            QVERIFY2(whole.match(QString::fromUtf8(lines[i])).hasMatch(), lines[i].constData());
    }

    void longLineKeepsItsEnd()
    {
        QTemporaryDir home;
        KvLog log(home.path());
        const QByteArray big(500000, 'x');
        log.trace(__FILE__, __LINE__, "F::big", nullptr, "%s", big.constData());
        log.trace(__FILE__, __LINE__, "F::next", nullptr, "after");
        const QList<QByteArray> lines = contents(log).split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].endsWith('\r'));
        // The 500000-byte message is cut so that the line with its LF fits in 409600 bytes. It
        // still keeps its CR ending, and the next line stays separate.
        QVERIFY(lines[0].size() + 1 <= 409600);
        QVERIFY(lines[1].endsWith("[F::next]after\r"));
    }

    // The logger only reports its failure; the program shows it, once.
    void failureIsShownByTheProgram()
    {
        NoticeRecorder program;
        QTemporaryDir home;
        // An ordinary file at the folder path makes creating the log folders under it fail.
        QFile blocker(home.filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        KvLog log(blocker.fileName());
        // The notice may arrive after the constructor returns, hence the waiting compare.
        QTRY_COMPARE(program.notices, QStringList{QStringLiteral("错误|创建日志目录失败")});
        // Running pending events once more shows that no second notice was queued.
        QCoreApplication::processEvents();
        QCOMPARE(program.notices.size(), 1);
    }

    void withoutDirectoryWritesConsoleOnly()
    {
        QTemporaryDir home;
        QFile blocker(home.filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        KvLog log(blocker.fileName());
        // With no folder there is no log file path, and logging an error must not create the
        // folder.
        QVERIFY(log.logFilePath().isEmpty());
        log.error(__FILE__, __LINE__, "F::e", nullptr, "still printed");
        QVERIFY(!QDir(blocker.fileName() + QStringLiteral("/logs")).exists());
    }
};

QTEST_GUILESS_MAIN(TstKvLog)
#include "tst_kvlog.moc"
