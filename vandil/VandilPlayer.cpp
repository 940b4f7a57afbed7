/*
 * Plays one media URL with FFmpeg on up to three worker threads plus the caller's thread. run()
 * opens the input and starts a demux thread that reads packets into per-stream queues. It also
 * starts one decode thread per stream, which turns packets into pictures and sound, paces them
 * against a VandilClock and hands them to the host's callbacks. All shared state is guarded by
 * m_mutex and signalled through m_cond; each seek increments m_serial, so queued packets, frames
 * and waits tagged with an older serial are thrown away. Meanwhile the caller's thread applies
 * posted commands, writes status lines and decides when playback has ended or failed.
 */
#include "VandilPlayer.h"
#include "VandilLine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <strings.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The demuxer stops reading when the queued packets exceed 16 MiB in total, or when every open
// stream holds at least kEnoughPackets.
constexpr size_t kMaxQueuedBytes = 16 * 1024 * 1024;
constexpr size_t kEnoughPackets = 100;
constexpr double kStatusInterval = 0.25;
// Sound is released this many seconds before the clock reaches it, so the host already has it when
// it is due.
constexpr double kAudioLead = 0.25;
constexpr double kDropLate = 0.15;   // a picture this late is skipped
constexpr double kRebaseLate = 1.0;  // this late (a stall): the clock follows the media
// 15 seconds, in the microseconds that rw_timeout expects; it is set only for URLs with a scheme.
constexpr int64_t kNetworkTimeoutUs = 15000000;
// the furthest seek target taken when the duration is unknown (some 3 years):
// far beyond any stream, and representable in the demuxer's microseconds
constexpr double kMaxSeekSeconds = 1e8;
// what a media URL may reach: the school's servers and local files
// (tcp, tls and crypto only beneath http and https: a URL naming any scheme
// but those two is refused before FFmpeg sees it)
const char kProtocols[] = "file,http,https,tcp,tls,crypto";

// http(s) URLs and plain local paths; every other scheme ("file:", "data:",
// "concat:", "subfile,", "tcp:" ...) is refused
bool allowedUrl(const std::string &url)
{
    auto startsWith = [&url](const char *prefix) {
        const size_t n = std::strlen(prefix);
        return url.size() > n && strncasecmp(url.c_str(), prefix, n) == 0;
    };
    if (startsWith("http://") || startsWith("https://"))
        return true;
    // a path: no scheme before the first '/' (FFmpeg reads "x:..." and
    // "x,..." as protocol names)
    const size_t slash = url.find('/');
    // For example, "dir/a:b.mp4" passes because its '/' comes before the ':', while "c:x" and
    // "concat:a" fail.
    const size_t special = url.find_first_of(":,|");
    return !url.empty() && (special == std::string::npos || (slash != std::string::npos && slash < special));
}

struct Command {
    std::string code;
    std::string value;
};
// Commands posted from any thread wait here until the run loop takes them; this queue is
// process-wide, not per player.
std::mutex g_commandMutex;
std::deque<Command> g_commands;

// FFmpeg's own messages are not printed (they would mix with the lines the
// main program reads); a failed name look-up is remembered for the error line.
std::mutex g_logMutex;
std::string g_resolveFailure;

void logCallback(void *avcl, int level, const char *fmt, va_list vl)
{
    // Only errors and worse are examined; all other levels are dropped, and nothing is ever
    // printed.
    if (level > AV_LOG_ERROR)
        return;
    char line[1024];
    int printPrefix = 0;
    av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &printPrefix);
    const char *hit = std::strstr(line, "Failed to resolve hostname ");
    if (hit) {
        std::string host(hit + std::strlen("Failed to resolve hostname "));
        // The host name ends at the first ':' after it; for example, "name: Temporary failure"
        // yields "name".
        host = host.substr(0, host.find(':'));
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_resolveFailure = host;
    }
}

int interruptCallback(void *opaque)
{
    // A nonzero return makes blocking FFmpeg I/O give up, so setting m_quit also stops a stalled
    // open or read.
    return static_cast<std::atomic<bool> *>(opaque)->load() ? 1 : 0;
}

std::string errorText(int error)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(error, buf, sizeof buf);
    return buf;
}

