#ifndef AUDIOENCODEPARAMS_H
#define AUDIOENCODEPARAMS_H

#include <cstdint>

// Audio settings of AVEncoder, filled by the recorders.
//
// inputSampleFormat is an FFmpeg AVSampleFormat (libavutil/samplefmt.h) of the
// pushed PCM, given by its name, never by a number: AV_SAMPLE_FMT_S16 for
// 16-bit signed samples, AV_SAMPLE_FMT_FLT for 32-bit float; -1 unset.
struct AudioEncodeParams
{
    int inputSampleFormat = -1;
    int bitRate = 64000;            // bits/s
    uint16_t channels = 2;
    uint16_t bitsPerSample = 16;
    int sampleRate = 44100;         // Hz
    double secondsPerFrame = 1024.0 / 44100.0;
    int chunkBytes = 4096;
};

#endif // AUDIOENCODEPARAMS_H
