#ifndef TAKEMUXER_H
#define TAKEMUXER_H

#include "AudioEncodeParams.h"
#include "VideoEncodeParams.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;
struct SwsContext;

// The FFmpeg side of one AVEncoder take: the output file in the container
// its name's extension selects, with an AAC audio stream and an H.264 video
// stream (or one of them), their encoders, the resampler of the microphone's
// PCM and the scaler of the pushed frames. It writes the header, one frame
// of a stream at a time on that stream's clock (audio counts AAC frames,
// video counts slots at the fixed frame rate), and the trailer. Everything
// it allocates goes with it.
//
// MP4 takes are fragments of at most FragmentMicroseconds behind an index at
// the front of the file, flushed as they are made. The first write failure
// is kept (writeError) and every later write refused.
class TakeMuxer
{
public:
    // called with FFmpeg's code (or 0, 1 for our own checks) and a text
    using ErrorReport = std::function<void(int code, const char *text)>;

    TakeMuxer(const AudioEncodeParams &audio, const VideoEncodeParams &video, bool withAudio, bool withVideo,
              const QByteArray &fileName, ErrorReport report);
    ~TakeMuxer();
    TakeMuxer(const TakeMuxer &) = delete;
    TakeMuxer &operator=(const TakeMuxer &) = delete;

    // the streams, their encoders and the file with its header
    bool open();

    bool hasAudio() const { return m_audioStream; }
    bool hasVideo() const { return m_videoStream; }
    // PCM bytes of one audio frame, 0 until open() set up the audio
    int chunkBytes() const { return m_chunkBytes; }
    int pcmBytesPerSecond() const { return m_pcmBytesPerSecond; }
    double secondsPerVideoFrame() const { return m_secondsPerVideoFrame; }
    // where each stream's clock stands: seconds written
    double audioSeconds() const { return m_audioFrames * m_secondsPerAudioFrame; }
    double videoSeconds() const { return m_videoFrames * m_secondsPerVideoFrame; }
    // a frame has been shown: there is a picture to show again
    bool hasPicture() const { return m_hasPicture; }
    qint64 repeatedFrames() const { return m_repeatedFrames; }
    // the first write failure (an AVERROR), 0 none
    int writeError() const { return m_writeError; }

    // One audio frame of chunkBytes of PCM, or of silence when chunk is
    // empty; 1 when written, 0 otherwise.
    int writeSound(const QByteArray &chunk);
    // A frame of the pushed size for slot index of the frame clock; slots
    // between the clock and index show the picture before again. The slots
    // the clock moved by; 0 when nothing was written.
    int writePicture(const QByteArray &image, qint64 index);
    // the last picture once more, on the next slot; 1 when written
    int repeatPicture();
    // the frames the encoders hold back
    void drain();
    // the end of the file; a failure is reported unless one came before
    void writeTrailer();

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

#endif // TAKEMUXER_H
