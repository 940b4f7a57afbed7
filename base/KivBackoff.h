#ifndef KIVBACKOFF_H
#define KIVBACKOFF_H

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <functional>

// Remembers addresses whose fetch failed and when each may be fetched again:
// the first failure waits the first step (1 minute), the next ones the
// following steps (5, then 30 minutes, the last step repeating). A success
// forgets the address. The clock and the steps can be set (for tests).
// Safe to use from several threads.
class KivBackoff
{
public:
    // milliseconds of a steady clock
    using Clock = std::function<qint64()>;

    KivBackoff();

    static QList<qint64> defaultSteps();
    void setSteps(const QList<qint64> &stepsMs);
    void setClock(Clock clock);

    // Whether the address may be fetched now.
    bool mayFetch(const QString &key) const;
    // Milliseconds until it may be (0 when it may now).
    qint64 waitFor(const QString &key) const;
    void failed(const QString &key);
    void succeeded(const QString &key);
    void clear();
    int size() const;

    // The most addresses remembered: beyond it, those that may be fetched
    // again are forgotten first.
    static const int kMaxKept = 1024;

private:
    struct Entry
    {
        int failures = 0;
        qint64 until = 0;
    };
    qint64 now() const;

    mutable QMutex m_mutex;
    QList<qint64> m_steps;
    Clock m_clock;
    QHash<QString, Entry> m_entries;
};

#endif // KIVBACKOFF_H
