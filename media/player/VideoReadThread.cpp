#include "VideoReadThread.h"

#include <QDebug>

#include <cstring>

namespace {
constexpr int kSegmentSize = 0xA00000;
constexpr int kHeaderSize = 16;
}

VideoReadThread::VideoReadThread(const QString &key, QObject *parent)
    : QThread(parent)
    , m_key(key)
{
}

VideoReadThread::~VideoReadThread()
{
    stop();
}

void VideoReadThread::setKey(const QString &key)
{
    m_key = key;
}

void VideoReadThread::stop()
{
    if (!isRunning())
        return;
    m_stop = 1;
    if (!wait(1000)) {
        terminate();
        wait();
    }
}

void VideoReadThread::frameConsumed()
{
    m_pending = 0;
}

void VideoReadThread::run()
{
    m_stop = 0;
    // m_pending stays: a frame handed out before a stop may still be queued
    m_memory.setKey(m_key);
    if (!m_memory.attach(QSharedMemory::ReadOnly)) {
        qDebug() << "VideoReadThread attach failed:" << m_memory.errorString() << m_memory.error();
        return;
    }
    qint32 lastSerial = 0;
    while (!m_stop) {
        if (!m_pending && m_memory.lock()) {
            qint32 header[4];
            const char *base = static_cast<const char *>(m_memory.constData());
            std::memcpy(header, base, sizeof header);
            const int width = header[0], height = header[1], serial = header[2], length = header[3];
            const qint64 bytes = qint64(width) * height * 3;
            if (width >= 1 && height > 0 && serial != lastSerial && bytes <= length
                && bytes <= kSegmentSize - kHeaderSize) {
                if (m_frame.size() != bytes)
                    m_frame = QByteArray(int(bytes), Qt::Uninitialized);
                std::memcpy(m_frame.data(), base + kHeaderSize, size_t(bytes));
                m_memory.unlock();
                lastSerial = serial;
                m_pending = 1;
                emit updateGL(reinterpret_cast<uchar *>(m_frame.data()), width, height);
            } else {
                m_memory.unlock();
            }
        }
        msleep(15);
    }
    m_memory.detach();
    qDebug() << "VideoReadThread exit gracefully.";
}
