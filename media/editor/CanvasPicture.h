#ifndef CANVASPICTURE_H
#define CANVASPICTURE_H

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

// Reads a picture file for the canvas: its bytes, its checks (file and
// picture size) and its decoding, and for a picture larger than the room it
// is to fill the shrinking to fit it. Safe on any thread: it touches nothing
// but the file and what it returns, so the panel runs it on a worker while
// the window goes on (CanvasPictureLoad).
class CanvasPicture
{
public:
    struct Result
    {
        // the picture, shrunk to the room when it was larger
        QImage image;
        // the file the picture can be read again from (a page out of sight
        // keeps only this): the file as it came, or the shrunk picture as PNG
        QByteArray source;
        // the picture's size in its file
        QSize fileSize;
        // why nothing can be inserted, for the teacher; empty when it can
        QString problem;
        // the read was stopped on request; nothing to insert, nothing to say
        bool stopped = false;
    };

    // The reading of one file. With a valid room a larger picture comes
    // shrunk (smoothly, its aspect kept) to fit inside it. Stop, when given
    // and set from another thread, ends the reading at its next step (the
    // decoder reads the bytes piece by piece and is refused the next one);
    // progress, when given, counts in thousandths the bytes decoded so far.
    static Result decode(const QString &path, const QSize &room, const std::atomic_bool *stop = nullptr,
                         std::atomic_int *progress = nullptr);

    // largest picture side the canvas accepts (its pixels, decoded whole,
    // take up to 256 MB)
    static const int MaxSide = 8192;
    // largest picture file read
    static const qint64 MaxFileBytes = 64 * 1024 * 1024;

    // the decoder a picture file's first bytes name ("png", "jpeg"), or none
    static QByteArray format(const QByteArray &encoded);
    // the scale that fits a picture inside a room keeping its aspect; 1.0
    // for a picture that fits already (or a size unknown)
    static float fitScale(const QSize &picture, const QSize &room);
};

#endif // CANVASPICTURE_H
