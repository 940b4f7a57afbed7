#ifndef AUDIOFORMATPARAMS_H
#define AUDIOFORMATPARAMS_H

#include <QAudioFormat>
#include <cstdint>

// The microphone capture settings that AudioSource keeps and hands out.
struct AudioFormatParams
{
    int32_t sampleRate = 44100;                        // Hz
    int32_t sampleSize = 16;                           // bits per sample
    int32_t channels = 2;
    int32_t byteOrder = QAudioFormat::LittleEndian;    // QAudioFormat::Endian
    int32_t sampleType = QAudioFormat::SignedInt;      // QAudioFormat::SampleType
    int32_t peakScale = 32767;                         // full scale sent with every level report
    int32_t chunkBytes = 1024;                         // PCM chunk size the recorders time audio by
};

#endif // AUDIOFORMATPARAMS_H
