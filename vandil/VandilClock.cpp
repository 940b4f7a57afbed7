/*
 * Keeps media time as a base position plus the steady-clock time elapsed since m_baseTime; pausing
 * folds the elapsed time into the base so now() stands still, and resuming counts again from
 * there.
 */
#include "VandilClock.h"

#include <limits>

void VandilClock::start(double position)
{
    m_started = true;
    m_base = position;
    m_baseTime = std::chrono::steady_clock::now();
}

double VandilClock::now() const
{
    if (!m_started)
        return std::numeric_limits<double>::quiet_NaN();
    if (m_paused)
        return m_base;
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - m_baseTime;
    return m_base + elapsed.count();
}

void VandilClock::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    // This is folded in while still unpaused so the elapsed span counts; on an unstarted clock
    // only the flag is recorded.
    if (m_started)
        m_base = now();
    m_baseTime = std::chrono::steady_clock::now();
    m_paused = paused;
}
