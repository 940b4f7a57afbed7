#ifndef VANDILPLAYER_H
#define VANDILPLAYER_H

#include "vandil.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwsContext;
struct SwrContext;

// Plays one media URL: a demuxer thread feeds packet queues, one decoder
// thread per stream (video, audio) presents what it decodes by a monotonic
// clock, and the calling thread carries out commands and writes the status
// lines. See vandil.h for the contract.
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
    class Clock
    {
    public:
        bool started() const { return m_started; }
        bool paused() const { return m_paused; }
        void reset() { m_started = false; }
        void start(double position);
        double now() const;
        void setPaused(bool paused);

    private:
        using Time = std::chrono::steady_clock::time_point;
        bool m_started = false;
        bool m_paused = false;
        double m_base = 0;
        Time m_baseTime;
    };

    int open();
    int openStream(int type, Stream &stream);
    void demuxLoop();
    void decodeLoop(Stream &stream, bool video);
    bool handleVideoFrame(AVFrame *frame, int serial);
    bool handleAudioFrame(AVFrame *frame, int serial);
    // the scaler for this frame to RGB24 of width x height
    bool prepareScaler(const AVFrame *frame, int width, int height);
    // converts into target (rows packed, width * height * 3 bytes)
    bool convertPicture(const AVFrame *frame, int width, int height, uint8_t *target);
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
    SwsContext *m_sws = nullptr;
    int m_swsKey[5] = {0, 0, 0, 0, 0}; // source w, h, format; picture w, h
    SwrContext *m_swr = nullptr;
    int m_swrFormat = -1;
    int m_swrRate = 0;
    AVChannelLayout m_swrLayout{};
    std::vector<uint8_t> m_picture; // for a host without buffer callbacks
    double m_convertSeconds = 0;     // how long a conversion in place takes, smoothed
    std::vector<uint8_t> m_sound;
    double m_videoFrameDuration = 0.04;

    std::mutex m_mutex; // guards everything below
    std::condition_variable m_cond;
    Clock m_clock;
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
