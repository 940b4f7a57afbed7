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

    static IPCLine parse(const QByteArray &line);
    // Reads every complete line the device holds; a partial line stays
    // buffered until its end arrives.
    static QList<IPCLine> readAll(QIODevice *device);
};
