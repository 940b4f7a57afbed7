#include "DemoServer.h"
#include "DemoTroubleRequest.h"
#include "NetLogHelper.h"

#include <QSignalSpy>
#include <QtTest>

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
};

QTEST_GUILESS_MAIN(TstNetLog)
#include "tst_netlog.moc"
