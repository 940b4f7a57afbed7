#ifndef VANDILVIDEOOUTPUT_H
#define VANDILVIDEOOUTPUT_H

#include "vandil.h"

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

// Turns decoded pictures into what the host shows: packed RGB24 rows at the
// display size (the sample aspect applied, within what the host's frame
// segment holds), written straight into the host's buffer when it gave
// buffer callbacks, else into a picture of our own for the video callback.
// When a picture is due is the player's business.
class VandilVideoOutput
{
public:
    // the host's buffer, both callbacks or neither
    struct Buffer
    {
        vandil_video_begin_callback begin = nullptr;
        vandil_video_end_callback end = nullptr;
    };
    // shared by every playback; null ones: pictures go to the video callback
    static void setBufferCallbacks(vandil_video_begin_callback begin, vandil_video_end_callback end);
    static Buffer buffer();

    // the size a frame is shown at
    static void displaySize(const AVFrame *frame, int &width, int &height);

    VandilVideoOutput() = default;
    ~VandilVideoOutput();
    VandilVideoOutput(const VandilVideoOutput &) = delete;
    VandilVideoOutput &operator=(const VandilVideoOutput &) = delete;

    // the scaler for this frame to RGB24 of width x height
    bool prepare(const AVFrame *frame, int width, int height);
    // Converts into the host's buffer (begin, convert, end); how long that
    // takes, smoothed, is convertSeconds.
    void writeInto(const Buffer &buffer, const AVFrame *frame, int width, int height);
    double convertSeconds() const { return m_convertSeconds; }
    // converts into picture() (width * height * 3 bytes)
    bool convertOwn(const AVFrame *frame, int width, int height);
    const std::vector<uint8_t> &picture() const { return m_picture; }

private:
    // converts into target (rows packed, width * height * 3 bytes)
    bool convert(const AVFrame *frame, int width, int height, uint8_t *target);

    SwsContext *m_sws = nullptr;
    int m_swsKey[5] = {0, 0, 0, 0, 0}; // source w, h, format; picture w, h
    std::vector<uint8_t> m_picture; // for a host without buffer callbacks
    double m_convertSeconds = 0;     // how long a conversion in place takes, smoothed
};

#endif // VANDILVIDEOOUTPUT_H
