#include "EngineForward.h"

#include "EngineRequestCheck.h"
#include "EngineUpstreamPool.h"

#include <strings.h>

void EngineForward::exchange(EngineUpstreamPool &pool, httplib::Request req)
{
    // a reply with a body the upstream reads after its head (not one to a
    // HEAD, nor a 1xx, 204 or 304, whose body a length would only describe)
    const bool head = req.method == "HEAD";
    req.response_handler = [this, head](const httplib::Response &reply) {
        const int status = reply.status;
        bool whole = false;
        uint64_t length = 0;
        for (const auto &h : reply.headers) {
            if (head || status < 200 || status == 204 || status == 304)
                break;
            if (strcasecmp(h.first.c_str(), "Content-Length") == 0)
                whole = EngineRequestCheck::contentLength(h.second, &length) && length <= kWholeReply;
        }
        std::unique_lock<std::mutex> lock(m_lock);
        m_status = reply.status;
        m_reason = reply.reason;
        m_headers = reply.headers;
        m_headReady = true;
        m_whole = whole;
        if (whole)
            m_pending.reserve(size_t(length));
        const bool go = !m_aborted && !m_consumerGone;
        // a short reply's head waits for its body (the exchange's end)
        if (!whole) {
            m_headShown = true;
            lock.unlock();
            m_changed.notify_all();
        }
        return go;
    };
    req.content_receiver = [this](const char *data, size_t len, uint64_t, uint64_t) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_pending.size() < kMaxBuffered || m_consumerGone || m_aborted; });
        if (m_aborted || m_consumerGone)
            return false;
        // one growing buffer: the engine's side takes all of it at once
        const bool wasEmpty = m_pending.empty();
        m_pending.append(data, len);
        // a short reply is taken when whole: no one to wake before
        if (wasEmpty && !m_whole) {
            lock.unlock();
            m_changed.notify_all();
        }
        return true;
    };

    bool kept = false;
    std::unique_ptr<httplib::Client> client = pool.take(&kept);
    httplib::Response reply;
    httplib::Error error = httplib::Error::Success;
    // A kept connection that the upstream closed while it lay idle (its
    // keep-alive time out) fails at its first read: over TLS the closing
    // alert waits on the socket like data, and the library takes the
    // connection for alive. The request then goes again once, on a new
    // connection, as a browser sends it again, when nothing came back and
    // its body was not streamed (a body held whole is sent again as it is).
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_aborted) {
                m_done = true;
                m_error = httplib::Error::Canceled;
                m_changed.notify_all();
                return;
            }
            m_client = client.get();
        }
        client->send(req, reply, error);
        const bool stale = kept && (error == httplib::Error::Read || error == httplib::Error::Write)
            && !req.content_provider_;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!stale || m_headReady || m_aborted)
                break;
            m_client = nullptr;
        }
        // the other idle connections most likely timed out alike
        client = pool.make();
        kept = false;
        reply = httplib::Response();
        error = httplib::Error::Success;
    }
    bool reuse = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_client = nullptr;
        m_error = error;
        m_done = true;
        m_headShown = true;
        // a connection whose reply was read to its end (or left by our
        // choice after the head) may serve the next request
        reuse = !m_aborted && (error == httplib::Error::Success || error == httplib::Error::Canceled);
    }
    // back in the pool before the engine can ask again
    if (reuse)
        pool.give(std::move(client));
    // the answering thread, woken with the lock free, runs at once
    m_changed.notify_all();
}

bool EngineForward::waitHead()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] { return m_headShown || m_done || m_aborted; });
    return m_headReady && !m_aborted;
}

bool EngineForward::waitWhole()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] { return m_done || m_aborted; });
    return !m_aborted && m_error == httplib::Error::Success;
}

bool EngineForward::takePiece(std::string *piece, bool *finished)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] { return !m_pending.empty() || m_done || m_aborted; });
    if (m_aborted) {
        *finished = false;
        return false;
    }
    if (m_pending.empty()) {
        *finished = m_error == httplib::Error::Success;
        return false;
    }
    piece->clear();
    piece->swap(m_pending);
    // the exchange may have waited for room
    m_changed.notify_all();
    return true;
}

void EngineForward::release()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_consumerGone = true;
    m_changed.notify_all();
}

void EngineForward::abort()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_aborted = true;
    m_changed.notify_all();
    // a read waiting for a slow upstream ends at once
    if (m_client)
        m_client->stop();
}

std::string EngineForward::takeBody()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return std::move(m_pending);
}

httplib::Error EngineForward::error()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_error;
}

bool EngineForward::aborted()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_aborted;
}
