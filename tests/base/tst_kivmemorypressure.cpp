#include "KivMemoryPressure.h"

#include <QtTest>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Qt guards each object's connections by one of a pool of 131 locks picked
// by the object's address; two objects of the same slot share a lock.
uint lockSlot(const QObject *object)
{
    return uint(quintptr(object)) % 131;
}

} // namespace

class TstKivMemoryPressure : public QObject
{
    Q_OBJECT

private slots:
    void listenerSharingTheWatchersLockGoes();
    void watchesOnlyWhileSomeoneListens();
};

// A listener deleted must never hang, whatever its address: here the ones
// whose connections share the watcher's lock.
void TstKivMemoryPressure::listenerSharingTheWatchersLockGoes()
{
    KivMemoryPressure *watcher = KivMemoryPressure::instance();
    std::vector<std::unique_ptr<QObject>> made;
    std::vector<QObject *> sharing;
    while (sharing.size() < 3 && made.size() < 100000) {
        made.push_back(std::make_unique<QObject>());
        if (lockSlot(made.back().get()) == lockSlot(watcher))
            sharing.push_back(made.back().release());
    }
    QCOMPARE(int(sharing.size()), 3);
    made.clear();
    for (QObject *listener : sharing)
        connect(watcher, &KivMemoryPressure::memoryShort, listener, [] {});

    // deleted on a thread of its own, so that a hang fails the test at once
    auto gone = std::async(std::launch::async, [&sharing] {
        for (QObject *listener : sharing)
            delete listener;
    });
    if (gone.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        qFatal("deleting a listener of the memory watcher hangs");
}

void TstKivMemoryPressure::watchesOnlyWhileSomeoneListens()
{
    KivMemoryPressure *watcher = KivMemoryPressure::instance();
    QTRY_VERIFY_WITH_TIMEOUT(!watcher->isWatching(), 3 * KivMemoryPressure::kCheckMs);
    auto listener = std::make_unique<QObject>();
    connect(watcher, &KivMemoryPressure::memoryShort, listener.get(), [] {});
    QVERIFY(watcher->isWatching());

    // the machine short of memory: told at each look
    {
        watcher->setAvailableFloor(1.01);
        QSignalSpy told(watcher, &KivMemoryPressure::memoryShort);
        QTRY_VERIFY_WITH_TIMEOUT(told.count() >= 2, 4 * KivMemoryPressure::kCheckMs);
        watcher->setAvailableFloor(KivMemoryPressure::kDefaultFloor);
    }

    // the last listener gone: the next look ends the watch
    listener.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!watcher->isWatching(), 3 * KivMemoryPressure::kCheckMs);
}

QTEST_GUILESS_MAIN(TstKivMemoryPressure)

#include "tst_kivmemorypressure.moc"
