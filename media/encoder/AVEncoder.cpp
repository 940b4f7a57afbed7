#include "AVEncoder.h"

#include "AVCodecThread.h"
#include "KvLog.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

const char *const AVEncoder::VideoPreset = "veryslow";
const char *const AVEncoder::VideoTune = "zerolatency";
const char *const AVEncoder::VideoQp = "5";
const char *const AVEncoder::WriteFailedText = "write failed";
const char *const AVEncoder::HeaderFailedText = "write header failed";
const char *const AVEncoder::TrailerFailedText = "write trailer failed";

namespace {

void ignoreError(int, AVEncoder *, const char *, void *) {}

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] { QElapsedTimer t; t.start(); return t; }();
    return clock.elapsed();
}

// a video take whose microphone has been silent this long lets audio advance
// with silence, so that video is not held back
constexpr qint64 PcmStarvedMs = 1000;

// the muxers of the MP4 family, which write fragments
bool isMp4Family(const AVOutputFormat *format)
{
    for (const char *name : {"mp4", "mov", "ipod"})
        if (std::strcmp(format->name, name) == 0)
            return true;
    return false;
}

} // namespace

// Everything one take allocates; freed by close().
struct AVEncoder::Take
{
    Settings s;
    AVFormatContext *output = nullptr;
    bool fileOpen = false;
    bool headerWritten = false;
    int writeError = 0;
    bool writeErrorReported = false;

    AVStream *audioStream = nullptr;
    AVCodecContext *audioCodec = nullptr;
    SwrContext *resampler = nullptr;
    AVFrame *audioFrame = nullptr;
    int inputSampleFormat = AV_SAMPLE_FMT_NONE;
    int chunkBytes = 0;
    int pcmBytesPerSecond = 0;
    double secondsPerAudioFrame = 1.0;
    bool pcmSeen = false;
    bool silenceLogged = false;

    AVStream *videoStream = nullptr;
    AVCodecContext *videoCodec = nullptr;
    SwsContext *scaler = nullptr;
    AVFrame *videoFrame = nullptr;
    uint8_t *picture = nullptr;
    bool hasPicture = false;
    int inputStride = 0;
    double secondsPerVideoFrame = 1.0;
    qint64 repeatedFrames = 0;

    AVPacket *packet = nullptr;
    quint64 audioFrames = 0;
    quint64 videoFrames = 0;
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
    const int frames = idle && otherPicture ? m_frames.size() : 0;
    const int pcmBytes = idle && otherSound ? m_pcm.size() : 0;
    if (frames)
        dropWaitingFrames();
    if (pcmBytes)
        dropWaitingPcm();
    m_next.audio = audio;
    m_next.video = video;
    lock.unlock();
    if (frames)
        KV_WARN("encoder: %d waiting frames dropped, the next take's picture is %dx%d", frames, int(video.width),
                int(video.height));
    if (pcmBytes)
        KV_WARN("encoder: %d waiting PCM bytes dropped, the next take's sound is another format", pcmBytes);
}

void AVEncoder::dropWaitingFrames()
{
    m_frames.clear();
    m_offered = 0;
    m_lagSinceMs = -1;
    m_catchUpLogged = false;
}

