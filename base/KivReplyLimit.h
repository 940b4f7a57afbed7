#ifndef KIVREPLYLIMIT_H
#define KIVREPLYLIMIT_H

#include <QString>
#include <QtGlobal>

class QUrl;

// The most bytes the program takes from a server for one reply, by what the
// reply is. A reply that grows beyond its bound is stopped as its bytes
// arrive and counts as failed: nothing of it is kept.
class KivReplyLimit
{
public:
    enum Kind {
        ApiReply, // an answer of the school's API (JSON)
        Picture,  // question and answer pictures
        Avatar,   // a teacher's or student's picture
        Voice,    // a voice message
        Video,    // a video message or answer
        Package,  // an upgrade package of the program
    };

    static qint64 bytes(Kind kind);
    // "20 MB": the bound of a kind as the teacher reads it
    static QString text(Kind kind);
    // Whether a URL may be fetched at all: only web addresses (http and
    // https) are; local files, resources, data and other schemes are not.
    static bool isWebAddress(const QUrl &url);
};

#endif // KIVREPLYLIMIT_H