// "aformat=sample_fmts=s16:sample_rates=44100:channel_layouts=stereo"
int parseAudioFormat(const std::string &text, VandilPlayer::Options &options)
{
    const std::string prefix = "aformat=";
    // Items after the prefix are split on ':'; each must be key=value with one of the three keys
    // below, or the whole text is refused.
    if (text.compare(0, prefix.size(), prefix) != 0)
        return AVERROR(EINVAL);
    size_t pos = prefix.size();
    // After the last item pos reaches size() + 1, which ends the loop; an empty item, from two ':'
    // in a row or a trailing ':', is skipped.
    while (pos <= text.size()) {
        size_t end = text.find(':', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(pos, end - pos);
        pos = end + 1;
        if (item.empty())
            continue;
        size_t eq = item.find('=');
        if (eq == std::string::npos)
            return AVERROR(EINVAL);
        std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        if (key == "sample_fmts") {
            if (value != "s16")
                return AVERROR(EINVAL);
        } else if (key == "sample_rates") {
            double rate = 0;
            // Only whole rates from 1000 to 384000 are accepted; for example, "44100" passes but
            // "44100.5" does not.
            if (!VandilLine::parseNumber(value.c_str(), rate) || rate < 1000 || rate > 384000
                || rate != std::floor(rate))
                return AVERROR(EINVAL);
            options.sampleRate = int(rate);
        } else if (key == "channel_layouts") {
            AVChannelLayout layout;
            if (av_channel_layout_from_string(&layout, value.c_str()) < 0)
                return AVERROR(EINVAL);
            // The old layout is freed before plain assignment replaces it, and from then on
            // options owns the parsed layout.
            av_channel_layout_uninit(&options.channelLayout);
            options.channelLayout = layout;
        } else {
            return AVERROR(EINVAL);
        }
    }
    return 0;
}

} // namespace

std::atomic<vandil_audio_callback> VandilPlayer::audioCallback{nullptr};
std::atomic<vandil_video_callback> VandilPlayer::videoCallback{nullptr};
std::atomic<vandil_send_cmd_callback> VandilPlayer::sendCmdCallback{nullptr};

void VandilPlayer::setVideoBufferCallbacks(vandil_video_begin_callback begin, vandil_video_end_callback end)
{
    VandilVideoOutput::setBufferCallbacks(begin, end);
}

// ---------------------------------------------------------------- set-up

int VandilPlayer::parseArguments(int argc, char **argv, Options &options)
{
    // The URL is taken from argv[argc - 3]; only the arguments between the program name and the
    // URL are parsed as options, and each must be -af followed by its value.
    if (argc < 4 || !argv || !argv[argc - 3] || !*argv[argc - 3])
        return AVERROR(EINVAL);
    options.url = argv[argc - 3];
    for (int i = 1; i < argc - 3; ++i) {
        if (!argv[i])
            return AVERROR(EINVAL);
        if (std::strcmp(argv[i], "-af") == 0) {
            // The value must also lie before the URL: "prog -af X url a b" is accepted, while
            // "prog -af url a b" fails.
            if (i + 1 >= argc - 3 || !argv[i + 1])
                return AVERROR(EINVAL);
            int ret = parseAudioFormat(argv[++i], options);
            if (ret < 0)
                return ret;
        } else {
            return AVERROR(EINVAL);
        }
    }
    return 0;
}

void VandilPlayer::postCommand(const char *code, const char *value)
{
    if (!code)
        return;
    std::lock_guard<std::mutex> lock(g_commandMutex);
    // A null value is stored as an empty string; the command takes effect later, on the run loop's
    // thread.
    g_commands.push_back({code, value ? value : ""});
}

VandilPlayer::VandilPlayer(const Options &options)
    : m_audioOut(options.sampleRate, options.channelLayout)
{
    m_options.url = options.url;
    m_options.sampleRate = options.sampleRate;
    m_options.paced = options.paced;
    // Copied rather than assigned, because the layout may own a channel map that the destructor
    // frees.
    av_channel_layout_copy(&m_options.channelLayout, &options.channelLayout);
}

