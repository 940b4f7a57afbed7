/*
 * Converts decoded audio frames into interleaved signed 16-bit samples at a fixed output rate and
 * channel layout using libswresample. The resampler is built on the first frame. It is rebuilt
 * whenever a frame's sample format, rate or layout differs from the ones remembered in
 * m_swrFormat, m_swrRate and m_swrLayout. Each conversion overwrites one reusable buffer, so the
 * pointer from sound() holds only until the next convert().
 */
#include "VandilAudioOutput.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

VandilAudioOutput::VandilAudioOutput(int sampleRate, const AVChannelLayout &layout)
    : m_sampleRate(sampleRate)
{
    // Copied rather than assigned, because a custom layout owns a channel map, which the
    // destructor frees with av_channel_layout_uninit.
    av_channel_layout_copy(&m_layout, &layout);
}

VandilAudioOutput::~VandilAudioOutput()
{
    swr_free(&m_swr);
    av_channel_layout_uninit(&m_swrLayout);
    av_channel_layout_uninit(&m_layout);
}

int VandilAudioOutput::convert(const AVFrame *frame)
{
    AVChannelLayout inLayout;
    // A layout of unspecified order carries only a channel count, so the default layout for that
    // count gives the resampler a concrete mapping; for example, 2 channels become stereo.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&inLayout, &frame->ch_layout);
    if (m_swr && (frame->format != m_swrFormat || frame->sample_rate != m_swrRate
                  || av_channel_layout_compare(&inLayout, &m_swrLayout) != 0))
        swr_free(&m_swr); // the input format changed: start over
    if (!m_swr) {
        int ret = swr_alloc_set_opts2(&m_swr, &m_layout, AV_SAMPLE_FMT_S16, m_sampleRate, &inLayout,
                                      AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        // On failure the context is freed, so the next frame attempts a fresh set-up instead of
        // using a half-initialised one.
        if (ret < 0 || swr_init(m_swr) < 0) {
            swr_free(&m_swr);
            av_channel_layout_uninit(&inLayout);
            return 0;
        }
        m_swrFormat = frame->format;
        m_swrRate = frame->sample_rate;
        av_channel_layout_uninit(&m_swrLayout);
        av_channel_layout_copy(&m_swrLayout, &inLayout);
    }
    av_channel_layout_uninit(&inLayout);
    // This bounds what one call may produce, including samples buffered from earlier frames; for
    // example, 1024 samples at 44100 Hz resampled to 48000 Hz need about 1115 plus any delay.
    int capacity = swr_get_out_samples(m_swr, frame->nb_samples);
    if (capacity <= 0)
        return 0;
    // S16 is interleaved, so a single plane of capacity times frameBytes is enough; for example,
    // 1115 stereo samples take 4460 bytes.
    m_sound.resize(size_t(capacity) * frameBytes());
    uint8_t *out[1] = {m_sound.data()};
    int samples = swr_convert(m_swr, out, capacity, const_cast<const uint8_t **>(frame->extended_data),
                              frame->nb_samples);
    return samples > 0 ? samples : 0;
}
