#pragma once

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <string>

class EngineUpstreamPool;

// One request forwarded to the upstream. The exchange with the upstream runs
// on a worker (exchange()); the server thread that answers the engine waits
// for the reply's head, then takes the body as it arrives: a short reply
// whole, a long one in as few pieces as the upstream's pace allows. Either
// side may give up: the engine's connection ends (release()), or the server
// stops (abort(), which also breaks off a pending upstream read).
class EngineForward
{
public:
    // the most body bytes held between the upstream and the engine
    static constexpr size_t kMaxBuffered = 4 * 1024 * 1024;
    // Replies of a known length up to this are taken whole from the upstream
    // and answered in one piece: the server's thread is woken once, when
    // the whole reply is there, not at its head and at its body.
    static constexpr size_t kWholeReply = 1024 * 1024;

    // Runs the exchange (on a worker): sends req through a client of pool
    // and hands over the reply's head and body.
    void exchange(EngineUpstreamPool &pool, httplib::Request req);

    // Waits for the reply's head (for a reply of up to kWholeReply bytes,
    // for the whole reply); false when there is none (the upstream failed,
    // see error(), or the server stops, see aborted()).
    bool waitHead();
    // Waits for the whole body; false unless it arrived complete.
    bool waitWhole();
    // Waits for body bytes and moves every one held into *piece; false when
    // there are none left (*finished tells whether the body ended well).
    bool takePiece(std::string *piece, bool *finished);
    // The engine's side is done with the reply: the exchange stops taking it.
    void release();
    // The server stops: every wait ends and the upstream read is broken off.
    void abort();

    // valid once waitHead() succeeded
    int status() const { return m_status; }
    const std::string &reason() const { return m_reason; }
    const httplib::Headers &headers() const { return m_headers; }
    // the whole body after waitWhole()
    std::string takeBody();
    httplib::Error error();
    bool aborted();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_headReady = false;
    // the head is handed over (at once, or with the whole of a short reply)
    bool m_headShown = false;
    // a reply of known length up to kWholeReply: handed over when whole
    bool m_whole = false;
    bool m_done = false;
    bool m_consumerGone = false;
    bool m_aborted = false;
    int m_status = 0;
    std::string m_reason;
    httplib::Headers m_headers;
    std::string m_pending;
    httplib::Error m_error = httplib::Error::Success;
    httplib::Client *m_client = nullptr; // while the exchange runs
};
