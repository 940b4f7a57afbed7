#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Client;
}

// Idle connections to the upstream, lent to one forwarded request at a time.
class EngineUpstreamPool
{
public:
    // base: scheme, host and port of the upstream ("https://host:port")
    explicit EngineUpstreamPool(const std::string &base);
    ~EngineUpstreamPool();

    // An idle client if there is one (*kept: true), else a new one.
    std::unique_ptr<httplib::Client> take(bool *kept = nullptr);
    // A new client, whose connection is made at its first request.
    std::unique_ptr<httplib::Client> make() const;
    // Keeps a client whose connection may be used again.
    void give(std::unique_ptr<httplib::Client> client);

    static constexpr size_t kMaxIdle = 16;

private:
    std::string m_base;
    std::mutex m_lock;
    std::vector<std::unique_ptr<httplib::Client>> m_idle;
};
