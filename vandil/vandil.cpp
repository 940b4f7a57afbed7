/*
 * Exported C entry points that forward to VandilPlayer. init_player runs one whole playback on the
 * calling thread, with g_playing refusing overlap, while the setters store into the player's
 * shared callback slots and can be called at any time, even during a playback.
 */
#define VANDIL_BUILDING
#include "vandil.h"
#include "VandilLine.h"
#include "VandilPlayer.h"

#include <atomic>

extern "C" {
#include <libavutil/error.h>
}

namespace {
std::atomic<bool> g_playing{false};
}

extern "C" {

int init_player(int argc, char **argv)
{
    // exchange returns the earlier value, so a second concurrent call gets EBUSY and leaves the
    // flag untouched.
    if (g_playing.exchange(true))
        return AVERROR(EBUSY);
    VandilPlayer::Options options;
    int ret = VandilPlayer::parseArguments(argc, argv, options);
    if (ret < 0) {
        // The error line names argv[argc-3], the URL, when it exists, else "init_player".
        const char *url = (argc >= 4 && argv && argv[argc - 3]) ? argv[argc - 3] : "init_player";
        VandilLine::write(std::string(url) + ": Invalid argument");
    } else {
        VandilPlayer player(options);
        ret = player.run();
    }
    // Runs whether or not parsing succeeded, freeing any layout parseArguments filled in.
    av_channel_layout_uninit(&options.channelLayout);
    // Cleared only after the player has been destroyed, so the next call cannot overlap its
    // teardown.
    g_playing = false;
    return ret;
}

void set_audio_callback(vandil_audio_callback callback)
{
    VandilPlayer::audioCallback = callback;
}

void set_video_callback(vandil_video_callback callback)
{
    VandilPlayer::videoCallback = callback;
}

void set_video_buffer_callbacks(vandil_video_begin_callback begin, vandil_video_end_callback end)
{
    VandilPlayer::setVideoBufferCallbacks(begin, end);
}

void set_send_cmd_callback(vandil_send_cmd_callback callback)
{
    VandilPlayer::sendCmdCallback = callback;
}

void write_cmd(const char *code, const char *value)
{
    VandilPlayer::postCommand(code, value);
}

} // extern "C"
