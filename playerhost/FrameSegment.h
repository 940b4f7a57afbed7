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
    // detaches; safe against a concurrent write()
    void close();

    int serial() const { return m_serial; }
    QString errorString() const { return m_memory.errorString(); }

private:
    QSharedMemory m_memory;
    std::mutex m_mutex;
    bool m_open = false;
    qint32 m_serial = 0;
};

#endif // FRAMESEGMENT_H
