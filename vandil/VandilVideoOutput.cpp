/*
 * Turns decoded frames into packed RGB24 at a display size capped to what the host's segment
 * holds, writing either straight into host memory through the begin/end callbacks or into a vector
 * owned here. The buffer callbacks are process-wide state behind one mutex, kept as a pair or not
 * at all, and buffer() takes a snapshot so a caller works with one consistent pair. prepare()
 * builds the scaler that convert() uses, so writeInto() needs a successful prepare() for the same
 * frame and size first; convertOwn() calls prepare() itself.
 */
#include "VandilVideoOutput.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// The host's frame segment holds 10,485,760 bytes, 16 of them header.
constexpr int64_t kMaxPictureBytes = 10485760 - 16;

// Guards both pointers together so no reader sees a new begin with an old end.
std::mutex g_bufferMutex;
vandil_video_begin_callback g_bufferBegin = nullptr;
vandil_video_end_callback g_bufferEnd = nullptr;

} // namespace

void VandilVideoOutput::setBufferCallbacks(vandil_video_begin_callback begin, vandil_video_end_callback end)
{
    std::lock_guard<std::mutex> lock(g_bufferMutex);
    // A lone begin or end clears both, so pictures go back to the video callback rather than to
    // half a pair.
    g_bufferBegin = begin && end ? begin : nullptr;
    g_bufferEnd = begin && end ? end : nullptr;
}

VandilVideoOutput::Buffer VandilVideoOutput::buffer()
{
    std::lock_guard<std::mutex> lock(g_bufferMutex);
    return {g_bufferBegin, g_bufferEnd};
}

void VandilVideoOutput::displaySize(const AVFrame *frame, int &w, int &h)
{
    // The sample aspect widens or narrows the width only: 720x576 with 16/15 becomes 768x576.
    double width = frame->width, height = frame->height;
    AVRational sar = frame->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0 && sar.num != sar.den)
        width = width * sar.num / sar.den;
    // Too large pictures shrink both sides by the square root of the overshoot, keeping the
    // aspect: 3840x2160 (24,883,200 bytes) scales by about 0.649 to about 2492x1402.
    if (width * height * 3 > double(kMaxPictureBytes)) {
        double scale = std::sqrt(double(kMaxPictureBytes) / (width * height * 3));
        width *= scale;
        height *= scale;
    }
    // At least 1x1 even for a zero-sized frame.
    w = std::max(1, int(width));
    h = std::max(1, int(height));
    // The double arithmetic can still land a few bytes over the limit; trimming a column at a time
    // makes sure it never does.
    while (int64_t(w) * h * 3 > kMaxPictureBytes)
        --w;
}

VandilVideoOutput::~VandilVideoOutput()
{
    sws_freeContext(m_sws);
}

bool VandilVideoOutput::prepare(const AVFrame *frame, int width, int height)
{
    // The scaler is reused while source size, source format and target size all match; any change
    // rebuilds it.
    const int key[5] = {frame->width, frame->height, frame->format, width, height};
    if (m_sws && std::memcmp(key, m_swsKey, sizeof key) == 0)
        return true;
    sws_freeContext(m_sws);
    // a scaler of its own with slice threads: a 1080p picture is
    // converted on several cores
    m_sws = sws_alloc_context();
    // On failure m_sws is null, so the next call cannot match the key and tries again.
    if (!m_sws)
        return false;
    av_opt_set_int(m_sws, "srcw", frame->width, 0);
    av_opt_set_int(m_sws, "srch", frame->height, 0);
    av_opt_set_int(m_sws, "src_format", frame->format, 0);
    av_opt_set_int(m_sws, "dstw", width, 0);
    av_opt_set_int(m_sws, "dsth", height, 0);
    av_opt_set_int(m_sws, "dst_format", AV_PIX_FMT_RGB24, 0);
    av_opt_set_int(m_sws, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(m_sws, "threads", 0, 0);
    // A failed init leaves no context behind, so a half-built scaler is never reused.
    if (sws_init_context(m_sws, nullptr, nullptr) < 0) {
        sws_freeContext(m_sws);
        m_sws = nullptr;
        return false;
    }
    // The key is stored only once the scaler works.
    std::memcpy(m_swsKey, key, sizeof key);
    return true;
}

void VandilVideoOutput::writeInto(const Buffer &buffer, const AVFrame *frame, int width, int height)
{
    // In place: the picture is converted straight into the host's memory,
    // with no copy of our own in between.
    const auto started = std::chrono::steady_clock::now();
    // A null target skips the picture, but end() is still called (with false) so begin and end
    // always come in pairs.
    auto *target = static_cast<uint8_t *>(buffer.begin(width, height, width * height * 3));
    bool written = false;
    if (target)
        written = convert(frame, width, height, target);
    buffer.end(written);
    // Only attempts that had memory are timed. The figure is smoothed with weight 0.2 and capped
    // at 0.05 s: 0.01 before and 0.03 now gives 0.014.
    if (target) {
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        m_convertSeconds = std::min(0.05, m_convertSeconds * 0.8 + took * 0.2);
    }
}

bool VandilVideoOutput::convertOwn(const AVFrame *frame, int width, int height)
{
    // Sized before converting, so picture() has width * height * 3 bytes even when the conversion
    // fails.
    m_picture.resize(size_t(width) * height * 3);
    return prepare(frame, width, height) && convert(frame, width, height, m_picture.data());
}

bool VandilVideoOutput::convert(const AVFrame *frame, int width, int height, uint8_t *target)
{
    // the target stays the caller's: the scaler writes into it, rows packed
    AVFrame *dst = av_frame_alloc();
    if (!dst)
        return false;
    const int size = width * height * 3;
    dst->format = AV_PIX_FMT_RGB24;
    dst->width = width;
    dst->height = height;
    dst->data[0] = target;
    dst->linesize[0] = width * 3;
    // Wraps the caller's memory with a free function that does nothing: with a buffer already
    // attached the scaler writes into data[0] rather than allocating, and av_frame_free leaves the
    // target alone.
    dst->buf[0] = av_buffer_create(target, size, [](void *, uint8_t *) {}, nullptr, 0);
    const int ret = dst->buf[0] ? sws_scale_frame(m_sws, dst, frame) : AVERROR(ENOMEM);
    av_frame_free(&dst);
    return ret >= 0;
}
