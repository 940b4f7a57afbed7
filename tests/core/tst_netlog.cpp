#include "DemoServer.h"
#include "DemoTroubleRequest.h"
#include "NetLogHelper.h"
#include "Worker.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A full batch: ten records, close to 10,000 bytes.
QString fullBatch()
{
    QStringList records;
    for (int i = 0; i < 10; ++i)
        records << QStringLiteral("{\"n\":%1,\"pad\":\"%2\"}").arg(i).arg(QString(980, QLatin1Char('x')));
    return QLatin1Char('[') + records.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The shared upload client, sending to the demo school's collector.
NetLogHelper *helperFor(const DemoServer &demo)
{
    NetLogHelper *helper = NetLogHelper::instance();
    helper->setCollector(demo.baseUrl());
    helper->prepareSign();
    return helper;
}

// The records the demo school's collector keeps, in order.
QStringList keptRecords(const DemoServer &demo)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(demo.url(QStringLiteral("/__demo/logs"))));
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!reply->isFinished() && !done.wait(10000))
        return {QStringLiteral("no answer")};
    QStringList records;
    for (const QJsonValue &batch : QJsonDocument::fromJson(reply->readAll()).array()) {
        for (const QJsonValue &record : batch.toObject().value(QStringLiteral("records")).toArray())
            records << QString::fromUtf8(QJsonDocument(record.toObject()).toJson(QJsonDocument::Compact));
    }
    reply->deleteLater();
    return records;
}

int rowCount(const QString &dbPath)
{
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
        db.setDatabaseName(dbPath);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT count(*) FROM log")) && query.next())
            rows = query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rows"));
    return rows;
}

// A log worker started on this thread, the upload client's (the program
// runs it on a thread of its own).
Worker *startWorker(const QString &dbPath, const DemoServer &demo)
{
    auto *worker = new Worker(dbPath, demo.baseUrl());
    worker->setUploadInterval(20);
    worker->doWorkInsert();
    worker->doWorkTake();
    return worker;
}

} // namespace

// The log upload client against the demo school's collector, which checks
// the signing headers.
class TstNetLog : public QObject
{
    Q_OBJECT

private slots:
    void collectorTakesSignedBatches()
    {
        DemoServer demo;
        QVERIFY(demo.isRunning());
        NetLogHelper *helper = helperFor(demo);
        QSignalSpy done(helper, &NetLogHelper::uploadLogsFinished);

        helper->uploadDisplayLogs(QStringLiteral("[{\"pageid\":\"MainWindow\"}]"));
        QVERIFY(done.wait());
        QCOMPARE(done.last(), (QVariantList{true, 200}));

        helper->uploadNetworkLogs(fullBatch());
        QVERIFY(done.wait());
        QCOMPARE(done.last(), (QVariantList{true, 200}));
        QCOMPARE(demo.requests(QStringLiteral("/appid/c.gif")).size(), 1);

        helper->uploadOperationLogs(QStringLiteral("not json"));
        QVERIFY(done.wait());
        QCOMPARE(done.last().at(0).toBool(), false);
        QCOMPARE(done.last().at(1).toInt(), 400);
    }

    void troubledCollectorHasNotTakenTheBatch_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("status");
        // the batch read half-way, then the connection drops after a 200 head
        QTest::newRow("cut") << QStringLiteral("cut") << 200;
        QTest::newRow("unavailable") << QStringLiteral("unavailable") << 503;
        // a 200 whose envelope says the collector failed
        QTest::newRow("refused with 200") << QStringLiteral("error") << 200;
    }

    // An upload the collector did not confirm whole is reported failed (its
    // rows stay for a later cycle); the next one goes through.
    void troubledCollectorHasNotTakenTheBatch()
    {
        QFETCH(QString, mode);
        QFETCH(int, status);
        DemoServer demo;
        QVERIFY(demo.isRunning());
        NetLogHelper *helper = helperFor(demo);
        QSignalSpy done(helper, &NetLogHelper::uploadLogsFinished);
        const QString path = QStringLiteral("/appid/b.gif");
        QVERIFY(demoTrouble(&demo, path, mode, 1));

        const QString batch = fullBatch();
        helper->uploadOperationLogs(batch);
        QVERIFY(done.wait(20000));
        QCOMPARE(done.last().at(0).toBool(), false);
        QCOMPARE(done.last().at(1).toInt(), status);

        helper->uploadOperationLogs(batch);
        QVERIFY(done.wait(20000));
        QCOMPARE(done.last(), (QVariantList{true, 200}));
        QCOMPARE(demo.requests(path).size(), 2);
    }

    // The program closed while the answer to an upload was awaited, after
    // the collector had stored the batch: the rows stay and are sent again
    // at the next start, and the collector keeps each record once (a record
    // is known by its text).
    void batchSentAgainAfterACutIsKeptOnce()
    {
        DemoServer demo;
        QVERIFY(demo.isRunning());
        QTemporaryDir dir;
        const QString dbPath = dir.filePath(QStringLiteral("pavik_1.1.db"));
        const QString path = QStringLiteral("/appid/b.gif");
        QVERIFY(demoTrouble(&demo, path, QStringLiteral("hold")));

        Worker *first = startWorker(dbPath, demo);
        QStringList records;
        for (int i = 0; i < 3; ++i) {
            records << QStringLiteral("{\"n\":%1,\"timestamp\":\"%2\"}").arg(i).arg(QDateTime::currentMSecsSinceEpoch());
            first->enqueue(records.last(), 1);
        }
        QTRY_COMPARE(demo.requests(path).size(), 1);
        delete first; // closed with the upload in flight
        QCOMPARE(rowCount(dbPath), 3);
        QSignalSpy answered(NetLogHelper::instance(), &NetLogHelper::uploadLogsFinished);
        QVERIFY(demoTrouble(&demo, path, QString()));
        // the collector stored the batch and answered no one
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, 20000);
        QCOMPARE(keptRecords(demo), records);
        QCOMPARE(rowCount(dbPath), 3);

        std::unique_ptr<Worker> next(startWorker(dbPath, demo));
        QTRY_COMPARE(rowCount(dbPath), 0);
        QCOMPARE(demo.requests(path).size(), 2);
        QCOMPARE(keptRecords(demo), records);
    }
};

QTEST_GUILESS_MAIN(TstNetLog)
#include "tst_netlog.moc"
