/*
 * Keeps a table of injected faults keyed by request path. set fills it from text parameters, take
 * consumes an entry for each request, and wait then delays the calling thread according to what
 * was taken. An entry with a positive count is used up after that many requests, while a count of
 * 0 keeps it until it is replaced or cleared. Every table access holds m_mutex, and set wakes
 * threads blocked in wait, so a held request is released once its entry changes.
 */
#include "DemoTrouble.h"

#include <chrono>
#include <thread>

QString DemoTrouble::set(const QString &path, const QString &mode, const QString &count, const QString &ms)
{
    if (path.isEmpty())
        return QStringLiteral("参数错误: path");
    Entry entry;
    static const struct {
        const char *name;
        Mode mode;
    } modes[] = {{"error", Error}, {"unavailable", Unavailable}, {"cut", Cut},         {"hold", Hold},
                 {"stall", Stall}, {"truncated", Truncated},     {"garbage", Garbage}, {"hollow", Hollow},
                 {"slow", Slow},   {"picture", Picture}};
    // An empty mode or "none" clears the path's entry; any other unknown name is rejected.
    bool named = mode.isEmpty() || mode == QLatin1String("none");
    for (const auto &m : modes) {
        if (mode == QLatin1String(m.name)) {
            entry.trouble.mode = m.mode;
            named = true;
        }
    }
    if (!named)
        return QStringLiteral("参数错误: mode");
    bool ok = true;
    // An empty count or ms means 0; a non-number or a negative value is rejected before the table
    // changes.
    entry.count = count.isEmpty() ? 0 : count.toInt(&ok);
    if (!ok || entry.count < 0)
        return QStringLiteral("参数错误: count");
    entry.trouble.ms = ms.isEmpty() ? 0 : ms.toInt(&ok);
    if (!ok || entry.trouble.ms < 0)
        return QStringLiteral("参数错误: ms");
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (entry.trouble.mode == None)
            m_entries.remove(path);
        else
            m_entries.insert(path, entry);
    }
    // Notified after the lock is released, so woken waiters can take it at once.
    m_changed.notify_all();
    return QString();
}

DemoTrouble::Taken DemoTrouble::take(const QString &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(path);
    // A path that ends in "*" stands for every path that begins so.
    for (auto p = m_entries.begin(); it == m_entries.end() && p != m_entries.end(); ++p) {
        if (p.key().endsWith(QLatin1Char('*')) && path.startsWith(p.key().chopped(1)))
            it = p;
    }
    if (it == m_entries.end())
        return Taken();
    Taken taken = it->trouble;
    // The matched key is kept so that wait watches the wildcard entry and not the request path.
    taken.key = it.key();
    if (it->count > 0 && --it->count == 0)
        m_entries.erase(it);
    return taken;
}

void DemoTrouble::wait(const QString &path, const Taken &taken)
{
    // Slow is not delayed here. A positive ms sleeps that long for any other mode, and only Hold
    // and Stall with no ms block until their entry changes or kLongestHoldSeconds pass.
    if (taken.mode == Slow)
        return;
    if (taken.ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(taken.ms));
        return;
    }
    if (taken.mode != Hold && taken.mode != Stall)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    const QString key = taken.key.isEmpty() ? path : taken.key;
    m_changed.wait_for(lock, std::chrono::seconds(kLongestHoldSeconds), [&] {
        const auto it = m_entries.constFind(key);
        return it == m_entries.constEnd() || it->trouble.mode != taken.mode;
    });
}