VandilPlayer::~VandilPlayer()
{
    // The threads are stopped before anything they use is freed: m_quit ends their loops, and the
    // notify wakes any thread that is waiting.
    m_quit = true;
    m_cond.notify_all();
    if (m_demuxThread.joinable())
        m_demuxThread.join();
    // The decoders are joined after the demuxer, so no packet can be queued after its queue is
    // cleared here.
    for (Stream *s : {&m_video, &m_audio}) {
        if (s->thread.joinable())
            s->thread.join();
        clearQueue(*s);
        avcodec_free_context(&s->codec);
    }
    av_frame_free(&m_heldPicture);
    avformat_close_input(&m_format);
    av_channel_layout_uninit(&m_options.channelLayout);
}

void VandilPlayer::writeError(int error)
{
    std::string host;
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        // Swapping empties the remembered host name, so a later error does not repeat it.
        host.swap(g_resolveFailure);
    }
    if (!host.empty())
        VandilLine::write("Failed to resolve hostname " + host
                          + ": No address associated with hostname");
    VandilLine::write(m_options.url + ": " + errorText(error));
}

int VandilPlayer::openStream(int type, Stream &stream)
{
    const AVCodec *decoder = nullptr;
    // Having no stream of this type, or no decoder for it, is not an error: the Stream is simply
    // left unopened.
    int index = av_find_best_stream(m_format, AVMediaType(type), -1, -1, &decoder, 0);
    if (index < 0 || !decoder)
        return 0;
    AVCodecContext *codec = avcodec_alloc_context3(decoder);
    if (!codec)
        return AVERROR(ENOMEM);
    AVStream *st = m_format->streams[index];
    int ret = avcodec_parameters_to_context(codec, st->codecpar);
    if (ret >= 0) {
        codec->pkt_timebase = st->time_base;
        // Zero lets FFmpeg choose the number of decoding threads.
        codec->thread_count = 0;
        ret = avcodec_open2(codec, decoder, nullptr);
    }
    if (ret < 0) {
        avcodec_free_context(&codec);
        return ret;
    }
    stream.index = index;
    stream.codec = codec;
    stream.timeBase = av_q2d(st->time_base);
    stream.drained = false;
    return 0;
}

bool VandilPlayer::indexPastEnd() const
{
    // Only input that can seek and reports its size is checked: an index entry that reaches past
    // the last byte shows the file was cut after its index was written.
    if (!m_format->pb || !(m_format->pb->seekable & AVIO_SEEKABLE_NORMAL))
        return false;
    const int64_t size = avio_size(m_format->pb);
    if (size <= 0)
        return false;
    for (const Stream *stream : {&m_video, &m_audio}) {
        if (stream->index < 0)
            continue;
        AVStream *st = m_format->streams[stream->index];
        const int count = avformat_index_get_entries_count(st);
        for (int i = 0; i < count; ++i) {
            const AVIndexEntry *entry = avformat_index_get_entry(st, i);
            if (entry && entry->pos >= 0 && entry->pos + entry->size > size)
                return true;
        }
    }
    return false;
}

