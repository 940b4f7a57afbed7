#ifndef VANDIL_H
#define VANDIL_H

/*
 * libvandil: the media player library that the player host kivavp loads at
 * run time (by absolute path, from its own directory). It decodes one media
 * URL with FFmpeg and hands the decoded pictures and sound to the host through
 * callbacks; the host relays them to the main program.
 *
 * Entry points (C linkage, the only exported symbols)
 * ---------------------------------------------------
 * int init_player(int argc, char **argv)
 *     Plays argv[argc-3] (a local file path or an http(s) URL) on the calling
 *     thread and blocks until the media has ended or failed.
 *     - argv[argc-2] and argv[argc-1] belong to the host and are ignored;
 *       argv[1 .. argc-4] may hold "-af" followed by an audio format such as
 *       "aformat=sample_fmts=s16:sample_rates=44100:channel_layouts=stereo":
 *       its rate and channel layout are honoured; the sample format must be
 *       s16 (anything else is refused with an "Invalid argument" error line).
 *       Without "-af" the sound is s16, 44100 Hz, stereo.
 *     - Returns 0 after the end of the media, a negative AVERROR code after an
 *       error (its error line has been written first).
 *     - Never calls exit() and installs no signal handlers. One playback runs
 *       at a time; a second concurrent call returns AVERROR(EBUSY).
 *
 * void set_video_callback(bool (*cb)(int width, int height, const void *data, int len))
 *     Each picture as RGB24: 3 bytes per pixel, rows top to bottom, no row
 *     padding, len == width * height * 3. A picture never exceeds
 *     10,485,744 bytes (the host's 10,485,760-byte segment less its 16-byte
 *     header): larger sources are scaled down keeping their display aspect.
 *     Pictures are delivered at their presentation time by a monotonic clock
 *     (no audio device is involved). Called from a library thread; the
 *     returned value is not used.
 *
 * void set_video_buffer_callbacks(void *(*begin)(int width, int height, int len),
 *                                 bool (*end)(bool written))
 *     Optional, for a host that takes a picture in place: at the picture's
 *     presentation time begin() gives the memory to write the RGB24 picture
 *     into (len bytes, as above; null: none now, the picture is skipped), the
 *     library converts the decoded picture straight into it, and end() hands
 *     it over (written false: the memory holds nothing new). begin() and
 *     end() always come in pairs on the same library thread. While both are
 *     set, the set_video_callback callback is not called; null for both
 *     returns to it.
 *
 * void set_audio_callback(void (*cb)(const char *data, int len))
 *     Sound as interleaved signed 16-bit little-endian samples in the format
 *     of "-af" (44100 Hz stereo as the host asks), delivered slightly ahead (at most 0.25 s) of the same clock.
 *     Called from a library thread.
 *
 * void set_send_cmd_callback(void (*cb)(const char *name, const char *value))
 *     Replies: name "030" after a pause or resume took effect, value "1" when
 *     now paused, "0" when playing again. Called from a library thread.
 *
 * void write_cmd(const char *code, const char *value)
 *     Thread-safe, returns at once; the command is carried out by the player.
 *     "001": seek to value seconds (decimal text with '.', clamped to the
 *            media), answered by a "Seek to" line; while paused, the
 *            picture at the new place is delivered at once and playing
 *            goes on from there at the resume;
 *     "002": toggle pause and resume (value ignored), answered by "030";
 *     "003": accepted and ignored. Other codes are ignored. Commands sent
 *     while no media plays are kept for the next init_player.
 *
 * Output lines
 * ------------
 * Written to standard output, each line whole with a single write(), ended by
 * "\r\n"; numbers use '.' whatever the locale.
 *     "  Duration: HH:MM:SS.cc, start: S.ssssss, bitrate: N kb/s"
 *         once the media is open ("Duration: N/A, ..." when unknown);
 *     "    Stream #0:I: Video: <codec>, WxH" and
 *     "    Stream #0:I: Audio: <codec>, R Hz"
 *         after it, one for each stream that plays (I: its index in the
 *         file), before any "status" line;
 *     "status: P END"
 *         every 0.25 s while playing: P is the clock position in seconds
 *         (three decimals). None while paused, and none after a seek request
 *         until the first picture or sound at the new position is due;
 *     "Seek to X% (P s)"
 *         when a seek request is taken: X is the target as percent of the
 *         duration (two decimals), P the target in seconds;
 *     end of media: the last position "status: E END" followed by
 *         "status: E-0.1 END" (a small step back marks the end);
 *     errors: "<url>: <FFmpeg error text>", e.g. "...: Server returned 404
 *         Not Found", "...: No such file or directory", "...: Invalid
 *         argument"; a failed name look-up is preceded by
 *         "Failed to resolve hostname <host>: No address associated with hostname".
 */

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

#if defined(VANDIL_BUILDING)
#define VANDIL_EXPORT __attribute__((visibility("default")))
#else
#define VANDIL_EXPORT
#endif

typedef void (*vandil_audio_callback)(const char *data, int len);
typedef bool (*vandil_video_callback)(int width, int height, const void *data, int len);
typedef void (*vandil_send_cmd_callback)(const char *name, const char *value);
typedef void *(*vandil_video_begin_callback)(int width, int height, int len);
typedef bool (*vandil_video_end_callback)(bool written);

VANDIL_EXPORT int init_player(int argc, char **argv);
VANDIL_EXPORT void set_audio_callback(vandil_audio_callback callback);
VANDIL_EXPORT void set_video_callback(vandil_video_callback callback);
VANDIL_EXPORT void set_video_buffer_callbacks(vandil_video_begin_callback begin, vandil_video_end_callback end);
VANDIL_EXPORT void set_send_cmd_callback(vandil_send_cmd_callback callback);
VANDIL_EXPORT void write_cmd(const char *code, const char *value);

#ifdef __cplusplus
}
#endif

#endif // VANDIL_H
