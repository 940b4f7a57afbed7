/*
 * Holds each path's fault mode under one mutex; every change wakes all waiters, so a stalled
 * request rechecks its own path and goes on once its stall is cleared or replaced.
 */
#include "DemoFaults.h"

#include <chrono>

void DemoFaults::set(const QString &path, const QString &mode)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (mode.isEmpty())
            m_modes.remove(path);
        else
            m_modes.insert(path, mode);
    }
    m_changed.notify_all();
}

QString DemoFaults::mode(const QString &path) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_modes.value(path);
}

void DemoFaults::waitWhileStalled(const QString &path)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait_for(lock, std::chrono::seconds(kLongestStallSeconds), [&] {
        return m_modes.value(path) != QLatin1String("stall");
    });
}