int VandilPlayer::open()
{
    // The callback is installed process-wide before opening, so errors raised by the open itself,
    // such as a failed host look-up, are caught.
    av_log_set_callback(logCallback);
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_resolveFailure.clear();
    }
    m_format = avformat_alloc_context();
    if (!m_format)
        return AVERROR(ENOMEM);
    // Set before the open so that even a blocking connect can be abandoned when m_quit is set.
    m_format->interrupt_callback.callback = interruptCallback;
    m_format->interrupt_callback.opaque = &m_quit;
    if (!allowedUrl(m_options.url))
        return AVERROR(EINVAL);
    AVDictionary *opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", kProtocols, 0);
    // Only URLs containing "://" get the read/write timeout.
    if (m_options.url.find("://") != std::string::npos)
        av_dict_set_int(&opts, "rw_timeout", kNetworkTimeoutUs, 0);
    int ret = avformat_open_input(&m_format, m_options.url.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (ret < 0)
        return ret;
    // the container the media came in, named as the demuxer calls it
    VandilLine::write(std::string("Input #0, ") + (m_format->iformat ? m_format->iformat->name : "unknown")
                      + ", from '" + m_options.url + "':");
    ret = avformat_find_stream_info(m_format, nullptr);
    if (ret < 0)
        return ret;

    // m_startTime is subtracted from every timestamp so positions begin at 0; for example, a
    // stream that starts at 1.4 s shows its first frame at 0.0.
    if (m_format->start_time != AV_NOPTS_VALUE)
        m_startTime = m_format->start_time / double(AV_TIME_BASE);
    std::string line = "  Duration: ";
    if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0) {
        m_duration = m_format->duration / double(AV_TIME_BASE);
        line += VandilLine::clockText(m_format->duration);
    } else {
        line += "N/A";
    }
    line += ", start: " + VandilLine::fixed(m_startTime, 6) + ", bitrate: ";
    line += m_format->bit_rate > 0 ? std::to_string(m_format->bit_rate / 1000) + " kb/s" : "N/A";
    VandilLine::write(line);

    // A failed decoder set-up ends the open; a missing stream does not, as long as at least one of
    // the two is found.
    if ((ret = openStream(AVMEDIA_TYPE_VIDEO, m_video)) < 0
        || (ret = openStream(AVMEDIA_TYPE_AUDIO, m_audio)) < 0)
        return ret;
    if (m_video.index < 0 && m_audio.index < 0)
        return AVERROR_STREAM_NOT_FOUND;
    // the streams that play, before any position
    if (m_video.codec)
        VandilLine::write("    Stream #0:" + std::to_string(m_video.index) + ": Video: " + m_video.codec->codec->name
                          + ", " + std::to_string(m_video.codec->width) + "x"
                          + std::to_string(m_video.codec->height));
    if (m_audio.codec)
        VandilLine::write("    Stream #0:" + std::to_string(m_audio.index) + ": Audio: " + m_audio.codec->codec->name
                          + ", " + std::to_string(m_audio.codec->sample_rate) + " Hz");
    // a rate the header leaves open is checked on the first decoded frame
    if (m_audio.codec && m_audio.codec->sample_rate != 0 && !VandilAudioOutput::playableRate(m_audio.codec->sample_rate))
        return AVERROR_INVALIDDATA;
    // a file cut short whose index is whole would play its first part and
    // end there as if it were the end of the video
    if (indexPastEnd())
        return AVERROR_INVALIDDATA;
    // Used to place pictures that carry no timestamp and to decide how long a picture lasts; for
    // example, 25 fps gives 0.04 s.
    if (m_video.index >= 0) {
        AVRational rate = m_format->streams[m_video.index]->avg_frame_rate;
        if (rate.num > 0 && rate.den > 0)
            m_videoFrameDuration = 1.0 / av_q2d(rate);
    }
    return 0;
}

// ---------------------------------------------------------------- run

int VandilPlayer::run()
{
    int ret = open();
    if (ret < 0) {
        writeError(ret);
        return ret;
    }
    // Threads start only after the open succeeds and run until m_quit is set; run sets it when it
    // leaves, and the destructor sets it again before joining.
    m_demuxThread = std::thread([this] { demuxLoop(); });
    if (m_video.index >= 0)
        m_video.thread = std::thread([this] { decodeLoop(m_video, true); });
    if (m_audio.index >= 0)
        m_audio.thread = std::thread([this] { decodeLoop(m_audio, false); });

    using SteadyClock = std::chrono::steady_clock;
    auto nextStatus = SteadyClock::now();
    for (;;) {
        // Commands are applied before m_mutex is taken, because seekTo and togglePause lock it
        // themselves.
        takeCommands();
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_error < 0) {
            ret = m_error;
            break;
        }
        // The end counts only once the demuxer has reached the end, no seek is waiting to be done,
        // and both streams report drained.
        bool allDrained = m_endOfInput && !m_seekPending && m_video.drained && m_audio.drained;
        const int endError = m_video.endError < 0 ? m_video.endError : m_audio.endError;
        if (allDrained && !m_clock.started() && endError < 0) {
            // nothing could be decoded: an error, not an end at 0
            lock.unlock();
            writeError(endError);
            ret = endError;
            break;
        }
        // Unpaced output ends as soon as everything is decoded, and so does playback where nothing
        // was ever presented; paced output waits until the running clock passes m_lastEnd, the end
        // of the last sound or picture handed out, so the final frames still play.
        if (allDrained && (!m_options.paced || !m_clock.started()
                           || (!m_clock.paused() && m_clock.now() >= m_lastEnd))) {
            double end = std::max(0.0, m_lastEnd);
            lock.unlock();
            VandilLine::write("status: " + VandilLine::fixed(end, 3) + " END");
            // The second line repeats the end 0.1 s earlier, clamped at 0; for example, 12.345 is
            // followed by 12.245.
            VandilLine::write("status: " + VandilLine::fixed(std::max(0.0, end - 0.1), 3) + " END");
            ret = 0;
            break;
        }
        if (SteadyClock::now() >= nextStatus) {
            nextStatus = SteadyClock::now()
                + std::chrono::duration_cast<SteadyClock::duration>(
                             std::chrono::duration<double>(kStatusInterval));
            if (m_clock.started() && !m_clock.paused()) {
                double position = m_clock.now();
                // After the end of input the position is held at m_lastEnd, so it never runs past
                // what was played.
                if (m_endOfInput)
                    position = std::min(position, m_lastEnd);
                // written under the lock: a pause or seek taken afterwards is
                // never followed by a stale status line
                VandilLine::write("status: " + VandilLine::fixed(std::max(0.0, position), 3) + " END");
            }
        }
        // The 20 ms limit keeps commands and status lines serviced even when no thread signals.
        m_cond.wait_for(lock, std::chrono::milliseconds(20));
    }
    m_quit = true;
    m_cond.notify_all();
    return ret;
}

