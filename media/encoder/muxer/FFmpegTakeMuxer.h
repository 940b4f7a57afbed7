#ifndef FFMPEGTAKEMUXER_H
#define FFMPEGTAKEMUXER_H

#include "TakeMuxer.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;
struct SwsContext;

// TakeMuxer on FFmpeg: libavformat's muxer of the container the file name
// selects, libavcodec's AAC and libx264 encoders, libswresample for the
// microphone's PCM and libswscale for the pushed frames. Built into the
// muxer module (libkivmuxer.so), never into the program, which loads the
// module with its first take and makes muxers through its entry points
// (kivCreateTakeMuxer, kivTakeMuxerErrorText).
class FFmpegTakeMuxer : public TakeMuxer
{
public:
    explicit FFmpegTakeMuxer(const Setup &setup);
    ~FFmpegTakeMuxer() override;

    bool open() override;

    bool hasAudio() const override { return m_audioStream; }
    bool hasVideo() const override { return m_videoStream; }
    int chunkBytes() const override { return m_chunkBytes; }
    int pcmBytesPerSecond() const override { return m_pcmBytesPerSecond; }
    double secondsPerVideoFrame() const override { return m_secondsPerVideoFrame; }
    double audioSeconds() const override { return m_audioFrames * m_secondsPerAudioFrame; }
    double videoSeconds() const override { return m_videoFrames * m_secondsPerVideoFrame; }
    bool hasPicture() const override { return m_hasPicture; }
    qint64 repeatedFrames() const override { return m_repeatedFrames; }
    int writeError() const override { return m_writeError; }

    int writeSound(const QByteArray &chunk) override;
    int writePicture(const QByteArray &image, qint64 index) override;
    int repeatPicture() override;
    void drain() override;
    void writeTrailer() override;

private:
    bool addAudio();
    bool addVideo();
    bool encode(int stream, bool flush);

    AudioEncodeParams m_audioParams;
    VideoEncodeParams m_videoParams;
    bool m_withAudio;
    bool m_withVideo;
    QByteArray m_fileName;
    ErrorReport m_report;

    AVFormatContext *m_output = nullptr;
    bool m_fileOpen = false;
    int m_writeError = 0;
    AVPacket *m_packet = nullptr;

    AVStream *m_audioStream = nullptr;
    AVCodecContext *m_audioCodec = nullptr;
    SwrContext *m_resampler = nullptr;
    AVFrame *m_audioFrame = nullptr;
    int m_chunkBytes = 0;
    int m_pcmBytesPerSecond = 0;
    double m_secondsPerAudioFrame = 1.0;
    quint64 m_audioFrames = 0;

    AVStream *m_videoStream = nullptr;
    AVCodecContext *m_videoCodec = nullptr;
    SwsContext *m_scaler = nullptr;
    AVFrame *m_videoFrame = nullptr;
    uint8_t *m_picture = nullptr;
    bool m_hasPicture = false;
    int m_inputStride = 0;
    double m_secondsPerVideoFrame = 1.0;
    quint64 m_videoFrames = 0;
    qint64 m_repeatedFrames = 0;
};

#endif // FFMPEGTAKEMUXER_H
