#pragma once

#include <QtGlobal>

// The header at the start of the player host's frame segment: four native
// 32-bit integers (width, height, serial, payload length), the RGB888 payload
// after it. Nothing in it is trusted: a frame counts only when its pixels fit
// both its stated length and the segment as really attached.
struct VideoFrameHeader
{
    static constexpr int kSize = 16;

    qint32 width = 0;
    qint32 height = 0;
    qint32 serial = 0;
    qint32 length = 0;
    qint64 bytes = 0; // width * height * 3, valid after read()

    // false when the segment is too small for a header or the frame it
    // describes cannot be read from it
    static bool read(const void *segment, qint64 segmentSize, VideoFrameHeader *out);
};