void AVEncoder::dropWaitingPcm()
{
    m_pcm.clear();
    m_pcmOffered = 0;
    m_lagSinceMs = -1;
    m_soundOnlySinceMs.store(-1);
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
    m_pcm.append(pcm);
    m_pcmOffered += pcm.size();
    const qint64 now = monotonicMs();
    m_lastPcmMs.store(now);
    qint64 none = -1;
    m_soundOnlySinceMs.compare_exchange_strong(none, now);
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
    m_soundOnlySinceMs.store(-1);
    // Frames that keep coming fewer than the frame rate would leave the
    // picture ever further behind the sound: once they have lagged for a
    // while, the next one takes its place at the sound's time. (The first
    // frame opens the picture at the start, as before.)
    const int fps = int(door.video.fps);
    const int pcmBytesPerSecond = av_get_bytes_per_sample(static_cast<AVSampleFormat>(door.audio.inputSampleFormat))
                                  * door.audio.channels * door.audio.sampleRate;
    if ((door.flags & AudioStream) && fps > 0 && pcmBytesPerSecond > 0 && m_offered > 0) {
        const qint64 soundSlot = m_pcmOffered * fps / pcmBytesPerSecond;
        const qint64 now = monotonicMs();
        if (soundSlot - m_offered <= qint64(VideoStallSeconds * fps)) {
            m_lagSinceMs = -1;
        } else if (m_lagSinceMs < 0) {
            m_lagSinceMs = now;
        } else if (now - m_lagSinceMs >= LagMs) {
            if (!m_catchUpLogged) {
                m_catchUpLogged = true;
                KV_WARN("frames come slower than %d a second: the picture moves on from slot %lld to %lld",
                        fps, m_offered, soundSlot);
            }
            m_offered = soundSlot;
            m_lagSinceMs = -1;
        }
    }
    const qint64 index = m_offered++;
    if (m_frames.size() >= MaxWaitingFrames) {
        const int dropped = m_dropped.fetchAndAddOrdered(1) + 1;
        lock.unlock();
        KV_WARN("encoder behind: frame %lld dropped (%d in this take)", index, dropped);
        return;
    }
    m_frames.append(qMakePair(index, frame));
}

int AVEncoder::pendingFrames() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_frames.size();
}

int AVEncoder::pendingPcmBytes() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_pcm.size();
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
    Take take;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        take.s = m_current;
    }
    if (!m_state.testAndSetOrdered(Starting, Encoding) && m_state.loadAcquire() != Stopping) {
        reportError(take, m_state.loadAcquire(), "Can't start!");
        return;
    }
    m_lastPcmMs.store(monotonicMs());
    TakeResult result = TakeFailed;
    if (open(take)) {
        loop(take);
        finish(take);
        result = take.writeError ? TakeCutShort : TakeComplete;
    }
    close(take);
    if (m_dropped.loadAcquire() > 0)
        KV_WARN("encoder: %d frames dropped in this take", m_dropped.loadAcquire());
    if (take.repeatedFrames > 0)
        KV_TRACE("encoder: the last frame shown again %lld times to keep time with the sound", take.repeatedFrames);
    m_lastResult.storeRelease(result);
    // What this take left, and what came for it while it ended, goes with
    // it: data pushed from here on is checked against the next take's
    // settings.
    std::unique_lock<std::mutex> lock(m_mutex);
    dropWaitingFrames();
    dropWaitingPcm();
    m_state.storeRelease(Idle);
}

bool AVEncoder::open(Take &take)
{
    const char *file = take.s.fileName.constData();
    int result = avformat_alloc_output_context2(&take.output, nullptr, nullptr, file);
    if (result < 0 || !take.output) {
        reportError(take, result, "Alloc output failed");
        return false;
    }
    take.packet = av_packet_alloc();
    if (take.s.flags & AudioStream) {
        if (!addAudio(take))
            return false;
    }
    if (take.s.flags & VideoStream) {
        if (!addVideo(take))
            return false;
    }
    if (!(take.output->oformat->flags & AVFMT_NOFILE)) {
        result = avio_open(&take.output->pb, file, AVIO_FLAG_WRITE);
        if (result < 0) {
            reportError(take, result, HeaderFailedText);
            return false;
        }
        take.fileOpen = true;
    }
    AVDictionary *options = nullptr;
    // What is written reaches the disk at once, and an MP4 take is a row of
    // fragments behind an index at the front: a crash keeps all but the
    // last second. The index goes out with the first fragment, so it holds
    // the edit of the audio's start as a file written in one piece does.
    av_dict_set(&options, "flush_packets", "1", 0);
    if (isMp4Family(take.output->oformat)) {
        av_dict_set(&options, "movflags",
                    take.videoStream ? "+frag_keyframe+empty_moov+default_base_moof+delay_moov"
                                     : "+empty_moov+default_base_moof+delay_moov",
                    0);
        av_dict_set_int(&options, "frag_duration", FragmentMicroseconds, 0);
    }
    result = avformat_write_header(take.output, &options);
    av_dict_free(&options);
    if (result < 0) {
        reportError(take, result, HeaderFailedText);
        return false;
    }
    take.headerWritten = true;
    return true;
}

