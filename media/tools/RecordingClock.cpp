/*
 * Counts a take's recorded milliseconds. Every clock reads one process-wide monotonic
 * QElapsedTimer, started on the first nowMs() call, plus a test-only skip offset. Each clock banks
 * its time in m_heldMs on hold() and, while running, adds the live time since m_runningSince.
 */
#include "RecordingClock.h"

#include <QElapsedTimer>

#include <atomic>

namespace {

std::atomic<qint64> skippedMs { 0 };

} // namespace

qint64 RecordingClock::nowMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed() + skippedMs.load();
}

void RecordingClock::skipForTests(qint64 ms)
{
    if (ms > 0)
        skippedMs.fetch_add(ms);
}

void RecordingClock::reset()
{
    m_heldMs = 0;
    m_runningSince = -1;
}

void RecordingClock::run()
{
    if (m_runningSince < 0)
        m_runningSince = nowMs();
}

void RecordingClock::hold()
{
    if (m_runningSince < 0)
        return;
    m_heldMs = elapsedMs();
    m_runningSince = -1;
}

qint64 RecordingClock::elapsedMs() const
{
    return m_runningSince < 0 ? m_heldMs : m_heldMs + (nowMs() - m_runningSince);
}
