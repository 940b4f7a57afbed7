/*
 * Buffers sound appended from any thread and writes it from run() over a local socket. append()
 * and run() share m_pending under m_mutex, and m_wake wakes the writer. run() swaps the whole
 * buffer out, so the socket write happens without the lock held. Once connecting fails or the link
 * drops, m_failed makes every later append drop its data.
 */
#include "AudioWriteThread.h"

#include <QDebug>
#include <QLocalSocket>

AudioWriteThread::AudioWriteThread(const QString &serverName, QObject *parent)
    : QThread(parent)
    , m_serverName(serverName)
{
}

void AudioWriteThread::append(const char *data, int length)
{
    if (!data || length <= 0)
        return;
    QMutexLocker lock(&m_mutex);
    if (m_failed)
        return;
    m_pending.append(data, length);
    // Example: 6 bytes over the limit gives (6 + 3) / 4 * 4 = 8 bytes removed, always a multiple
    // of 4.
    if (m_pending.size() > kMaxPending) {
        // whole sample frames only (s16 stereo: 4 bytes)
        int excess = (m_pending.size() - kMaxPending + 3) / 4 * 4;
        m_pending.remove(0, excess);
    }
    m_wake.wakeOne();
}

void AudioWriteThread::stop()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
    m_wake.wakeOne();
}

void AudioWriteThread::run()
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName, QIODevice::ReadWrite);
    if (!socket.waitForConnected(30000)) {
        qDebug() << "AudioWriteThread connectToServer error";
        QMutexLocker lock(&m_mutex);
        m_failed = true;
        m_pending.clear();
        return;
    }
    qDebug() << "AudioWriteThread connectToServer success";
    for (;;) {
        QByteArray chunk;
        {
            QMutexLocker lock(&m_mutex);
            if (m_stop)
                return;
            if (m_pending.isEmpty())
                m_wake.wait(&m_mutex, 5);
            chunk.swap(m_pending);
        }
        if (chunk.isEmpty())
            continue;
        socket.write(chunk);
        while (socket.bytesToWrite() > 0 && socket.state() == QLocalSocket::ConnectedState)
            socket.waitForBytesWritten(100);
        if (socket.state() != QLocalSocket::ConnectedState) {
            qDebug() << "AudioWriteThread connection lost";
            QMutexLocker lock(&m_mutex);
            m_failed = true;
            m_pending.clear();
            return;
        }
    }
}