bool AVEncoder::addAudio(Take &take)
{
    const AudioEncodeParams &params = take.s.audio;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    take.audioStream = codec ? avformat_new_stream(take.output, nullptr) : nullptr;
    take.audioCodec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!take.audioStream || !take.audioCodec) {
        reportError(take, 0, "Add audio failed");
        return false;
    }
    AVCodecContext *c = take.audioCodec;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->bit_rate = params.bitRate;
    c->sample_rate = params.sampleRate;
    // the file always carries stereo; a mono microphone is spread over both
    av_channel_layout_default(&c->ch_layout, 2);
    c->time_base = AVRational { 1, c->sample_rate };
    take.audioStream->time_base = c->time_base;
    if (take.output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(c, codec, nullptr);
    if (result < 0) {
        reportError(take, result, "open audio encoder failed");
        return false;
    }
    avcodec_parameters_from_context(take.audioStream->codecpar, c);

    const auto inputFormat = static_cast<AVSampleFormat>(params.inputSampleFormat);
    const int inputChannels = params.channels;
    const int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
    bool ok = inputChannels > 0 && av_get_bytes_per_sample(inputFormat) > 0
              && !av_sample_fmt_is_planar(inputFormat);
    if (ok) {
        take.audioFrame = av_frame_alloc();
        take.audioFrame->format = c->sample_fmt;
        take.audioFrame->sample_rate = c->sample_rate;
        take.audioFrame->nb_samples = frameSize;
        av_channel_layout_copy(&take.audioFrame->ch_layout, &c->ch_layout);
        ok = av_frame_get_buffer(take.audioFrame, 0) >= 0;
    }
    if (ok) {
        AVChannelLayout inputLayout;
        av_channel_layout_default(&inputLayout, inputChannels);
        ok = swr_alloc_set_opts2(&take.resampler, &c->ch_layout, c->sample_fmt, c->sample_rate,
                                 &inputLayout, inputFormat, params.sampleRate, 0, nullptr) >= 0
             && swr_init(take.resampler) >= 0;
        av_channel_layout_uninit(&inputLayout);
    }
    if (!ok) {
        reportError(take, 0, "init audio failed");
        return false;
    }
    take.inputSampleFormat = inputFormat;
    take.secondsPerAudioFrame = double(frameSize) / c->sample_rate;
    take.chunkBytes = av_samples_get_buffer_size(nullptr, inputChannels, frameSize, inputFormat, 1);
    take.pcmBytesPerSecond = av_get_bytes_per_sample(inputFormat) * inputChannels * params.sampleRate;
    m_chunkBytes.storeRelease(take.chunkBytes);
    return true;
}