void VandilPlayer::takeCommands()
{
    // Swapping under the lock takes every pending command at once, so posting never waits for a
    // seek to be handled.
    std::deque<Command> commands;
    {
        std::lock_guard<std::mutex> lock(g_commandMutex);
        commands.swap(g_commands);
    }
    for (const Command &c : commands) {
        // "001" seeks to the seconds given in its value and is dropped if the value is not a
        // number; "002" toggles pause.
        if (c.code == "001") {
            double seconds = 0;
            if (VandilLine::parseNumber(c.value.c_str(), seconds))
                seekTo(seconds);
        } else if (c.code == "002") {
            togglePause();
        }
        // "003" and unknown codes are accepted and ignored
    }
}

void VandilPlayer::seekTo(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    // Non-finite targets were already rejected, since NaN would survive both clamps. The target is
    // clamped to the duration, or to kMaxSeekSeconds when the duration is unknown; for example,
    // 500 in a 120 s file seeks to 120.
    seconds = std::min(seconds, m_duration > 0 ? m_duration : kMaxSeekSeconds);
    seconds = std::max(0.0, seconds);
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_serial; // everything decoded for the old position is now stale
    m_seekPending = true;
    m_seekTarget = seconds;
    m_dropBefore = seconds;
    m_lastEnd = seconds;
    m_endOfInput = false;
    // Absent streams are marked drained at once, so the end can be reached with only one stream.
    m_video.drained = m_video.index < 0;
    m_audio.drained = m_audio.index < 0;
    m_video.endError = m_audio.endError = 0;
    // The clock restarts at the first frame that becomes due after the seek; if paused, m_stillDue
    // lets one picture through so the new position is shown.
    m_clock.reset();
    m_stillDue = m_clock.paused();
    double percent = m_duration > 0 ? seconds * 100.0 / m_duration : 0.0;
    VandilLine::write("Seek to " + VandilLine::fixed(percent, 2) + "% ("
                      + VandilLine::fixed(seconds, 3) + " s)");
    m_cond.notify_all();
}

void VandilPlayer::togglePause()
{
    bool paused;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The paused state lives in the clock; resuming clears m_stillDue, since that still
        // picture is only for a seek made while paused.
        paused = !m_clock.paused();
        m_clock.setPaused(paused);
        if (!paused)
            m_stillDue = false;
        m_cond.notify_all();
    }
    // The host is told the new state after the lock is released: "1" means paused and "0" means
    // playing.
    if (vandil_send_cmd_callback cb = sendCmdCallback.load())
        cb("030", paused ? "1" : "0");
}

// ---------------------------------------------------------------- demuxer

bool VandilPlayer::queuesFull() const
{
    if (m_video.queuedBytes + m_audio.queuedBytes > kMaxQueuedBytes)
        return true;
    // An absent stream counts as having enough, so an audio-only file fills on audio alone.
    bool videoEnough = m_video.index < 0 || m_video.queue.size() >= kEnoughPackets;
    bool audioEnough = m_audio.index < 0 || m_audio.queue.size() >= kEnoughPackets;
    return videoEnough && audioEnough;
}

