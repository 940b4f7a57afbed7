#include "AVEncoder.h"

#include "AVCodecThread.h"
#include "KvLog.h"
#include "TakeMuxer.h"

#include <QThread>

#include <atomic>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

void ignoreError(int, AVEncoder *, const char *, void *) {}

// a video take whose microphone has been silent this long lets audio advance
// with silence, so that video is not held back
constexpr qint64 PcmStarvedMs = 1000;

std::atomic<int> workerDelayMs { 0 };

// Bytes of one sample of one channel; the program does not link FFmpeg (its
// muxer module does), its headers give the formats' names.
int bytesPerSample(int format)
{
    switch (format) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P:
        return 1;
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
        return 2;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
        return 4;
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_S64P:
        return 8;
    default:
        return 0;
    }
}

} // namespace

// One take: its settings, its file, and what the worker knows of its input.
struct AVEncoder::Take
{
    explicit Take(const Settings &settings)
        : s(settings)
    {
    }

    // the muxer module is loaded by the first take; null without it
    bool makeMuxer(AVEncoder *encoder)
    {
        TakeMuxer::Setup setup;
        setup.audio = s.audio;
        setup.video = s.video;
        setup.withAudio = s.flags & AudioStream;
        setup.withVideo = s.flags & VideoStream;
        setup.fileName = s.fileName;
        setup.report = [this, encoder](int code, const char *text) { encoder->reportError(*this, code, text); };
        muxer = TakeMuxer::create(setup);
        return bool(muxer);
    }

    Settings s;
    std::unique_ptr<TakeMuxer> muxer;
    bool writeErrorReported = false;
    bool pcmSeen = false;
    bool silenceLogged = false;
    // the microphone's sound has been written before
    bool pcmSeenBefore = false;
    // audio frames of silence put in, in the run of them going on now
    qint64 silentFrames = 0;
    int reportedSecond = -1;
};

AVEncoder *AVEncoder::create()
{
    return new AVEncoder;
}

AVEncoder::AVEncoder()
{
    m_next.errorCallback = ignoreError;
}

AVEncoder::~AVEncoder() = default;

void AVEncoder::addRef()
{
    m_refs.ref();
}

void AVEncoder::release()
{
    if (!m_refs.deref())
        delete this;
}

void AVEncoder::setParams(const AudioEncodeParams &audio, const VideoEncodeParams &video)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // While idle, what waits was pushed for the next take with the settings
    // it had then: data of another shape is not the next take's.
    const bool idle = m_state.loadAcquire() == Idle;
    const VideoEncodeParams &was = m_next.video;
    const bool otherPicture = was.frameBytes != video.frameBytes || was.width != video.width
                              || was.height != video.height || was.inputPixelFormat != video.inputPixelFormat;
    const AudioEncodeParams &heard = m_next.audio;
    const bool otherSound = heard.inputSampleFormat != audio.inputSampleFormat || heard.channels != audio.channels
                            || heard.sampleRate != audio.sampleRate;
    const int frames = idle && otherPicture ? m_queue.frameCount() : 0;
    const int pcmBytes = idle && otherSound ? m_queue.pcmBytes() : 0;
    if (frames)
        m_queue.dropFrames();
    if (pcmBytes)
        m_queue.dropPcm();
    m_next.audio = audio;
    m_next.video = video;
    lock.unlock();
    if (frames)
        KV_WARN("encoder: %d waiting frames dropped, the next take's picture is %dx%d", frames, int(video.width),
                int(video.height));
    if (pcmBytes)
        KV_WARN("encoder: %d waiting PCM bytes dropped, the next take's sound is another format", pcmBytes);
}

bool AVEncoder::setStreamFlags(int flags)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_state.loadAcquire() == Starting)
        return false;
    m_next.flags = flags;
    return true;
}

void AVEncoder::setFileName(const QString &name)
{
    if (name.isEmpty())
        return;
    const QByteArray local = name.toLocal8Bit().left(255);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_next.fileName = local;
}

void AVEncoder::setErrorCallback(ErrorCallback callback, void *user)
{
    if (!callback)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_next.errorCallback = callback;
    m_next.errorUser = user;
}

void AVEncoder::setProgressCallback(ProgressCallback callback, void *user)
{
    if (!callback)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_next.progressCallback = callback;
    m_next.progressUser = user;
}

int AVEncoder::streamFlags() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_next.flags;
}

QByteArray AVEncoder::fileName() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_next.fileName;
}

const AVEncoder::Settings &AVEncoder::doorSettings() const
{
    // start() and the end of a take change the state under the mutex
    return m_state.loadAcquire() == Idle ? m_next : m_current;
}

void AVEncoder::addPcm(const QByteArray &pcm)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!(doorSettings().flags & AudioStream))
        return;
    m_queue.addPcm(pcm);
}