bool AVEncoder::addVideo(Take &take)
{
    const VideoEncodeParams &params = take.s.video;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    // yuv420p halves the chroma planes: the picture is the frame's even part
    const int width = params.width & ~1;
    const int height = params.height & ~1;
    const int fps = int(params.fps);
    take.videoStream = codec ? avformat_new_stream(take.output, nullptr) : nullptr;
    take.videoCodec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!take.videoStream || !take.videoCodec || width < 2 || height < 2 || fps < 1) {
        reportError(take, 0, "Add video failed");
        return false;
    }
    AVCodecContext *c = take.videoCodec;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->width = width;
    c->height = height;
    c->time_base = AVRational { 1, fps };
    c->framerate = AVRational { fps, 1 };
    c->gop_size = VideoGop;
    c->max_b_frames = 0;
    const int64_t rate = params.bitRate;
    c->bit_rate = rate;
    c->bit_rate_tolerance = int(rate);
    c->rc_min_rate = rate * 8 / 10;
    c->rc_max_rate = rate * 12 / 10;
    c->rc_buffer_size = int(rate);
    c->rc_initial_buffer_occupancy = int(rate * 3 / 4);
    c->profile = FF_PROFILE_H264_MAIN;
    av_opt_set(c->priv_data, "preset", VideoPreset, 0);
    av_opt_set(c->priv_data, "tune", VideoTune, 0);
    av_opt_set(c->priv_data, "qp", VideoQp, AV_OPT_SEARCH_CHILDREN);
    take.videoStream->time_base = c->time_base;
    if (take.output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(c, codec, nullptr);
    if (result < 0) {
        reportError(take, result, "open video encoder failed");
        return false;
    }
    avcodec_parameters_from_context(take.videoStream->codecpar, c);
    take.videoStream->avg_frame_rate = c->framerate;

    const auto inputFormat = static_cast<AVPixelFormat>(params.inputPixelFormat);
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(inputFormat);
    const int bytesPerPixel = desc ? av_get_padded_bits_per_pixel(desc) / 8 : 0;
    take.inputStride = params.width * bytesPerPixel;
    const int pictureBytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
    bool ok = bytesPerPixel > 0 && !(desc->flags & AV_PIX_FMT_FLAG_PLANAR)
              && params.frameBytes >= take.inputStride * params.height && pictureBytes > 0;
    if (ok) {
        take.scaler = sws_getContext(params.width, params.height, inputFormat, width, height,
                                     AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        take.picture = static_cast<uint8_t *>(av_malloc(size_t(pictureBytes)));
        take.videoFrame = av_frame_alloc();
        ok = take.scaler && take.picture && take.videoFrame;
    }
    if (ok) {
        take.videoFrame->format = AV_PIX_FMT_YUV420P;
        take.videoFrame->width = width;
        take.videoFrame->height = height;
        ok = av_image_fill_arrays(take.videoFrame->data, take.videoFrame->linesize, take.picture,
                                  AV_PIX_FMT_YUV420P, width, height, 1) >= 0;
    }
    if (!ok) {
        reportError(take, 1, "init video failed");
        return false;
    }
    take.secondsPerVideoFrame = 1.0 / fps;
    return true;
}

bool AVEncoder::writeFailed(Take &take)
{
    if (!take.writeError)
        return false;
    if (!take.writeErrorReported) {
        take.writeErrorReported = true;
        reportError(take, take.writeError, WriteFailedText);
        // the take ends here; finish() writes what it can
        m_state.testAndSetOrdered(Encoding, Stopping);
    }
    return true;
}

void AVEncoder::loop(Take &take)
{
    const bool hasAudio = take.audioStream;
    const bool hasVideo = take.videoStream;
    // a missing stream is always far ahead, so it never comes first
    constexpr double Never = double(0xFFFFFFF);
    while (m_state.loadAcquire() == Encoding) {
        const double tA = hasAudio ? take.audioFrames * take.secondsPerAudioFrame : Never;
        const double tV = hasVideo ? take.videoFrames * take.secondsPerVideoFrame : Never;
        double stepped;
        if (tV < tA) {
            stepped = tV;
            int done = videoStep(take, false);
            if (!done && hasAudio && take.hasPicture) {
                // The frames have stopped coming while the sound goes on:
                // the last picture stays on screen, on the sound's clock.
                const qint64 soundOnlySince = m_soundOnlySinceMs.load();
                const double soundAhead = tA + double(pendingPcmBytes()) / qMax(1, take.pcmBytesPerSecond) - tV;
                if (soundOnlySince >= 0 && monotonicMs() - soundOnlySince >= LagMs && soundAhead > VideoStallSeconds)
                    done = repeatFrame(take);
            }
            if (!done)
                QThread::msleep(10);
            take.videoFrames += quint64(done);
        } else {
            stepped = tA;
            take.audioFrames += quint64(audioStep(take, true));
        }
        if (writeFailed(take))
            return;
        reportProgress(take, stepped);
    }
}

void AVEncoder::finish(Take &take)
{
    const bool hasAudio = take.audioStream;
    const bool hasVideo = take.videoStream;
    const auto tA = [&] { return hasAudio ? take.audioFrames * take.secondsPerAudioFrame : 1e300; };
    const auto tV = [&] { return hasVideo ? take.videoFrames * take.secondsPerVideoFrame : 1e300; };
    // What was pushed before the stop is still encoded, in time order.
    while (!take.writeError) {
        const bool videoFirst = tV() < tA();
        int done = videoFirst ? videoStep(take, false) : audioStep(take, false);
        if (done) {
            (videoFirst ? take.videoFrames : take.audioFrames) += quint64(done);
            continue;
        }
        done = videoFirst ? (hasAudio ? audioStep(take, false) : 0) : (hasVideo ? videoStep(take, false) : 0);
        if (!done)
            break;
        (videoFirst ? take.audioFrames : take.videoFrames) += quint64(done);
    }
    // Both streams end together: the picture that was showing stays up to
    // the end of the sound (within half a frame), then the sound is filled
    // with silence up to the end of the picture (within one audio frame).
    if (hasAudio && hasVideo && !take.writeError) {
        while (take.hasPicture && tV() + take.secondsPerVideoFrame / 2 < tA() && !take.writeError) {
            if (!repeatFrame(take))
                break;
            ++take.videoFrames;
        }
        while (tA() < tV() && !take.writeError) {
            if (!silenceStep(take))
                break;
            ++take.audioFrames;
        }
    }
    // the encoders hold the last frames back: drain them before the trailer
    if (hasAudio && !take.writeError)
        encode(take, 0, true);
    if (hasVideo && !take.writeError)
        encode(take, 1, true);
    writeFailed(take);
    const int result = av_write_trailer(take.output);
    if (result < 0 && !take.writeError) {
        take.writeError = result;
        reportError(take, result, TrailerFailedText);
    }
}

int AVEncoder::audioStep(Take &take, bool wait)
{
    QByteArray chunk;
    bool framesWaiting = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_pcm.size() >= take.chunkBytes) {
            chunk = m_pcm.left(take.chunkBytes);
            m_pcm.remove(0, take.chunkBytes);
        }
        framesWaiting = !m_frames.isEmpty();
        if (!m_pcm.isEmpty())
            take.pcmSeen = true;
    }
    AVFrame *frame = take.audioFrame;
    if (av_frame_make_writable(frame) < 0)
        return 0;
    if (chunk.isEmpty()) {
        // Audio must not hold the video back. Until the microphone's first
        // PCM, and after a second without any, audio keeps time with the
        // waiting frames in silence: a late microphone starts in step with
        // the picture, and a dead one still gives a playable file.
        const bool starved = !take.pcmSeen || monotonicMs() - m_lastPcmMs.load() >= PcmStarvedMs;
        if (!take.videoStream || !framesWaiting || (wait && !starved)) {
            if (wait)
                QThread::msleep(10);
            return 0;
        }
        if (take.pcmSeen && wait && !take.silenceLogged) {
            take.silenceLogged = true;
            KV_WARN("encoder: no microphone data for %lld ms, audio continues with silence", PcmStarvedMs);
        }
        av_samples_set_silence(frame->data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                               static_cast<AVSampleFormat>(frame->format));
    } else {
        take.silenceLogged = false;
        const uint8_t *input[1] = { reinterpret_cast<const uint8_t *>(chunk.constData()) };
        if (swr_convert(take.resampler, frame->data, frame->nb_samples, input, frame->nb_samples) < 0)
            return 0;
    }
    frame->pts = qint64(take.audioFrames) * frame->nb_samples;
    return encode(take, 0, false) ? 1 : 0;
}