void VandilPlayer::clearQueue(Stream &stream)
{
    for (QueuedPacket &q : stream.queue)
        av_packet_free(&q.packet);
    stream.queue.clear();
    stream.queuedBytes = 0;
}

void VandilPlayer::demuxLoop()
{
    AVPacket *packet = av_packet_alloc();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        // The pending flag is cleared before unlocking, so a newer seek arriving during this one
        // is handled on the next pass; the seek itself runs unlocked so commands and decoders keep
        // going.
        if (m_seekPending) {
            m_seekPending = false;
            clearQueue(m_video);
            clearQueue(m_audio);
            int serial = m_serial;
            // The target is shifted by the start time into the demuxer's microseconds; for
            // example, 10 s in a file that starts at 1.4 s becomes 11400000.
            int64_t ts = int64_t((m_seekTarget + m_startTime) * AV_TIME_BASE);
            lock.unlock();
            // Asks for a position at or before ts; if that fails, a backward av_seek_frame is
            // tried.
            if (avformat_seek_file(m_format, -1, INT64_MIN, ts, ts, 0) < 0)
                av_seek_frame(m_format, -1, ts, AVSEEK_FLAG_BACKWARD);
            lock.lock();
            if (serial == m_serial)
                m_cond.notify_all();
            continue;
        }
        // After the end, or with full queues, the demuxer sleeps until a decoder makes room or a
        // seek arrives.
        if (m_endOfInput || queuesFull()) {
            m_cond.wait(lock);
            continue;
        }
        // The serial taken before the unlocked read shows whether a seek happened while the read
        // ran.
        int serial = m_serial;
        lock.unlock();
        int ret = av_read_frame(m_format, packet);
        lock.lock();
        if (m_quit)
            break;
        if (serial != m_serial || m_seekPending) {
            // read from the old position: a seek came meanwhile
            av_packet_unref(packet);
            continue;
        }
        // End of file, or an error with the I/O at end of file and no I/O error, queues a null end
        // marker for each open stream, on which the decoders drain.
        if (ret == AVERROR_EOF || (ret < 0 && m_format->pb && avio_feof(m_format->pb) && !m_format->pb->error)) {
            for (Stream *s : {&m_video, &m_audio})
                if (s->index >= 0)
                    s->queue.push_back({nullptr, serial});
            m_endOfInput = true;
            m_cond.notify_all();
            continue;
        }
        if (ret < 0) {
            lock.unlock();
            writeError(ret);
            lock.lock();
            m_error = ret;
            m_cond.notify_all();
            break;
        }
        // Packets of any stream not chosen for playback are dropped.
        Stream *target = packet->stream_index == m_video.index ? &m_video
            : packet->stream_index == m_audio.index            ? &m_audio
                                                               : nullptr;
        if (!target) {
            av_packet_unref(packet);
            continue;
        }
        AVPacket *copy = av_packet_alloc();
        // The packet's data moves into a fresh packet owned by the queue, and the reused packet is
        // left empty for the next read.
        av_packet_move_ref(copy, packet);
        target->queuedBytes += size_t(copy->size);
        target->queue.push_back({copy, serial});
        m_cond.notify_all();
    }
    lock.unlock();
    av_packet_free(&packet);
}

// ---------------------------------------------------------------- decoders

