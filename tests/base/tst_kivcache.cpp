/*
 * Tests KivCache over a SQLite file. Each channel it opens is a table, and the test reads the
 * file's table list through a separate probe connection. The cases cover opening the file, opening
 * channels again or under a bad name, moving to another file, and the closed state left by an
 * empty or unreachable path.
 */
#include "KivCache.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

class TstKivCache : public QObject
{
    Q_OBJECT
private slots:
    void opensFileAndChannels();
    void failuresLeaveClosedCache();
};

// The inner scope ends the QSqlDatabase handle and its query before removeDatabase; without it Qt
// warns that the connection is still in use. Tables named with sqlite_ are left out of the list.
static QStringList tables(const QString &path)
{
    QStringList names;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "probe");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'",
                        db);
            while (q.next())
                names << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("probe");
    return names;
}

void TstKivCache::opensFileAndChannels()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cache.db");
    KivCache cache(path);
    QVERIFY(cache.isOpen());
    QVERIFY(QFile::exists(path));
    // A new file has no tables until a channel is opened.
    QCOMPARE(tables(path), QStringList());

    QCOMPARE(cache.openChannelUnlocked("images"), 0);
    // Opening the same channel again also returns 0 and makes no second table.
    QCOMPARE(cache.openChannelUnlocked("images"), 0);
    QCOMPARE(tables(path), QStringList{"images"});
    // A channel name is a plain identifier; anything else is refused.
    QCOMPARE(cache.openChannelUnlocked("x(id); DROP TABLE images; --"), -1);
    QCOMPARE(tables(path), QStringList{"images"});

    // Moving to another file opens the known channels there.
    const QString other = dir.filePath("other.db");
    // The switch re-creates every known channel, here "images", in the new file.
    QVERIFY(cache.setCachedFileUnlocked(other));
    QCOMPARE(tables(other), QStringList{"images"});
    cache.close();
    QVERIFY(!cache.isOpen());
}

void TstKivCache::failuresLeaveClosedCache()
{
    QTemporaryDir dir;
    KivCache empty{QString()};
    QVERIFY(!empty.isOpen());
    // A cache with an empty path creates no file in the directory.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

    KivCache missing(dir.filePath("no/such/dir/cache.db"));
    QVERIFY(!missing.isOpen());
    // A closed cache refuses channels with -1.
    QCOMPARE(missing.openChannelUnlocked("images"), -1);
}

QTEST_MAIN(TstKivCache)
#include "tst_kivcache.moc"
