#include "Database.h"
#include "KvLog.h"
#include "KivTestApp.h"
#include "LogCollector.h"
#include "LogDatabaseManager.h"

#include <QCryptographicHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

class TstLogStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    LogCollector m_collector;
    QSqlDatabase m_view;

    // The rows of the table "log": log_id -> log_data.
    QMap<QString, QString> rows()
    {
        QMap<QString, QString> out;
        QSqlQuery q(m_view);
        q.exec(QStringLiteral("SELECT log_id, log_data FROM log"));
        while (q.next())
            out.insert(q.value(0).toString(), q.value(1).toString());
        return out;
    }

    static QString record(const QString &tag, int size = 0)
    {
        QString text = QStringLiteral("{\"tag\":\"%1\",\"pad\":\"\"}").arg(tag);
        if (size > text.size())
            text.insert(text.size() - 2, QString(size - text.size(), QLatin1Char('x')));
        return text;
    }

    int timesSent(const QString &tag) const
    {
        int n = 0;
        for (const QJsonObject &r : m_collector.records())
            n += r.value(QStringLiteral("tag")).toString() == tag;
        return n;
    }

private slots:
    void initTestCase()
    {
        m_collector.configure();
        Database::instance(m_dir.filePath(QStringLiteral("pavik_1.1.db")));
        LogDatabaseManager::instance()->setUploadInterval(30);
        m_view = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("view"));
        m_view.setDatabaseName(m_dir.filePath(QStringLiteral("pavik_1.1.db")));
        QVERIFY(m_view.open());
    }

    // Runs first: the collector does not listen yet.
    void rowsWaitWhileCollectorIsDown()
    {
        for (int i = 0; i < 3; ++i)
            LogDatabaseManager::instance()->enqueue(record(QStringLiteral("down%1").arg(i)), 1);
        QTRY_COMPARE(rows().size(), 3);
        QTest::qWait(400); // several upload cycles of every type
        const QStringList ids = rows().keys();
        QCOMPARE(ids.size(), 3);
        QStringList ends;
        for (const QString &id : ids)
            ends << id.right(1);
        ends.sort();
        QCOMPARE(ends, (QStringList{"0", "1", "2"}));

        QVERIFY(m_collector.start());
        QTRY_VERIFY(rows().isEmpty());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(timesSent(QStringLiteral("down%1").arg(i)), 1);
    }

    void batchesByTypeAndSize()
    {
        const int before = m_collector.batches().size();
        for (int i = 0; i < 12; ++i)
            LogDatabaseManager::instance()->enqueue(record(QStringLiteral("op%1").arg(i)), 1);
        for (int i = 0; i < 5; ++i)
            LogDatabaseManager::instance()->enqueue(record(QStringLiteral("big%1").arg(i), 3000), 0);
        for (int i = 0; i < 2; ++i)
            LogDatabaseManager::instance()->enqueue(record(QStringLiteral("net%1").arg(i)), 2);
        QTRY_VERIFY(m_collector.batches().size() >= before + 5 && rows().isEmpty());

        const QList<LogCollector::Batch> batches = m_collector.batches().mid(before);
        QMap<QString, QList<int>> sizes;
        QString stamp;
        for (const LogCollector::Batch &b : batches) {
            QVERIFY(b.records.size() <= 10);
            QVERIFY(!b.records.isEmpty());
            int bytes = 0;
            for (const QJsonValue &v : b.records) {
                bytes += QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).size();
                const QString tag = v.toObject().value(QStringLiteral("tag")).toString();
                const QString expected = tag.startsWith(QLatin1String("big")) ? "/appid/a.gif"
                                         : tag.startsWith(QLatin1String("op")) ? "/appid/b.gif" : "/appid/c.gif";
                QCOMPARE(b.path, expected);
            }
            QVERIFY(bytes <= 10000);
            sizes[b.path] << b.records.size();

            QCOMPARE(b.headers.value("x-log-appid"), QStringLiteral("5368824"));
            QCOMPARE(b.headers.value("content-type"), QStringLiteral("application/x-www-form-urlencoded"));
            const QString ts = b.headers.value("x-log-timestamp");
            if (stamp.isEmpty())
                stamp = ts;
            QCOMPARE(ts, stamp); // one signature for the whole run
            const QByteArray sign = QCryptographicHash::hash(
                ("5368824&" + ts + "5e0c9a7b13d4f2868ab1c0e3d7f95a24").toUtf8(), QCryptographicHash::Md5).toHex();
            QCOMPARE(b.headers.value("x-log-sign").toLatin1(), sign);
        }
        // Every record went once, in batches of its own type within the
        // bounds, and records waiting together went together. How the rows
        // split between batches depends on when the store's writes fall
        // between the uploads (on a busy machine the 19 records may reach
        // the table in two writes), so only the totals and the grouping
        // are fixed.
        const auto total = [&sizes](const char *path) {
            int n = 0;
            for (int size : sizes.value(QLatin1String(path)))
                n += size;
            return n;
        };
        QCOMPARE(total("/appid/b.gif"), 12);
        QCOMPARE(total("/appid/a.gif"), 5);
        QCOMPARE(total("/appid/c.gif"), 2);
        QVERIFY(*std::max_element(sizes["/appid/b.gif"].begin(), sizes["/appid/b.gif"].end()) > 1);
        for (int size : sizes.value("/appid/a.gif"))
            QVERIFY(size <= 3); // three of the big ones fill a batch's bytes
    }

    void contentIsSentUnencoded()
    {
        const QString text = QStringLiteral("{\"tag\":\"raw\",\"q\":\"a=1&b=2 中\"}");
        LogDatabaseManager::instance()->enqueue(text, 2);
        QTRY_COMPARE(timesSent(QStringLiteral("raw")), 1);
        bool found = false;
        for (const LogCollector::Batch &b : m_collector.batches())
            found = found || b.content == "[" + text.toUtf8() + "]";
        QVERIFY(found);
    }

    // The log thread has a connection of its own: a transaction of the main
    // thread's store neither takes in log rows nor loses them on rollback.
    void ownConnectionBesideMainThreadTransaction()
    {
        Database *db = Database::instance();
        QVERIFY(db->open());
        db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS question_message (id TEXT)"));
        QVERIFY(db->transaction());
        QVERIFY(db->exec(QStringLiteral("INSERT INTO question_message VALUES ('q1')")).isActive());
        LogDatabaseManager::instance()->enqueue(record(QStringLiteral("beside")), 2);
        QTest::qWait(300); // the log thread waits for the lock meanwhile
        QVERIFY(QSqlDatabase::database().rollback());
        QTRY_COMPARE(timesSent(QStringLiteral("beside")), 1);
        QTRY_VERIFY(rows().isEmpty());
        QSqlQuery count = db->exec(QStringLiteral("SELECT COUNT(*) FROM question_message"));
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 0);
    }

    void oversizedRecordIsDropped()
    {
        LogDatabaseManager::instance()->enqueue(record(QStringLiteral("over"), 10001), 0);
        LogDatabaseManager::instance()->enqueue(record(QStringLiteral("limit"), 10000), 0);
        QTRY_COMPARE(timesSent(QStringLiteral("limit")), 1);
        QTRY_VERIFY(rows().isEmpty());
        QCOMPARE(timesSent(QStringLiteral("over")), 0);
    }

    void serverErrorKeepsRowsRefusalDropsThem()
    {
        m_collector.setStatus(503);
        LogDatabaseManager::instance()->enqueue(record(QStringLiteral("retry")), 1);
        QTRY_VERIFY(timesSent(QStringLiteral("retry")) >= 2);
        QCOMPARE(rows().size(), 1);
        m_collector.setStatus(200);
        QTRY_VERIFY(rows().isEmpty());

        // A 200 whose envelope says the collector failed keeps the rows too;
        // once it takes them they leave, sent once more only.
        m_collector.setRefuseInBody(true);
        LogDatabaseManager::instance()->enqueue(record(QStringLiteral("refusedIn200")), 1);
        QTRY_VERIFY(timesSent(QStringLiteral("refusedIn200")) >= 2);
        QCOMPARE(rows().size(), 1);
        m_collector.setRefuseInBody(false);
        QTRY_VERIFY(rows().isEmpty());
        const int sent = timesSent(QStringLiteral("refusedIn200"));
        QTest::qWait(300);
        QCOMPARE(timesSent(QStringLiteral("refusedIn200")), sent);

        m_collector.setStatus(400);
        LogDatabaseManager::instance()->enqueue(record(QStringLiteral("refused")), 1);
        QTRY_COMPARE(timesSent(QStringLiteral("refused")), 1);
        QTRY_VERIFY(rows().isEmpty());
        QTest::qWait(300);
        QCOMPARE(timesSent(QStringLiteral("refused")), 1);
        m_collector.setStatus(200);
    }

    // While the collector fails, the program log gets one line with the
    // batch's size, never its text; the oldest rows go first, and a batch
    // that keeps failing is given up and counted so later rows can leave.
    void failingCollectorLogsOnceAndMovesOn()
    {
        QFile log(kvLog->logFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        log.seek(log.size());
        LogDatabaseManager::instance()->setGiveUpAfter(1500);
        m_collector.setStatus(503);
        for (int i = 0; i < 12; ++i)
            LogDatabaseManager::instance()->enqueue(record(QStringLiteral("stuck%1").arg(i)), 1);
        QTRY_VERIFY_WITH_TIMEOUT(timesSent(QStringLiteral("stuck0")) >= 3, 15000);
        QCOMPARE(timesSent(QStringLiteral("stuck10")), 0);
        QTRY_COMPARE_WITH_TIMEOUT(rows().size(), 2, 20000);
        QVERIFY(timesSent(QStringLiteral("stuck10")) <= 1);
        m_collector.setStatus(200);
        QTRY_VERIFY(rows().isEmpty());
        LogDatabaseManager::instance()->setGiveUpAfter(24 * 3600 * 1000LL);

        const QString written = QString::fromUtf8(log.readAll());
        QVERIFY2(!written.contains(QLatin1String("stuck")), qPrintable(written));
        QCOMPARE(written.count(QLatin1String("Upload log error")), 1);
        QVERIFY2(written.contains(QLatin1String("status 503, 10 rows")), qPrintable(written));
        QVERIFY2(written.contains(QLatin1String("gave up : 10 rows")), qPrintable(written));
    }

    // A record given as what makes its text is made on the log thread when
    // it is stored (not on the caller's), keeps its place among the records
    // given as text, and is dropped when too long, as they are.
    void recordsMadeOnTheLogThread()
    {
        QThread *madeOn = nullptr;
        auto made = [&madeOn](const QString &text) {
            return std::function<QString()>([&madeOn, text] {
                madeOn = QThread::currentThread();
                return text;
            });
        };
        m_collector.setStatus(503); // kept as rows, to be read in order
        LogDatabaseManager::instance()->enqueue(record(QStringLiteral("order0")), 2);
        LogDatabaseManager::instance()->enqueue(made(record(QStringLiteral("order1"))), 2);
        LogDatabaseManager::instance()->enqueue(made(record(QStringLiteral("order2"), 10001)), 2);
        LogDatabaseManager::instance()->enqueue(record(QStringLiteral("order3")), 2);
        QTRY_COMPARE(rows().size(), 3);
        QCOMPARE(madeOn, LogDatabaseManager::instance()->logThread());
        QSqlQuery q(m_view);
        QVERIFY(q.exec(QStringLiteral("SELECT log_data FROM log ORDER BY rowid")));
        QStringList tags;
        while (q.next())
            tags << QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object().value(QStringLiteral("tag")).toString();
        QCOMPARE(tags, (QStringList{"order0", "order1", "order3"}));
        m_collector.setStatus(200);
        QTRY_VERIFY(rows().isEmpty());
    }

    // The file refuses every insert for a while (as on a full disk): a
    // burst of 10,000 records waits, a line in the program log says so once,
    // and every record is stored, once, when the file takes them again.
    void recordsWaitWhileTheFileRefusesThem()
    {
        QFile log(kvLog->logFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        log.seek(log.size());
        m_collector.setStatus(503); // the rows stay, to be counted
        QSqlQuery q(m_view);
        QVERIFY2(q.exec(QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON log "
                                       "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;")),
                 qPrintable(q.lastError().text()));
        const int burst = 10000;
        for (int i = 0; i < burst; ++i)
            LogDatabaseManager::instance()->enqueue(record(QStringLiteral("full%1").arg(i)), i % 3);
        QString written;
        QTRY_VERIFY_WITH_TIMEOUT(
            (written += QString::fromUtf8(log.readAll())).contains(QLatin1String("Store log error")), 15000);
        LogDatabaseManager::instance()->enqueue(record(QStringLiteral("full%1").arg(burst)), 1);
        QVERIFY(rows().isEmpty());
        QVERIFY(q.exec(QStringLiteral("DROP TRIGGER full")));
        QTRY_COMPARE_WITH_TIMEOUT(rows().size(), burst + 1, 30000);
        QSet<QString> tags;
        for (const QString &data : rows())
            tags.insert(QJsonDocument::fromJson(data.toUtf8()).object().value(QStringLiteral("tag")).toString());
        QCOMPARE(tags.size(), burst + 1);
        for (int i = 0; i <= burst; ++i)
            QVERIFY(tags.contains(QStringLiteral("full%1").arg(i)));
        written += QString::fromUtf8(log.readAll());
        QCOMPARE(written.count(QLatin1String("Store log error")), 1);
        QVERIFY2(written.contains(QLatin1String("database or disk is full")), qPrintable(written));
        m_collector.setStatus(200);
    }

    // Runs last: it ends the log thread as the program's close does. Records
    // queued right before the close are stored, none lost (each is a row or
    // was sent already).
    void recordsQueuedAtCloseAreStored()
    {
        QThread *logThread = LogDatabaseManager::instance()->logThread();
        QVERIFY(logThread->isRunning());
        QCOMPARE(logThread->objectName(), QStringLiteral("kiv-log"));
        const int count = 200;
        for (int i = 0; i < count; ++i)
            LogDatabaseManager::instance()->enqueue(record(QStringLiteral("closing%1").arg(i)), 1);
        LogDatabaseManager::instance()->stop();
        QVERIFY(!logThread->isRunning());
        QStringList stored;
        for (const QString &data : rows())
            stored << data;
        const QString all = stored.join(QLatin1Char('\n'));
        for (int i = 0; i < count; ++i) {
            const QString tag = QStringLiteral("closing%1").arg(i);
            QVERIFY2(all.contains(QStringLiteral("\"%1\"").arg(tag)) || timesSent(tag) > 0, qPrintable(tag));
        }
    }
};

KIV_TEST_APP_MAIN(TstLogStore)
#include "tst_logstore.moc"