void VandilPlayer::decodeLoop(Stream &stream, bool video)
{
    AVFrame *frame = av_frame_alloc();
    // -1 means the decoder holds nothing from any serial, so the first packet needs no flush.
    int codecSerial = -1;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        if (stream.queue.empty()) {
            m_cond.wait(lock);
            continue;
        }
        QueuedPacket item = stream.queue.front();
        stream.queue.pop_front();
        if (item.packet)
            stream.queuedBytes -= size_t(item.packet->size);
        m_cond.notify_all(); // room for the demuxer
        // Packets queued before the latest seek are discarded without decoding.
        if (item.serial != m_serial) {
            av_packet_free(&item.packet);
            continue;
        }
        lock.unlock();
        // A new serial means a seek happened: the decoder is flushed of frames from the old
        // position, and a picture held from before is forgotten.
        if (item.serial != codecSerial) {
            if (codecSerial >= 0)
                avcodec_flush_buffers(stream.codec);
            codecSerial = item.serial;
            if (video)
                m_heldValid = false;
        }
        const bool drain = !item.packet;
        // A null packet starts draining, after which the decoder returns its remaining frames and
        // then AVERROR_EOF.
        int ret = avcodec_send_packet(stream.codec, item.packet); // null: drain
        av_packet_free(&item.packet);
        bool current = true;
        // Frames are pulled until the decoder needs more input or ends, and an EAGAIN from sending
        // still lets buffered frames out; a false result means a seek or quit made the remaining
        // work stale.
        while (ret >= 0 || ret == AVERROR(EAGAIN)) {
            ret = avcodec_receive_frame(stream.codec, frame);
            if (ret < 0)
                break;
            current = video ? handleVideoFrame(frame, item.serial) : handleAudioFrame(frame, item.serial);
            av_frame_unref(frame);
            if (!current)
                break;
        }
        // every picture of the stream came before the seek target: the last
        // one is shown, the end being reached with it on screen
        if (video && drain && current && m_heldValid) {
            m_heldValid = false;
            current = handleVideoFrame(m_heldPicture, item.serial, true);
            av_frame_unref(m_heldPicture);
        }
        lock.lock();
        // the end marker ends the stream however the decoder's flush ends
        // (a damaged tail ends it with an error instead of end of file)
        const bool endOfStream = drain && current;
        // After draining, the decoder is flushed so it accepts packets again after a later seek;
        // drained and endError are recorded only if no seek came in the meantime.
        if (ret == AVERROR_EOF || endOfStream) {
            // drained: ready for more after a later seek
            avcodec_flush_buffers(stream.codec);
            codecSerial = -1;
            if (item.serial == m_serial) {
                stream.drained = true;
                stream.endError = ret == AVERROR_EOF ? 0 : ret;
            }
            m_cond.notify_all();
        }
    }
    lock.unlock();
    av_frame_free(&frame);
}

double VandilPlayer::framePosition(const AVFrame *frame, const Stream &stream, double fallback) const
{
    // Positions are seconds from the media's start; a frame without any timestamp takes the
    // caller's estimate.
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE)
        return fallback;
    return frame->best_effort_timestamp * stream.timeBase - m_startTime;
}

bool VandilPlayer::waitUntilDue(std::unique_lock<std::mutex> &lock, double position, double lead, int serial,
                                bool picture)
{
    for (;;) {
        // Returns false when a seek or quit made the frame stale; unpaced playback never waits,
        // and the first due frame starts the clock at its own position.
        if (m_quit || serial != m_serial)
            return false;
        if (!m_options.paced)
            return true;
        if (!m_clock.started())
            m_clock.start(position);
        if (picture && m_stillDue && m_clock.paused()) {
            m_stillDue = false;
            return true;
        }
        // For example, sound at 10.0 s with the 0.25 s lead is released when the clock reads 9.75;
        // a running clock is rechecked at least every 0.1 s.
        double wait = position - lead - m_clock.now();
        if (!m_clock.paused() && wait <= 0)
            return true;
        if (m_clock.paused())
            m_cond.wait(lock);
        else
            m_cond.wait_for(lock, std::chrono::duration<double>(std::min(wait, 0.1)));
    }
}

