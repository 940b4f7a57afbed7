#ifndef FRAMESEGMENT_H
#define FRAMESEGMENT_H

#include <QSharedMemory>
#include <QString>

#include <mutex>

// The shared-memory segment through which the host hands the latest video
// frame to the main program: a header of four native 32-bit integers (width,
// height, serial, payload length) and the RGB888 payload at offset 16.
class FrameSegment
{
public:
    static constexpr int kSize = 0xA00000;
    static constexpr int kHeaderSize = 16;
    static constexpr int kMaxPayload = kSize - kHeaderSize;

    explicit FrameSegment(const QString &key);
    ~FrameSegment();

    // creates the segment; a stale one left under the key by a killed host
    // is removed first. False when another live process holds the key.
    bool create();
    // copies one frame under the segment's lock; the serial rises with every
    // frame written. A frame that does not fit, whose length is not
    // width * height * 3, or that arrives after close() is dropped (false).
    bool write(int width, int height, const void *data, int length);
    // The same frame written in place, in two steps on one thread: begin
    // locks the segment and gives the payload area to write the pixels
    // into (null when the frame would be dropped as by write(); then no
    // lock is held); end(true) publishes the header with the next serial,
    // end(false) leaves the previous frame as it was, and both unlock.
    void *beginWrite(int width, int height, int length);
    bool endWrite(bool written);
    // detaches; safe against a concurrent write()
    void close();

    int serial() const { return m_serial; }
    QString errorString() const { return m_memory.errorString(); }

private:
    QSharedMemory m_memory;
    std::mutex m_mutex;
    bool m_open = false;
    qint32 m_serial = 0;
    // the frame begun by beginWrite()
    qint32 m_pending[2] = {0, 0};
    int m_pendingLength = 0;
    bool m_writing = false;
};

#endif // FRAMESEGMENT_H
