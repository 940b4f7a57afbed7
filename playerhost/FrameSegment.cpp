/*
 * Writes video frames into a fixed-size QSharedMemory segment, taking m_mutex and then the
 * segment's own lock for each frame. write() copies a whole frame. beginWrite() and endWrite() do
 * the same work in two steps, so the caller fills the payload in place, and the mutex stays held
 * between the two calls. Each published frame gets the next serial in the header, which create()
 * zeroes.
 */
#include "FrameSegment.h"

#include <cstring>

FrameSegment::FrameSegment(const QString &key)
{
    m_memory.setKey(key);
}

FrameSegment::~FrameSegment()
{
    close();
}

bool FrameSegment::create()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open)
        return true;
    if (!m_memory.create(kSize, QSharedMemory::ReadWrite)) {
        if (m_memory.error() != QSharedMemory::AlreadyExists)
            return false;
        // System V segments outlive a killed process: attaching and detaching
        // removes one that nobody else is attached to
        if (m_memory.attach(QSharedMemory::ReadOnly))
            m_memory.detach();
        if (!m_memory.create(kSize, QSharedMemory::ReadWrite))
            return false;
    }
    std::memset(m_memory.data(), 0, kHeaderSize);
    m_open = true;
    m_serial = 0;
    return true;
}

bool FrameSegment::write(int width, int height, const void *data, int length)
{
    // Example: 1280 x 720 needs 2764800 bytes, within kMaxPayload; the product is taken in 64 bits
    // so that large sizes cannot overflow int.
    if (width <= 0 || height <= 0 || !data || length <= 0 || length > kMaxPayload
        || qint64(width) * height * 3 != length)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open || !m_memory.lock())
        return false;
    const qint32 header[4] = {width, height, ++m_serial, length};
    char *base = static_cast<char *>(m_memory.data());
    std::memcpy(base, header, kHeaderSize);
    std::memcpy(base + kHeaderSize, data, size_t(length));
    return m_memory.unlock();
}

void *FrameSegment::beginWrite(int width, int height, int length)
{
    if (width <= 0 || height <= 0 || length <= 0 || length > kMaxPayload || qint64(width) * height * 3 != length)
        return nullptr;
    // Locked by hand: on success it stays held until endWrite(), which keeps close() and write()
    // waiting while the caller fills the payload.
    m_mutex.lock();
    if (m_writing || !m_open || !m_memory.lock()) {
        m_mutex.unlock();
        return nullptr;
    }
    m_writing = true;
    m_pending[0] = width;
    m_pending[1] = height;
    m_pendingLength = length;
    return static_cast<char *>(m_memory.data()) + kHeaderSize;
}

bool FrameSegment::endWrite(bool written)
{
    if (!m_writing)
        return false;
    // the mutex is still ours from beginWrite()
    if (written) {
        const qint32 header[4] = {m_pending[0], m_pending[1], ++m_serial, m_pendingLength};
        std::memcpy(m_memory.data(), header, kHeaderSize);
    }
    m_writing = false;
    const bool ok = m_memory.unlock();
    m_mutex.unlock();
    // A discarded frame returns false even when unlocking succeeded.
    return written && ok;
}

void FrameSegment::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Holding the mutex makes close() wait for a write or a begun frame to finish.
    if (m_open)
        m_memory.detach();
    m_open = false;
}
