/*
 * Tests QuitSignals, which takes over SIGTERM, SIGINT and SIGHUP while an instance is installed:
 * the first such signal is recorded and reported as quitRequested through the event loop, after
 * which all three default actions are back so a second signal ends the process. hasDefaultAction
 * reads a signal's current disposition with sigaction without changing it.
 */
#include "QuitSignals.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

bool hasDefaultAction(int sig)
{
    struct sigaction current = {};
    sigaction(sig, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

} // namespace

class TstQuitSignals : public QObject
{
    Q_OBJECT

private slots:
    void firstSignalIsQueued_data();
    void firstSignalIsQueued();
    void endGivesTheDefaultActionsBack();
};

void TstQuitSignals::firstSignalIsQueued_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TstQuitSignals::firstSignalIsQueued()
{
    QFETCH(int, signal);
    QuitSignals quit;
    QVERIFY(quit.isInstalled());
    QCOMPARE(QuitSignals::received(), 0);
    for (int sig : kSignals)
        QVERIFY(!hasDefaultAction(sig));
    QSignalSpy spy(&quit, &QuitSignals::quitRequested);

    // the handler returns at once: the notification comes from the event loop
    QCOMPARE(::raise(signal), 0);
    QCOMPARE(spy.count(), 0);
    // received() already holds the signal number, while the spy only fires once QTRY_COMPARE spins
    // the event loop.
    QCOMPARE(QuitSignals::received(), signal);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toInt(), signal);

    // a second signal, whichever, ends the process at once
    for (int sig : kSignals)
        QVERIFY2(hasDefaultAction(sig), qPrintable(QString::number(sig)));
    // Processing events again must not report the same signal a second time.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);
}

void TstQuitSignals::endGivesTheDefaultActionsBack()
{
    {
        QuitSignals quit;
        QVERIFY(quit.isInstalled());
        // only one at a time
        QuitSignals second;
        // A second instance while one is installed stays uninstalled and leaves the first one's
        // handlers in place.
        QVERIFY(!second.isInstalled());
        QVERIFY(!hasDefaultAction(SIGTERM));
    }
    for (int sig : kSignals)
        QVERIFY(hasDefaultAction(sig));
    // and a later one works again
    QuitSignals again;
    QVERIFY(again.isInstalled());
}

QTEST_GUILESS_MAIN(TstQuitSignals)
#include "tst_quitsignals.moc"
