#ifndef KIVMEMORYPRESSURE_H
#define KIVMEMORYPRESSURE_H

#include <QObject>
#include <QTimer>

// Tells when the machine runs short of memory: the kernel's estimate of what
// can still be had without swapping (MemAvailable in /proc/meminfo) has
// fallen under a share of all memory. It looks every few seconds, and only
// while someone listens to memoryShort().
class KivMemoryPressure : public QObject
{
    Q_OBJECT

public:
    // the program's one watcher (main thread)
    static KivMemoryPressure *instance();

    // The share of all memory under which the machine counts as short
    // (default 0.1).
    void setAvailableFloor(double share);
    double availableFloor() const { return m_floor; }

    // Whether the machine is short of memory now (false where the kernel
    // does not say).
    bool isShort() const;

    // Whether it looks now (someone listens, or did until the last look).
    bool isWatching() const { return m_timer.isActive(); }

    static constexpr int kCheckMs = 5000;
    static constexpr double kDefaultFloor = 0.1;

signals:
    // Sent at each look that finds the machine short, for as long as it is.
    void memoryShort();

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    explicit KivMemoryPressure(QObject *parent);
    void check();

    QTimer m_timer;
    double m_floor = kDefaultFloor;
};

#endif // KIVMEMORYPRESSURE_H
