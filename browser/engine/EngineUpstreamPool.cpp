/*
 * Lends upstream clients to forwarded requests: take() hands out the most recently given idle
 * client under the lock, or makes a new one. give() keeps a client for reuse, up to kMaxIdle.
 */
#include "EngineUpstreamPool.h"

#include <httplib.h>

EngineUpstreamPool::EngineUpstreamPool(const std::string &base) : m_base(base)
{
}

EngineUpstreamPool::~EngineUpstreamPool() = default;

std::unique_ptr<httplib::Client> EngineUpstreamPool::take(bool *kept)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (kept)
            *kept = !m_idle.empty();
        if (!m_idle.empty()) {
            auto c = std::move(m_idle.back());
            m_idle.pop_back();
            return c;
        }
    }
    // Made outside the lock, so other threads can take or give meanwhile.
    return make();
}

std::unique_ptr<httplib::Client> EngineUpstreamPool::make() const
{
    auto c = std::make_unique<httplib::Client>(m_base);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    // Bodies pass through as sent, neither decompressed nor compressed.
    c->set_decompress(false);
    c->set_compress(false);
    c->set_follow_location(false);
    c->set_connection_timeout(10, 0);
    c->set_read_timeout(300, 0);
    c->set_write_timeout(60, 0);
    c->enable_server_certificate_verification(true);
    return c;
}

void EngineUpstreamPool::give(std::unique_ptr<httplib::Client> client)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A client given while kMaxIdle are already idle is destroyed here, with its connection.
    if (m_idle.size() < kMaxIdle)
        m_idle.push_back(std::move(client));
}
