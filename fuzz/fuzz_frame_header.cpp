// The frame segment's header as the player window's reader checks it: the
// input is the segment (header and pixels); a frame it accepts is copied.
#include "VideoFrameHeader.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VideoFrameHeader header;
    if (VideoFrameHeader::read(data, qint64(size), &header)) {
        std::vector<uint8_t> frame(size_t(header.bytes));
        std::memcpy(frame.data(), data + VideoFrameHeader::kSize, frame.size());
    }
    return 0;
}
