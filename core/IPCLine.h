#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// One command line of the local-socket protocol: a code and, when the line
// holds exactly one blank-separated value, that value.
struct IPCLine
{
    QString text;  // the line, UTF-8 decoded and trimmed
    QString code;
    QString value; // empty unless the line has exactly two parts

    // The longest line a peer may send, its end included: every command is
    // far shorter.
    static constexpr int kMaxLength = 4096;

    static IPCLine parse(const QByteArray &line);
    // Reads every complete line the device holds; a partial line stays
    // buffered until its end arrives. A line longer than kMaxLength, ended
    // or not, sets *overflow (when given) and stops the reading: the peer is
    // then to be dropped.
    static QList<IPCLine> readAll(QIODevice *device, bool *overflow = nullptr);
};