int AVEncoder::silenceStep(Take &take)
{
    AVFrame *frame = take.audioFrame;
    if (av_frame_make_writable(frame) < 0)
        return 0;
    av_samples_set_silence(frame->data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                           static_cast<AVSampleFormat>(frame->format));
    frame->pts = qint64(take.audioFrames) * frame->nb_samples;
    return encode(take, 0, false) ? 1 : 0;
}

int AVEncoder::videoStep(Take &take, bool wait)
{
    QByteArray image;
    qint64 index = 0;
    int wrongSize = 0;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // the scaler reads exactly one frame of the take's size
        while (!m_frames.isEmpty() && image.isEmpty()) {
            index = m_frames.first().first;
            image = m_frames.takeFirst().second;
            if (image.size() != take.s.video.frameBytes) {
                wrongSize = image.size();
                image.clear();
            }
        }
    }
    if (wrongSize)
        KV_WARN("encoder: frame of %d bytes dropped, the take's frames have %d", wrongSize, take.s.video.frameBytes);
    if (image.isEmpty()) {
        if (wait)
            QThread::msleep(10);
        return 0;
    }
    // Slots of frames that never came (dropped at the door, skipped to keep
    // up with the sound) show the frame before again.
    index = qMax(index, qint64(take.videoFrames));
    for (qint64 slot = qint64(take.videoFrames); take.hasPicture && slot < index; ++slot) {
        take.videoFrame->pts = slot;
        if (!encode(take, 1, false))
            return int(slot - qint64(take.videoFrames));
        ++take.repeatedFrames;
    }
    const uint8_t *source[1] = { reinterpret_cast<const uint8_t *>(image.constData()) };
    const int stride[1] = { take.inputStride };
    sws_scale(take.scaler, source, stride, 0, take.s.video.height, take.videoFrame->data, take.videoFrame->linesize);
    take.hasPicture = true;
    take.videoFrame->pts = index;
    if (!encode(take, 1, false))
        return 0;
    return int(index + 1 - qint64(take.videoFrames));
}

