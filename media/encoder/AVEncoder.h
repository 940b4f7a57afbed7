#ifndef AVENCODER_H
#define AVENCODER_H

#include "AudioEncodeParams.h"
#include "EncoderQueue.h"
#include "VideoEncodeParams.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QString>

#include <mutex>

class AVCodecThread;

// Turns microphone PCM and widget frames into one file with an AAC audio
// stream and an H.264 video stream (or audio alone), muxed into the container
// that the file name's extension selects.
//
// Producers push data from the main thread (addPcm, addImage) into an
// EncoderQueue; one AVCodecThread per take pulls it, interleaves the two
// streams by time and hands them to the take's TakeMuxer, which encodes and
// writes. Both streams run on one clock: audio timestamps count
// samples, video timestamps count frames at the fixed rate; a take ends with
// both streams of the same length. Results and failures come back through two
// plain callbacks, called on the worker thread.
//
// Each take works on its own copy of the settings, taken by start(): the
// setters only ever fill in the settings of the next take, so they may be
// called at any time without touching a take that runs.
//
// MP4 takes are written as fragments of at most a second behind an index at
// the front of the file, flushed to the disk as they are made: a take cut off
// by a crash or a power cut plays up to its last fragment. A write failure
// (a full disk) is reported at once and ends the take; what was written
// before stays playable.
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
    // whole seconds written so far: behind the time recorded whenever the
    // encoder has a backlog (a busy machine), so no clock of a take
    using ProgressCallback = void (*)(int seconds, AVEncoder *encoder, void *user);

    enum StreamFlag { AudioStream = 0x01, VideoStream = 0x10 };
    enum State { Idle = 1, Starting = 2, Encoding = 3, Stopping = 4 };
    // how the last take ended
    enum TakeResult { NoTake = 0, TakeComplete = 1, TakeCutShort = 2, TakeFailed = 3 };

    static constexpr int MaxWaitingFrames = 32;
    // x264 settings of the video stream
    static constexpr const char *VideoPreset = "veryslow";
    static constexpr const char *VideoTune = "zerolatency";
    static constexpr const char *VideoQp = "5";
    static constexpr int VideoGop = 12;
    // longest fragment of an MP4 take
    static constexpr int FragmentMicroseconds = 1000000;
    // Sound ahead of the picture by this much, for LagMs on end, means the
    // frames come fewer than the frame rate (or have stopped while the sound
    // goes on): the picture moves on to the sound's time, the last frame
    // shown again meanwhile, so both keep one clock. (A stall of the whole
    // program holds back both; their catch-up takes moments, not LagMs.)
    static constexpr double VideoStallSeconds = 0.5;
    static constexpr qint64 LagMs = 2000;

    // Texts of the error callback. The file could not be written: mid-take
    // (the take ends; what was written stays), at the start (nothing was
    // written), at the end. Their codes are FFmpeg's (AVERROR of the
    // system's errno for a full disk and the like). (Compared by their
    // text: the muxer module has copies of its own.)
    static constexpr const char *WriteFailedText = "write failed";
    static constexpr const char *HeaderFailedText = "write header failed";
    static constexpr const char *TrailerFailedText = "write trailer failed";
    // The muxer module (TakeMuxer) could not be loaded: the take ends before
    // anything is written, code 0; the reason is in the log.
    static constexpr const char *ModuleMissingText = "muxer module missing";

    static AVEncoder *create();
    void addRef();
    void release();

    // The next take's settings. While idle, frames and PCM waiting for the
    // next take that do not fit the new settings are dropped (and logged).
    void setParams(const AudioEncodeParams &audio, const VideoEncodeParams &video);
    // refused while a take is starting
    bool setStreamFlags(int flags);
    // an empty name keeps the old one
    void setFileName(const QString &name);
    void setErrorCallback(ErrorCallback callback, void *user);
    void setProgressCallback(ProgressCallback callback, void *user);

    // Data for the take that runs (or, when idle, for the next one).
    void addPcm(const QByteArray &pcm);
    // Takes a frame of exactly the configured frame bytes while fewer than
    // MaxWaitingFrames wait; a frame turned away because the queue is full is
    // counted (droppedFrames) and logged, and keeps its place on the frame
    // clock: the frame before it stays on screen longer, later frames stay
    // in step with the audio.
    void addImage(const QByteArray &frame);

    // from Idle only: starts a worker thread for one take with a copy of the
    // settings
    bool start();
    // Ends a starting or running take: everything pushed so far is encoded,
    // the shorter stream is filled up to the longer one, the encoders are
    // drained and the trailer written, then the encoder is Idle again. Does
    // nothing when idle.
    void stop();

    int state() const { return m_state.loadAcquire(); }
    // the next take's stream flags and file name
    int streamFlags() const;
    QByteArray fileName() const;
    // frames turned away at the queue limit since the last start()
    int droppedFrames() const { return m_dropped.loadAcquire(); }
    int pendingFrames() const;
    int pendingPcmBytes() const;
    // PCM bytes taken per audio frame (4096 until a take has set up audio)
    int audioChunkBytes() const { return m_chunkBytes.loadAcquire(); }
    // how the last take that ended went
    TakeResult lastTakeResult() const { return TakeResult(m_lastResult.loadAcquire()); }

    // Tests only: the worker of every take rests this long after each frame
    // of sound or picture it writes while the take runs (not while it
    // finishes), as on a machine too busy for it; 0, the default, never.
    static void setWorkerDelayForTests(int ms);

    // Waits until every take still being written, by any encoder, has
    // finished its file; false when the time ran out first.
    static bool waitForRunningTakes(int timeoutMs);

    // the loop of one take; called by AVCodecThread on its thread
    void run();

private:
    struct Take;
    // everything a take is made with
    struct Settings
    {
        AudioEncodeParams audio;
        VideoEncodeParams video;
        int flags = AudioStream;
        QByteArray fileName = QByteArrayLiteral("test.aac");
        ErrorCallback errorCallback = nullptr;
        void *errorUser = nullptr;
        ProgressCallback progressCallback = nullptr;
        void *progressUser = nullptr;
    };

    AVEncoder();
    ~AVEncoder();
    AVEncoder(const AVEncoder &) = delete;
    AVEncoder &operator=(const AVEncoder &) = delete;

    // the settings that data pushed now is checked against (m_mutex held)
    const Settings &doorSettings() const;
    void loop(Take &take);
    void finish(Take &take);
    // one frame of each stream: the frames the stream's clock advanced by
    // (1, or more for video after dropped frames), 0 when none was ready
    // (after waiting 10 ms when wait is set) or encoding failed
    int audioStep(Take &take, bool wait);
    int videoStep(Take &take, bool wait);
    // a write failure ends the take; reported once
    bool writeFailed(Take &take);
    void reportProgress(Take &take, double seconds);
    // the run of silence put in for missing microphone sound, logged
    void logSilence(Take &take);
    void reportError(const Take &take, int code, const char *text);

    // m_mutex guards the settings and the queue (a standard mutex: thread
    // checkers see through it)
    Settings m_next;
    Settings m_current;
    EncoderQueue m_queue;
    mutable std::mutex m_mutex;
    QAtomicInt m_state { Idle };
    QAtomicInt m_refs { 1 };
    QAtomicInt m_dropped { 0 };
    QAtomicInt m_chunkBytes { 4096 };
    QAtomicInt m_wrongSizeLogged { 0 };
    QAtomicInt m_lastResult { NoTake };
};

#endif // AVENCODER_H