void AVEncoder::addImage(const QByteArray &frame)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const Settings &door = doorSettings();
    if (!(door.flags & VideoStream))
        return;
    if (frame.size() != door.video.frameBytes) {
        const int expected = door.video.frameBytes;
        lock.unlock();
        if (m_wrongSizeLogged.testAndSetOrdered(0, 1))
            KV_WARN("frame of %d bytes dropped, the video takes %d", int(frame.size()), expected);
        return;
    }
    EncoderQueue::Pacing pacing;
    pacing.fps = int(door.video.fps);
    if (door.flags & AudioStream)
        pacing.pcmBytesPerSecond = bytesPerSample(door.audio.inputSampleFormat) * door.audio.channels
                                   * door.audio.sampleRate;
    pacing.stallSeconds = VideoStallSeconds;
    pacing.lagMs = LagMs;
    qint64 index = 0;
    if (!m_queue.addFrame(frame, pacing, MaxWaitingFrames, index)) {
        const int dropped = m_dropped.fetchAndAddOrdered(1) + 1;
        lock.unlock();
        KV_WARN("encoder behind: frame %lld dropped (%d in this take)", index, dropped);
    }
}

int AVEncoder::pendingFrames() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_queue.frameCount();
}

int AVEncoder::pendingPcmBytes() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_queue.pcmBytes();
}

bool AVEncoder::start()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_state.testAndSetOrdered(Idle, Starting))
            return false;
        m_current = m_next;
    }
    m_dropped.storeRelease(0);
    m_wrongSizeLogged.storeRelease(0);
    // A new thread for every take; the one of an earlier take deletes itself
    // when it has finished.
    auto *thread = new AVCodecThread(this);
    thread->start(QThread::InheritPriority);
    return true;
}

void AVEncoder::stop()
{
    if (m_state.testAndSetOrdered(Starting, Stopping))
        return;
    m_state.testAndSetOrdered(Encoding, Stopping);
}

void AVEncoder::setWorkerDelayForTests(int ms)
{
    workerDelayMs.store(qMax(0, ms));
}

bool AVEncoder::waitForRunningTakes(int timeoutMs)
{
    return AVCodecThread::waitForAll(timeoutMs);
}

void AVEncoder::reportError(const Take &take, int code, const char *text)
{
    KV_WARN("encoder: %s (%d) %s", text, code, take.s.fileName.constData());
    if (take.s.errorCallback)
        take.s.errorCallback(code, this, text, take.s.errorUser);
}

void AVEncoder::reportProgress(Take &take, double seconds)
{
    // whole seconds, each once and never backwards
    const int second = int(seconds);
    if (second <= take.reportedSecond || !take.s.progressCallback || m_state.loadAcquire() != Encoding)
        return;
    take.reportedSecond = second;
    take.s.progressCallback(second, this, take.s.progressUser);
}

void AVEncoder::run()
{
    // A take stopped before its thread began still writes a complete file of
    // what was pushed.
    Settings settings;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        settings = m_current;
    }
    TakeResult result = TakeFailed;
    qint64 repeated = 0;
    {
        Take take(settings);
        if (!m_state.testAndSetOrdered(Starting, Encoding) && m_state.loadAcquire() != Stopping) {
            reportError(take, m_state.loadAcquire(), "Can't start!");
            return;
        }
        m_queue.setLastPcmMs(EncoderQueue::nowMs());
        if (!take.makeMuxer(this)) {
            // nothing written: the take fails as one whose file cannot be made
            reportError(take, 0, ModuleMissingText);
        } else {
            const bool opened = take.muxer->open();
            if (take.muxer->chunkBytes() > 0)
                m_chunkBytes.storeRelease(take.muxer->chunkBytes());
            if (opened) {
                loop(take);
                finish(take);
                result = take.muxer->writeError() ? TakeCutShort : TakeComplete;
            }
            repeated = take.muxer->repeatedFrames();
        }
    }
    if (m_dropped.loadAcquire() > 0)
        KV_WARN("encoder: %d frames dropped in this take", m_dropped.loadAcquire());
    if (repeated > 0)
        KV_TRACE("encoder: the last frame shown again %lld times to keep time with the sound", repeated);
    m_lastResult.storeRelease(result);
    // What this take left, and what came for it while it ended, goes with
    // it: data pushed from here on is checked against the next take's
    // settings.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue.dropFrames();
    m_queue.dropPcm();
    m_state.storeRelease(Idle);
}

bool AVEncoder::writeFailed(Take &take)
{
    if (!take.muxer->writeError())
        return false;
    if (!take.writeErrorReported) {
        take.writeErrorReported = true;
        reportError(take, take.muxer->writeError(), WriteFailedText);
        // the take ends here; finish() writes what it can
        m_state.testAndSetOrdered(Encoding, Stopping);
    }
    return true;
}