int AVEncoder::repeatFrame(Take &take)
{
    if (!take.hasPicture)
        return 0;
    take.videoFrame->pts = qint64(take.videoFrames);
    if (!encode(take, 1, false))
        return 0;
    ++take.repeatedFrames;
    return 1;
}

bool AVEncoder::encode(Take &take, int stream, bool flush)
{
    AVCodecContext *codec = stream == 0 ? take.audioCodec : take.videoCodec;
    AVStream *target = stream == 0 ? take.audioStream : take.videoStream;
    AVFrame *frame = flush ? nullptr : (stream == 0 ? take.audioFrame : take.videoFrame);
    int result = avcodec_send_frame(codec, frame);
    if (result < 0)
        return false;
    for (;;) {
        result = avcodec_receive_packet(codec, take.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return false;
        av_packet_rescale_ts(take.packet, codec->time_base, target->time_base);
        take.packet->stream_index = target->index;
        result = av_interleaved_write_frame(take.output, take.packet);
        if (result >= 0 && take.output->pb && take.output->pb->error < 0)
            result = take.output->pb->error;
        if (result < 0) {
            if (!take.writeError)
                take.writeError = result;
            return false;
        }
    }
}

void AVEncoder::close(Take &take)
{
    av_frame_free(&take.audioFrame);
    av_frame_free(&take.videoFrame);
    av_freep(&take.picture);
    av_packet_free(&take.packet);
    avcodec_free_context(&take.audioCodec);
    avcodec_free_context(&take.videoCodec);
    if (take.fileOpen)
        avio_closep(&take.output->pb);
    avformat_free_context(take.output);
    take.output = nullptr;
    sws_freeContext(take.scaler);
    take.scaler = nullptr;
    swr_free(&take.resampler);
}
