#include "DemoServer.h"
#include "NetLogHelper.h"

#include <QSignalSpy>
#include <QtTest>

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
        NetLogHelper *helper = NetLogHelper::instance();
        helper->setCollector(demo.baseUrl());
        helper->prepareSign();
        QSignalSpy done(helper, &NetLogHelper::uploadLogsFinished);

        helper->uploadDisplayLogs(QStringLiteral("[{\"pageid\":\"MainWindow\"}]"));
        QVERIFY(done.wait());
        QCOMPARE(done.last(), (QVariantList{true, 200}));

        // A full batch: ten records, close to 10,000 bytes.
        QStringList records;
        for (int i = 0; i < 10; ++i)
            records << QStringLiteral("{\"n\":%1,\"pad\":\"%2\"}").arg(i).arg(QString(980, QLatin1Char('x')));
        helper->uploadNetworkLogs(QLatin1Char('[') + records.join(QLatin1Char(',')) + QLatin1Char(']'));
        QVERIFY(done.wait());
        QCOMPARE(done.last(), (QVariantList{true, 200}));
        QCOMPARE(demo.requests(QStringLiteral("/appid/c.gif")).size(), 1);

        helper->uploadOperationLogs(QStringLiteral("not json"));
        QVERIFY(done.wait());
        QCOMPARE(done.last().at(0).toBool(), false);
        QCOMPARE(done.last().at(1).toInt(), 400);
    }
};

QTEST_GUILESS_MAIN(TstNetLog)
#include "tst_netlog.moc"
