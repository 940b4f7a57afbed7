#ifndef VANDILPLAYER_H
#define VANDILPLAYER_H

#include "VandilAudioOutput.h"
#include "VandilClock.h"
#include "VandilVideoOutput.h"
#include "vandil.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;

// Plays one media URL: a demuxer thread feeds packet queues, one decoder
// thread per stream (video, audio) presents what it decodes by a monotonic
// clock (VandilClock) through its output (VandilVideoOutput,
// VandilAudioOutput), and the calling thread carries out commands and writes
// the status lines. See vandil.h for the contract.
class VandilPlayer
{
public:
    struct Options {
        std::string url;
        int sampleRate = 44100;
        AVChannelLayout channelLayout = AV_CHANNEL_LAYOUT_STEREO;
        bool paced = true; // false: pictures and sound as fast as they decode
    };

    // fills options from init_player's arguments; 0 or a negative AVERROR
    static int parseArguments(int argc, char **argv, Options &options);

    // callbacks shared by every playback; null ones are not called
    static std::atomic<vandil_audio_callback> audioCallback;
    static std::atomic<vandil_video_callback> videoCallback;
    static std::atomic<vandil_send_cmd_callback> sendCmdCallback;
    // pictures written in place (both set) instead of handed to videoCallback
    static void setVideoBufferCallbacks(vandil_video_begin_callback begin, vandil_video_end_callback end);

    // queues a command for the running (or next) playback
    static void postCommand(const char *code, const char *value);

    explicit VandilPlayer(const Options &options);
    ~VandilPlayer();
    VandilPlayer(const VandilPlayer &) = delete;
    VandilPlayer &operator=(const VandilPlayer &) = delete;

    // blocks until the end (0) or an error (negative AVERROR)
    int run();

private:
    struct QueuedPacket {
        AVPacket *packet; // null marks the end of the stream
        int serial;
    };
    struct Stream {
        int index = -1;
        AVCodecContext *codec = nullptr;
        std::deque<QueuedPacket> queue;
        size_t queuedBytes = 0;
        bool drained = true; // every frame of the current serial delivered
        int endError = 0;    // the decoder's flush of the current serial ended with this error
        double timeBase = 0;
        std::thread thread;
    };

    int open();
    int openStream(int type, Stream &stream);
    // the media's index names samples past the end of the file (a file cut
    // short, or sent so by the server)
    bool indexPastEnd() const;
    void demuxLoop();
    void decodeLoop(Stream &stream, bool video);
    // force: shown even before the seek target (the held picture)
    bool handleVideoFrame(AVFrame *frame, int serial, bool force = false);
    bool handleAudioFrame(AVFrame *frame, int serial);
    // a file's damage found while playing: the error line, and the end
    void failPlaying(int error);
    // waits until position is due by the clock (lead seconds early);
    // false when the frame became stale (seek, quit) meanwhile
    // A seek taken while paused shows its first picture at once (the still),
    // the rest waits for the resume.
    bool waitUntilDue(std::unique_lock<std::mutex> &lock, double position, double lead, int serial,
                      bool picture = false);
    bool queuesFull() const;
    void clearQueue(Stream &stream);
    void takeCommands();
    void seekTo(double seconds);
    void togglePause();
    void writeError(int error);
    double framePosition(const AVFrame *frame, const Stream &stream, double fallback) const;

    Options m_options;
    AVFormatContext *m_format = nullptr;
    double m_startTime = 0;
    double m_duration = 0; // seconds, 0 when unknown
    Stream m_video;
    Stream m_audio;
    VandilVideoOutput m_videoOut;
    VandilAudioOutput m_audioOut;
    double m_videoFrameDuration = 0.04;
    // The last picture decoded on the way to a seek target, kept by the
    // video decoder: a target past the last picture (the end) shows it
    // rather than leaving the picture of the old place on screen.
    AVFrame *m_heldPicture = nullptr;
    bool m_heldValid = false;

    std::mutex m_mutex; // guards everything below
    std::condition_variable m_cond;
    VandilClock m_clock;
    int m_serial = 0;            // bumped by every seek
    bool m_seekPending = false;  // the demuxer still has to seek
    bool m_stillDue = false;     // a seek while paused: its first picture is still to be shown
    double m_seekTarget = 0;
    double m_dropBefore = 0;     // frames before this position are decoded but not shown
    bool m_endOfInput = false;
    double m_lastEnd = 0;        // end position of the last picture or sound delivered
    int m_error = 0;
    std::atomic<bool> m_quit{false};
    std::thread m_demuxThread;
};

#endif // VANDILPLAYER_H
