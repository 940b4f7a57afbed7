#include "VideoFrameHeader.h"

#include <cstring>

bool VideoFrameHeader::read(const void *segment, qint64 segmentSize, VideoFrameHeader *out)
{
    if (!segment || segmentSize < kSize)
        return false;
    qint32 fields[4];
    std::memcpy(fields, segment, sizeof fields);
    VideoFrameHeader h;
    h.width = fields[0];
    h.height = fields[1];
    h.serial = fields[2];
    h.length = fields[3];
    if (h.width <= 0 || h.height <= 0 || h.length <= 0)
        return false;
    // both factors are below 2^31: their product fits in 64 bits, and is
    // bounded before the factor 3 is applied
    const qint64 payload = segmentSize - kSize;
    const qint64 pixels = qint64(h.width) * qint64(h.height);
    if (pixels > payload / 3)
        return false;
    h.bytes = pixels * 3;
    if (h.bytes > h.length)
        return false;
    *out = h;
    return true;
}
