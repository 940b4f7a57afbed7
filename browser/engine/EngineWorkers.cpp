/*
 * Runs posted jobs on threads that are started on demand, up to m_max, and kept until shutdown.
 * post() queues each job under the one lock and adds a thread when queued jobs outnumber idle
 * threads. work() takes jobs in arrival order and counts itself idle between them.
 */
#include "EngineWorkers.h"

#include <pthread.h>

// The name is cut to 15 bytes, the most pthread_setname_np takes on Linux besides the ending zero.
EngineWorkers::EngineWorkers(size_t maxThreads, const std::string &name)
    : m_max(maxThreads), m_name(name.substr(0, 15))
{
}

EngineWorkers::~EngineWorkers()
{
    shutdown();
}

bool EngineWorkers::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_shutdown)
            return false;
        m_jobs.push_back(std::move(job));
        // A new thread counts as idle at once, so two quick posts to an empty pool start two
        // threads: the first makes idle 1 for 1 job, the second sees 1 < 2.
        if (m_idle < m_jobs.size() && m_threads.size() < m_max) {
            m_threads.emplace_back([this] { work(); });
            ++m_idle;
        }
    }
    // woken with the lock free, the worker takes the job at once rather than
    // waking only to wait for the lock
    m_ready.notify_one();
    return true;
}

void EngineWorkers::shutdown()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_shutdown = true;
        m_ready.notify_all();
        threads.swap(m_threads);
    }
    for (std::thread &t : threads) {
        if (t.joinable())
            t.join();
    }
}

size_t EngineWorkers::threadCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_threads.size();
}

void EngineWorkers::work()
{
    pthread_setname_np(pthread_self(), m_name.c_str());
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        // The wait also ends on shutdown, but a thread returns only once the queue is empty, so
        // queued jobs still run.
        m_ready.wait(lock, [this] { return m_shutdown || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // shutting down, nothing left
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        --m_idle;
        lock.unlock();
        job();
        lock.lock();
        ++m_idle;
    }
}
