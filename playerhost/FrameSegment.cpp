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

void FrameSegment::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open)
        m_memory.detach();
    m_open = false;
}
