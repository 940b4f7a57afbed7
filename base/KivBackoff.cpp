/*
 * Tracks failed keys in a mutex-guarded hash of failure count and retry time, read against a
 * steady millisecond clock. failed() schedules the next wait from the step list, waitFor() and
 * mayFetch() report what remains, and succeeded() forgets the key.
 */
#include "KivBackoff.h"

#include <QElapsedTimer>
#include <QMutexLocker>

namespace {
qint64 steadyMs()
{
    // Started on first use and shared by every instance, so times count from that moment.
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}
} // namespace

KivBackoff::KivBackoff()
    : m_steps(defaultSteps())
    , m_clock(steadyMs)
{
}

QList<qint64> KivBackoff::defaultSteps()
{
    return {60 * 1000, 5 * 60 * 1000, 30 * 60 * 1000};
}

void KivBackoff::setSteps(const QList<qint64> &stepsMs)
{
    QMutexLocker lock(&m_mutex);
    m_steps = stepsMs.isEmpty() ? defaultSteps() : stepsMs;
}

void KivBackoff::setClock(Clock clock)
{
    QMutexLocker lock(&m_mutex);
    m_clock = clock ? std::move(clock) : Clock(steadyMs);
}

qint64 KivBackoff::now() const
{
    return m_clock();
}

bool KivBackoff::mayFetch(const QString &key) const
{
    return waitFor(key) == 0;
}

qint64 KivBackoff::waitFor(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return 0;
    // An expired entry reports 0 but is kept, so its failure count still picks the next step.
    return qMax<qint64>(0, it->until - now());
}

void KivBackoff::failed(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    const qint64 at = now();
    // Only a new key evicts: expired entries go first, then, if still full, whichever the hash
    // yields first.
    if (!m_entries.contains(key) && m_entries.size() >= kMaxKept) {
        for (auto it = m_entries.begin(); it != m_entries.end();)
            it = it->until <= at ? m_entries.erase(it) : std::next(it);
        if (m_entries.size() >= kMaxKept)
            m_entries.erase(m_entries.begin());
    }
    Entry &entry = m_entries[key];
    // A failure while the address waits (of a fetch begun before) is no
    // new try.
    if (entry.until > at)
        return;
    // Failures index the steps, clamped to the last: with the defaults 0 gives 1 min, 1 gives 5
    // min, 2 and more give 30 min.
    const qint64 step = m_steps.at(qMin(entry.failures, m_steps.size() - 1));
    ++entry.failures;
    entry.until = at + step;
}

void KivBackoff::succeeded(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    m_entries.remove(key);
}

void KivBackoff::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}

int KivBackoff::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.size();
}