void AVEncoder::loop(Take &take)
{
    TakeMuxer &muxer = *take.muxer;
    const bool hasAudio = muxer.hasAudio();
    const bool hasVideo = muxer.hasVideo();
    // a missing stream is always far ahead, so it never comes first
    constexpr double Never = double(0xFFFFFFF);
    while (m_state.loadAcquire() == Encoding) {
        const double tA = hasAudio ? muxer.audioSeconds() : Never;
        const double tV = hasVideo ? muxer.videoSeconds() : Never;
        double stepped;
        if (tV < tA) {
            stepped = tV;
            int done = videoStep(take, false);
            if (!done && hasAudio && muxer.hasPicture()) {
                // The frames have stopped coming while the sound goes on:
                // the last picture stays on screen, on the sound's clock.
                const qint64 soundOnlySince = m_queue.soundOnlySinceMs();
                const double soundAhead = tA + double(pendingPcmBytes()) / qMax(1, muxer.pcmBytesPerSecond()) - tV;
                if (soundOnlySince >= 0 && EncoderQueue::nowMs() - soundOnlySince >= LagMs
                    && soundAhead > VideoStallSeconds)
                    done = muxer.repeatPicture();
            }
            if (!done)
                QThread::msleep(10);
            else if (const int delay = workerDelayMs.load())
                QThread::msleep(unsigned(delay));
        } else {
            stepped = tA;
            if (audioStep(take, true))
                if (const int delay = workerDelayMs.load())
                    QThread::msleep(unsigned(delay));
        }
        if (writeFailed(take))
            return;
        reportProgress(take, stepped);
    }
}

void AVEncoder::finish(Take &take)
{
    TakeMuxer &muxer = *take.muxer;
    const bool hasAudio = muxer.hasAudio();
    const bool hasVideo = muxer.hasVideo();
    const auto tA = [&] { return hasAudio ? muxer.audioSeconds() : 1e300; };
    const auto tV = [&] { return hasVideo ? muxer.videoSeconds() : 1e300; };
    // What was pushed before the stop is still encoded, in time order.
    while (!muxer.writeError()) {
        const bool videoFirst = tV() < tA();
        if (videoFirst ? videoStep(take, false) : audioStep(take, false))
            continue;
        const int done = videoFirst ? (hasAudio ? audioStep(take, false) : 0) : (hasVideo ? videoStep(take, false) : 0);
        if (!done)
            break;
    }
    // Both streams end together: the picture that was showing stays up to
    // the end of the sound (within half a frame), then the sound is filled
    // with silence up to the end of the picture (within one audio frame).
    if (hasAudio && hasVideo && !muxer.writeError()) {
        while (muxer.hasPicture() && tV() + muxer.secondsPerVideoFrame() / 2 < tA() && !muxer.writeError()) {
            if (!muxer.repeatPicture())
                break;
        }
        while (tA() < tV() && !muxer.writeError()) {
            if (!muxer.writeSound(QByteArray()))
                break;
            ++take.silentFrames;
        }
    }
    logSilence(take);
    muxer.drain();
    writeFailed(take);
    muxer.writeTrailer();
}

int AVEncoder::audioStep(Take &take, bool wait)
{
    QByteArray chunk;
    bool framesWaiting = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        chunk = m_queue.takePcm(take.muxer->chunkBytes());
        framesWaiting = m_queue.frameCount() > 0;
        if (m_queue.pcmBytes() > 0)
            take.pcmSeen = true;
    }
    if (chunk.isEmpty()) {
        // Audio must not hold the video back. Until the microphone's first
        // PCM, and after a second without any, audio keeps time with the
        // waiting frames in silence: a late microphone starts in step with
        // the picture, and a dead one still gives a playable file.
        const bool starved = !take.pcmSeen || EncoderQueue::nowMs() - m_queue.lastPcmMs() >= PcmStarvedMs;
        if (!take.muxer->hasVideo() || !framesWaiting || (wait && !starved)) {
            if (wait)
                QThread::msleep(10);
            return 0;
        }
        if (take.pcmSeen && wait && !take.silenceLogged) {
            take.silenceLogged = true;
            KV_WARN("encoder: no microphone data for %lld ms, audio continues with silence", PcmStarvedMs);
        }
        ++take.silentFrames;
    } else {
        take.silenceLogged = false;
        logSilence(take);
        take.pcmSeenBefore = true;
    }
    return take.muxer->writeSound(chunk);
}

void AVEncoder::logSilence(Take &take)
{
    if (take.silentFrames <= 0)
        return;
    // never silently: the sound missing from the take is told, with where
    const TakeMuxer &muxer = *take.muxer;
    const qint64 ms = take.silentFrames * muxer.chunkBytes() * 1000 / qMax(1, muxer.pcmBytesPerSecond());
    const qint64 atMs = qint64(muxer.audioSeconds() * 1000) - ms;
    KV_WARN("encoder: %lld ms of silence at %lld ms of the take, the microphone gave no sound %s", ms, atMs,
            take.pcmSeenBefore ? "meanwhile" : "yet");
    take.silentFrames = 0;
}

int AVEncoder::videoStep(Take &take, bool wait)
{
    qint64 index = 0;
    int wrongSize = 0;
    QByteArray image;
    {
        // the scaler reads exactly one frame of the take's size
        std::unique_lock<std::mutex> lock(m_mutex);
        image = m_queue.takeFrame(take.s.video.frameBytes, index, wrongSize);
    }
    if (wrongSize)
        KV_WARN("encoder: frame of %d bytes dropped, the take's frames have %d", wrongSize, take.s.video.frameBytes);
    if (image.isEmpty()) {
        if (wait)
            QThread::msleep(10);
        return 0;
    }
    return take.muxer->writePicture(image, index);
}
