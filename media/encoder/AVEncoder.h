#ifndef AVENCODER_H
#define AVENCODER_H

#include "AudioEncodeParams.h"
#include "VideoEncodeParams.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

#include <atomic>

class AVCodecThread;

// Turns microphone PCM and widget frames into one file with an AAC audio
// stream and an H.264 video stream (or audio alone), muxed into the container
// that the file name's extension selects.
//
// Producers push data from the main thread (addPcm, addImage); one
// AVCodecThread per take pulls it, interleaves the two streams by time,
// encodes and writes. Both streams run on one clock: audio timestamps count
// samples, video timestamps count frames at the fixed rate. Results and
// failures come back through two plain callbacks, called on the worker
// thread.
//
// Pixel and sample formats are FFmpeg's AVPixelFormat and AVSampleFormat
// values as named in this FFmpeg's headers (rgb24, rgba, s16, flt); they are
// always given by name, never as numbers carried over from another FFmpeg
// version.
//
// Reference-counted: create() returns one reference, the worker thread holds
// another while it runs, release() by the last holder deletes the encoder.
class AVEncoder
{
public:
    using ErrorCallback = void (*)(int code, AVEncoder *encoder, const char *text, void *user);
    using ProgressCallback = void (*)(int seconds, AVEncoder *encoder, void *user);

    enum StreamFlag { AudioStream = 0x01, VideoStream = 0x10 };
    enum State { Idle = 1, Starting = 2, Encoding = 3, Stopping = 4 };

    static constexpr int MaxWaitingFrames = 32;
    // x264 settings of the video stream
    static const char *const VideoPreset;
    static const char *const VideoTune;
    static const char *const VideoQp;
    static constexpr int VideoGop = 12;

    static AVEncoder *create();
    void addRef();
    void release();

    void setParams(const AudioEncodeParams &audio, const VideoEncodeParams &video);
    // refused while a take is starting
    bool setStreamFlags(int flags);
    // an empty name keeps the old one
    void setFileName(const QString &name);
    void setErrorCallback(ErrorCallback callback, void *user);
    void setProgressCallback(ProgressCallback callback, void *user);

    void addPcm(const QByteArray &pcm);
    // Takes a frame of exactly the configured frame bytes while fewer than
    // MaxWaitingFrames wait; a frame turned away because the queue is full is
    // counted (droppedFrames) and logged, and keeps its place on the frame
    // clock: the frame before it stays on screen longer, later frames stay
    // in step with the audio.
    void addImage(const QByteArray &frame);

    // from Idle only: starts a worker thread for one take
    bool start();
    // Ends a starting or running take: everything pushed so far is encoded,
    // the encoders are drained and the trailer written, then the encoder is
    // Idle again. Does nothing when idle.
    void stop();

    int state() const { return m_state.loadAcquire(); }
    int streamFlags() const { return m_flags; }
    QByteArray fileName() const { return m_fileName; }
    // frames turned away at the queue limit since the last start()
    int droppedFrames() const { return m_dropped.loadAcquire(); }
    int pendingFrames() const;
    // PCM bytes taken per audio frame (4096 until a take has set up audio)
    int audioChunkBytes() const { return m_chunkBytes.loadAcquire(); }

    // the loop of one take; called by AVCodecThread on its thread
    void run();

private:
    struct Take;

    AVEncoder();
    ~AVEncoder();
    AVEncoder(const AVEncoder &) = delete;
    AVEncoder &operator=(const AVEncoder &) = delete;

    bool open(Take &take);
    bool addAudio(Take &take);
    bool addVideo(Take &take);
    void loop(Take &take);
    void finish(Take &take);
    void close(Take &take);
    // one frame of each stream: the frames the stream's clock advanced by
    // (1, or more for video after dropped frames), 0 when none was ready
    // (after waiting 10 ms when wait is set) or encoding failed
    int audioStep(Take &take, bool wait);
    int videoStep(Take &take, bool wait);
    bool encode(Take &take, int stream, bool flush);
    void reportError(int code, const char *text);

    AudioEncodeParams m_audio;
    VideoEncodeParams m_video;
    QByteArray m_pcm;
    // waiting frames with their place on the frame clock
    QList<QPair<qint64, QByteArray>> m_frames;
    // frames offered since the last take ended, dropped ones included
    qint64 m_offered = 0;
    mutable QMutex m_mutex;
    ErrorCallback m_errorCallback;
    void *m_errorUser = nullptr;
    ProgressCallback m_progressCallback = nullptr;
    void *m_progressUser = nullptr;
    int m_flags = AudioStream;
    QByteArray m_fileName = QByteArrayLiteral("test.aac");
    QAtomicInt m_state { Idle };
    QAtomicInt m_refs { 1 };
    QAtomicInt m_dropped { 0 };
    QAtomicInt m_chunkBytes { 4096 };
    QAtomicInt m_wrongSizeLogged { 0 };
    // monotonic ms of the latest addPcm
    std::atomic<qint64> m_lastPcmMs { 0 };
};

#endif // AVENCODER_H
