#ifndef VANDILAUDIOOUTPUT_H
#define VANDILAUDIOOUTPUT_H

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVFrame;
struct SwrContext;

// Turns decoded sound into what the host plays: interleaved signed 16-bit
// samples at the host's rate and channel layout, through a resampler set up
// for the input's format (and set up again when that changes). When the
// sound is due is the player's business.
class VandilAudioOutput
{
public:
    // the sample rates an audio device plays; a file that declares another
    // is damaged (a resampler set up for a rate of millions would take
    // seconds and hundreds of megabytes for every second of sound)
    static constexpr int MinSampleRate = 1000;
    static constexpr int MaxSampleRate = 768000;
    static bool playableRate(int rate) { return rate >= MinSampleRate && rate <= MaxSampleRate; }

    VandilAudioOutput(int sampleRate, const AVChannelLayout &layout);
    ~VandilAudioOutput();
    VandilAudioOutput(const VandilAudioOutput &) = delete;
    VandilAudioOutput &operator=(const VandilAudioOutput &) = delete;

    int sampleRate() const { return m_sampleRate; }
    // bytes of one sample of every channel
    int frameBytes() const { return m_layout.nb_channels * 2; }

    // Converts a frame into sound(); the samples (per channel) there, 0 when
    // none came out or the input could not be converted.
    int convert(const AVFrame *frame);
    const uint8_t *sound() const { return m_sound.data(); }

private:
    int m_sampleRate;
    AVChannelLayout m_layout{};
    SwrContext *m_swr = nullptr;
    int m_swrFormat = -1;
    int m_swrRate = 0;
    AVChannelLayout m_swrLayout{};
    std::vector<uint8_t> m_sound;
};

#endif // VANDILAUDIOOUTPUT_H
