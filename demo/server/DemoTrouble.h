#pragma once

#include <QHash>
#include <QString>

#include <condition_variable>
#include <mutex>

// Troubles the demo school makes on purpose for the requests to a path, for
// trying the program against a school in trouble. Set by GET or POST
// /__demo/trouble with the fields
//   path   the request path the trouble is for (required); one that ends
//          in "*" is for every path that begins with the rest ("/upload/*")
//   mode   "error": refused in the envelope with a Chinese message;
//          "unavailable": HTTP 503 with the envelope "服务器维护中";
//          "cut": a request with a body has it read half-way, then the
//          connection drops after the answer's head; a request without one
//          gets an answer that announces its whole length and stops
//          half-way;
//          "hold": answered as usual after ms milliseconds, or, without ms,
//          once the trouble is cleared (at most kLongestHoldSeconds);
//          "stall": held as "hold" is, then refused as "error" is;
//          "truncated": the first half of the answer's body sent whole, with
//          its own length (a JSON text that ends mid-way, half a picture);
//          "garbage": a proxy's HTML page in place of the answer's body,
//          with the answer's status and content type (no JSON, no picture);
//          "picture": a PNG picture in place of the answer's body, with the
//          answer's status and content type (a picture under a video's name);
//          "hollow": the envelope of success with no data
//          ({"status": true, "msg": ""}, HTTP 200);
//          "slow": the answer's head at once, its body a small piece at a
//          time, the whole body taking ms milliseconds (kSlowMs without
//          ms; a byte range its share of that time), as from a school whose
//          line is slower than the video plays;
//          "none" or empty: the trouble set for the path goes
//   count  how many of the next requests get it; without it, every request
//          until the trouble is cleared
//   ms     how long the answer is held first (any mode but "slow"; a cut
//          upload after its first half is read)
// A request takes its trouble when it arrives, before it is answered.
class DemoTrouble
{
public:
    static constexpr int kLongestHoldSeconds = 120;
    static constexpr int kSlowMs = 10000;
    // a slow body goes out in this many pieces
    static constexpr int kSlowPieces = 100;

    enum Mode { None, Error, Unavailable, Cut, Hold, Stall, Truncated, Garbage, Hollow, Slow, Picture };
    struct Taken {
        Mode mode = None;
        int ms = 0;
        QString key; // the path the trouble was set for
    };

    // Sets a trouble from the fields above; an error text for fields that
    // name none.
    QString set(const QString &path, const QString &mode, const QString &count, const QString &ms);
    // The trouble for one request to path; None when there is none.
    Taken take(const QString &path);
    // Holds a request for its trouble's ms, or, for a hold or a stall
    // without ms, until the path's trouble is cleared (a slow answer is
    // not held: its ms is the time its body takes).
    void wait(const QString &path, const Taken &taken);

private:
    struct Entry {
        Taken trouble;
        int count = 0; // 0: until cleared
    };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QHash<QString, Entry> m_entries;
};
