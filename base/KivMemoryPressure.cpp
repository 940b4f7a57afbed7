#include "KivMemoryPressure.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaMethod>
#include <QPointer>

KivMemoryPressure *KivMemoryPressure::instance()
{
    static QPointer<KivMemoryPressure> watcher;
    if (!watcher)
        watcher = new KivMemoryPressure(QCoreApplication::instance());
    return watcher;
}

KivMemoryPressure::KivMemoryPressure(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kCheckMs);
    connect(&m_timer, &QTimer::timeout, this, &KivMemoryPressure::check);
}

void KivMemoryPressure::setAvailableFloor(double share)
{
    m_floor = share;
}

bool KivMemoryPressure::isShort() const
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    qint64 total = -1;
    qint64 available = -1;
    // lines like "MemAvailable:   12345678 kB"
    const QList<QByteArray> lines = meminfo.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[0] == "MemTotal:")
            total = fields[1].toLongLong();
        else if (fields[0] == "MemAvailable:")
            available = fields[1].toLongLong();
    }
    if (total <= 0 || available < 0)
        return false;
    return double(available) < m_floor * double(total);
}

// The watch ends at the first look that finds no one listening: the moment
// the last listener goes cannot be caught safely. Qt tells of a listener
// deleted (disconnectNotify) while it holds the lock of the listener's
// connections, and the lock is one of a shared pool picked by address: asking
// there whether anyone still listens can take the same lock again and hang
// for good.
void KivMemoryPressure::check()
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&KivMemoryPressure::memoryShort))) {
        m_timer.stop();
        return;
    }
    if (isShort())
        emit memoryShort();
}

void KivMemoryPressure::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&KivMemoryPressure::memoryShort) && !m_timer.isActive())
        m_timer.start();
}
