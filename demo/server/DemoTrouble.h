#pragma once

#include <QHash>
#include <QString>

#include <mutex>

// Troubles the demo school makes on purpose for the next requests to a path,
// set by POST /__demo/trouble with the form fields
//   path   the request path the trouble is for (required)
//   mode   "error": refused in the envelope with a Chinese message;
//          "cut": the request's body is read half-way, then the connection
//          drops after the answer's head, before its body (a request
//          without a body: HTTP 500);
//          "hold": answered as usual after ms milliseconds;
//          "none": the trouble set for the path goes
//   count  how many of the next requests get it (1 unless given)
//   ms     how long the answer is held first (a hold 2000 unless given, an
//          error none)
// A request takes its trouble when it arrives, before it is answered.
class DemoTrouble
{
public:
    enum Mode { None, Error, Cut, Hold };
    struct Taken {
        Mode mode = None;
        int ms = 0;
    };

    // Sets a trouble from the form of POST /__demo/trouble; an error text
    // for a form that names none.
    QString set(const QString &path, const QString &mode, const QString &count, const QString &ms);
    // The trouble for one request to path; None when there is none.
    Taken take(const QString &path);

private:
    struct Entry {
        Taken trouble;
        int count = 0;
    };
    std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
};
