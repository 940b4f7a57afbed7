#include "VideoReadThread.h"

#include "VideoFrameHeader.h"

#include <QDebug>

#include <cstring>

VideoReadThread::VideoReadThread(const QString &key, QObject *parent)
    : QThread(parent)
    , m_key(key)
{
    setObjectName(QStringLiteral("VideoReadThread"));
}

VideoReadThread::~VideoReadThread()
{
    m_stop = 1;
    // never destroyed while running: a loop waiting for the lock is retired
    // through deleteWhenFinished(), so this wait ends with the loop
    wait();
}

void VideoReadThread::setKey(const QString &key)
{
    m_key = key;
}

void VideoReadThread::startReading()
{
    if (isRunning())
        return;
    m_stop = 0;
    m_finish = 0;
    start(QThread::InheritPriority);
}

void VideoReadThread::finishReading()
{
    m_finish = 1;
}

bool VideoReadThread::stop(int waitMs)
{
    m_stop = 1;
    if (!isRunning())
        return true;
    return wait(unsigned(qMax(0, waitMs)));
}

void VideoReadThread::deleteWhenFinished()
{
    disconnect(this, &VideoReadThread::updateGL, nullptr, nullptr);
    disconnect(this, &VideoReadThread::updateHeadImage, nullptr, nullptr);
    setParent(nullptr);
    if (stop(0)) {
        deleteLater();
        return;
    }
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    // the loop may have ended between the check and the connection
    if (isFinished())
        deleteLater();
}

void VideoReadThread::frameConsumed()
{
    m_pending = 0;
}

void VideoReadThread::run()
{
    // m_stop is only cleared by startReading(): a stop() made right after the
    // start is not lost. m_pending stays: a frame handed out before a stop
    // may still be queued.
    if (m_stop)
        return;
    m_memory.setKey(m_key);
    if (!m_memory.attach(QSharedMemory::ReadOnly)) {
        qDebug() << "VideoReadThread attach failed:" << m_memory.errorString() << m_memory.error();
        return;
    }
    const qint64 segmentSize = m_memory.size();
    qint32 lastSerial = 0;
    while (!m_stop) {
        // asked to finish: this look at the segment is the last one
        const bool last = m_finish && !m_pending;
        if (!m_pending && m_memory.lock()) {
            const char *base = static_cast<const char *>(m_memory.constData());
            VideoFrameHeader header;
            if (!m_stop && VideoFrameHeader::read(base, segmentSize, &header) && header.serial != lastSerial) {
                if (m_frame.size() != header.bytes)
                    m_frame = QByteArray(int(header.bytes), Qt::Uninitialized);
                std::memcpy(m_frame.data(), base + VideoFrameHeader::kSize, size_t(header.bytes));
                m_memory.unlock();
                lastSerial = header.serial;
                m_pending = 1;
                emit updateGL(reinterpret_cast<uchar *>(m_frame.data()), header.width, header.height);
            } else {
                // a frame whose header does not fit the segment is skipped
                m_memory.unlock();
            }
        }
        if (last)
            break;
        if (!m_stop)
            msleep(15);
    }
    m_memory.detach();
    qDebug() << "VideoReadThread exit gracefully.";
}
