#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Standing threads for the resource server: a thread is made when a job
// arrives and all are busy (up to a bound), and kept for later jobs, so that
// a request never waits for a thread to start once the first few exist.
class EngineWorkers
{
public:
    // name: the threads' name as the system shows it (at most 15 bytes)
    EngineWorkers(size_t maxThreads, const std::string &name);
    ~EngineWorkers();

    EngineWorkers(const EngineWorkers &) = delete;
    EngineWorkers &operator=(const EngineWorkers &) = delete;

    // False once shut down (the job is dropped).
    bool post(std::function<void()> job);
    // Runs the jobs already queued, then ends and joins every thread.
    void shutdown();

    size_t threadCount() const;

private:
    void work();

    const size_t m_max;
    const std::string m_name;
    mutable std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_shutdown = false;
};
