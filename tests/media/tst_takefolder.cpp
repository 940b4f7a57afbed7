// The recordings folder at start: takes older than a week go unless their
// upload is pending, whatever left them (given up, closed during a take, a
// crash mid-fragment); markers without a take go; anything else stays; each
// removal is in the program's log.

#include "KvLog.h"
#include "TakeFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool writeFile(const QString &path, const QByteArray &content, const QDateTime &modified)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return file.setFileTime(modified, QFileDevice::FileModificationTime);
}

QString logText()
{
    QFile file(kvLog ? kvLog->logFilePath() : QString());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestTakeFolder : public QObject
{
    Q_OBJECT

private slots:
    void oldTakesGoPendingOnesStay_data();
    void oldTakesGoPendingOnesStay();
    void markersFollowTheTake();
    void newTakesNeverOverwrite();
};

void TestTakeFolder::oldTakesGoPendingOnesStay_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("ageDays");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("stays");

    QTest::newRow("a week and a day, given up") << "20250101093000.mp4" << 8 << false << false;
    QTest::newRow("a month, a voice take") << "20241201093000.aac" << 30 << false << false;
    QTest::newRow("a voice take renamed for sending") << "20241202093000.mp3" << 9 << false << false;
    QTest::newRow("cut off by a crash mid-fragment") << "20250102093000_1.mp4" << 8 << false << false;
    QTest::newRow("old, its upload failed") << "20250103093000.mp4" << 40 << true << true;
    QTest::newRow("six days") << "20250104093000.mp4" << 6 << false << true;
    QTest::newRow("today, being recorded") << "20250105093000.mp4" << 0 << false << true;
    QTest::newRow("not a take") << "notes.txt" << 60 << false << true;
}

void TestTakeFolder::oldTakesGoPendingOnesStay()
{
    QFETCH(QString, name);
    QFETCH(int, ageDays);
    QFETCH(bool, pending);
    QFETCH(bool, stays);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDateTime now = QDateTime::currentDateTime();
    const QString take = dir.filePath(name);
    // a take cut off by a crash: an MP4 index and half a fragment
    QVERIFY(writeFile(take, QByteArray("\0\0\0\x1c" "ftypisom", 12) + QByteArray(5000, 'x'),
                      now.addDays(-ageDays).addSecs(-60)));
    if (pending)
        QVERIFY(writeFile(take + ".pending", QByteArray(), now.addDays(-ageDays)));
    // a neighbour that always stays
    QVERIFY(writeFile(dir.filePath("20991231235959.mp4"), "fresh", now));

    const QStringList removed = TakeFolder::cleanUp(dir.path(), TakeFolder::MaxAgeDays, now);
    QCOMPARE(QFile::exists(take), stays);
    QCOMPARE(removed.contains(take), !stays);
    QCOMPARE(removed.size(), stays ? 0 : 1);
    QVERIFY(QFile::exists(dir.filePath("20991231235959.mp4")));
    QCOMPARE(QFile::exists(take + ".pending"), pending);
    if (!stays)
        QVERIFY2(logText().contains(QStringLiteral("old take removed: ") + take), qPrintable(take));
    if (pending)
        QVERIFY(logText().contains(QStringLiteral("old take kept, its upload is pending: ") + take));
}

void TestTakeFolder::markersFollowTheTake()
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    const QString take = dir.filePath("20250101093000.mp4");
    QVERIFY(writeFile(take, "take", now.addDays(-10)));
    TakeFolder::markPending(take);
    QVERIFY(TakeFolder::isPending(take));
    QVERIFY(TakeFolder::cleanUp(dir.path(), TakeFolder::MaxAgeDays, now).isEmpty());
    QVERIFY(QFile::exists(take));

    // given up by the teacher: the next start removes it
    TakeFolder::clearPending(take);
    QVERIFY(!TakeFolder::isPending(take));
    QCOMPARE(TakeFolder::cleanUp(dir.path(), TakeFolder::MaxAgeDays, now), QStringList{take});

    // sent and deleted by its host: the marker left behind goes
    const QString sent = dir.filePath("20250102093000.mp4");
    TakeFolder::markPending(sent);
    QVERIFY(QFile::exists(sent + ".pending"));
    QVERIFY(TakeFolder::cleanUp(dir.path(), TakeFolder::MaxAgeDays, now).isEmpty());
    QVERIFY(!QFile::exists(sent + ".pending"));

    // a folder that does not exist is nothing to clean
    QVERIFY(TakeFolder::cleanUp(dir.filePath("none"), TakeFolder::MaxAgeDays, now).isEmpty());
}

void TestTakeFolder::newTakesNeverOverwrite()
{
    const QString first = TakeFolder::newTakePath("aac", {"mp3"});
    QVERIFY(first.startsWith(TakeFolder::path()));
    QVERIFY(first.endsWith(".aac"));
    // the same second: a voice take sent as ".mp3" still holds the name
    const QString sentName = first.left(first.size() - 3) + "mp3";
    QVERIFY(writeFile(sentName, "sent", QDateTime::currentDateTime()));
    const QString second = TakeFolder::newTakePath("aac", {"mp3"});
    QFile::remove(sentName);
    if (QFileInfo(second).baseName().startsWith(QFileInfo(first).baseName()))
        QVERIFY2(second != first, qPrintable(second));
}

QTEST_GUILESS_MAIN(TestTakeFolder)
#include "tst_takefolder.moc"