bool VandilPlayer::handleVideoFrame(AVFrame *frame, int serial, bool force)
{
    // Each decode thread keeps its own estimate; a picture without a timestamp is placed one frame
    // duration after the previous one.
    static thread_local double lastPosition = 0;
    double position = framePosition(frame, m_video, lastPosition + m_videoFrameDuration);
    lastPosition = position;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_quit || serial != m_serial)
            return false;
        // With a target of 10.0 and 0.04 s frames, a picture at 9.97 is held (9.99 < 10.0), while
        // one at 9.98 is shown.
        if (!force && position + m_videoFrameDuration / 2 < m_dropBefore) {
            // decoded on the way to a seek target: kept, in case no later
            // picture comes
            lock.unlock();
            if (!m_heldPicture)
                m_heldPicture = av_frame_alloc();
            if (m_heldPicture) {
                av_frame_unref(m_heldPicture);
                m_heldValid = av_frame_ref(m_heldPicture, frame) >= 0;
            }
            return true;
        }
        // A picture that is shown makes any held picture unnecessary.
        m_heldValid = false;
        // At clock 12.0, a picture at 11.9 is shown, one at 11.8 is skipped but still extends
        // m_lastEnd, and one at 10.5 restarts the clock at 10.5.
        if (m_options.paced && m_clock.started() && !m_clock.paused()) {
            double late = m_clock.now() - position;
            if (late > kRebaseLate) {
                m_clock.start(position); // the input stalled: resume from here
            } else if (late > kDropLate) {
                m_lastEnd = std::max(m_lastEnd, position + m_videoFrameDuration);
                return true;
            }
        }
    }

    int w = 0, h = 0;
    VandilVideoOutput::displaySize(frame, w, h);
    const VandilVideoOutput::Buffer buffer = VandilVideoOutput::buffer();
    if (buffer.begin) {
        // In place: at its time the picture is converted straight into the
        // host's memory. The wait ends early by what a conversion takes.
        if (!m_videoOut.prepare(frame, w, h))
            return true;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!waitUntilDue(lock, position, m_videoOut.convertSeconds(), serial, true))
            return false;
        m_lastEnd = std::max(m_lastEnd, position + m_videoFrameDuration);
        lock.unlock();
        m_videoOut.writeInto(buffer, frame, w, h);
        return true;
    }

    // Without host buffers, the picture is converted into the player's own buffer first and passed
    // to the callback when due.
    if (!m_videoOut.convertOwn(frame, w, h))
        return true;

    std::unique_lock<std::mutex> lock(m_mutex);
    if (!waitUntilDue(lock, position, 0, serial, true))
        return false;
    m_lastEnd = std::max(m_lastEnd, position + m_videoFrameDuration);
    lock.unlock();
    if (vandil_video_callback cb = videoCallback.load())
        cb(w, h, m_videoOut.picture().data(), int(m_videoOut.picture().size()));
    return true;
}

void VandilPlayer::failPlaying(int error)
{
    {
        // Only the first failure is written and kept; the error line itself is written without
        // holding the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_error < 0)
            return;
    }
    writeError(error);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_error = error;
    m_cond.notify_all();
}

bool VandilPlayer::handleAudioFrame(AVFrame *frame, int serial)
{
    // Where the next frame should start, used when a frame has no timestamp.
    static thread_local double nextPosition = 0;
    double position = framePosition(frame, m_audio, nextPosition);
    double length = frame->sample_rate > 0 ? double(frame->nb_samples) / frame->sample_rate : 0;
    nextPosition = position + length;
    double dropBefore;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_quit || serial != m_serial)
            return false;
        dropBefore = m_dropBefore;
    }
    // Frames that end at or before the seek target are dropped without being converted.
    if (position + length <= dropBefore)
        return true;
    if (!VandilAudioOutput::playableRate(frame->sample_rate)) {
        // the stream changed to a rate no device plays: the file is damaged
        failPlaying(AVERROR_INVALIDDATA);
        return false;
    }
    const int samples = m_audioOut.convert(frame);
    if (samples <= 0)
        return true;
    const int channels = m_options.channelLayout.nb_channels;
    size_t bytes = size_t(samples) * channels * 2;
    size_t skip = 0;
    if (position < dropBefore) { // the seek target lies inside this frame
        // For example, a frame at 10.0 s with a target of 10.015625 s at 48000 Hz stereo skips 750
        // samples, which is 3000 bytes.
        skip = size_t((dropBefore - position) * m_options.sampleRate) * channels * 2;
        skip = std::min(skip, bytes);
        position = dropBefore;
    }

    std::unique_lock<std::mutex> lock(m_mutex);
    if (!waitUntilDue(lock, position, kAudioLead, serial))
        return false;
    // The position was moved to the target, so the skipped samples are taken off the output
    // length; m_lastEnd thus ends where the delivered sound ends.
    m_lastEnd = std::max(m_lastEnd, position + double(samples) / m_options.sampleRate
                                         - double(skip) / (channels * 2) / m_options.sampleRate);
    lock.unlock();
    // Only the unskipped part is passed on, and nothing is sent when the skip covers the whole
    // frame.
    if (bytes > skip) {
        if (vandil_audio_callback cb = audioCallback.load())
            cb(reinterpret_cast<const char *>(m_audioOut.sound() + skip), int(bytes - skip));
    }
    return true;
}
