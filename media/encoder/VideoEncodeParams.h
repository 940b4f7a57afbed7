#ifndef VIDEOENCODEPARAMS_H
#define VIDEOENCODEPARAMS_H

#include <cstdint>

// Video settings of AVEncoder, filled by the recorders.
//
// inputPixelFormat is an FFmpeg AVPixelFormat (libavutil/pixfmt.h) of the
// pushed frames, given by its name, never by a number: AV_PIX_FMT_RGB24 for
// QImage::Format_RGB888 frames, AV_PIX_FMT_RGBA for QImage::Format_RGBA8888;
// -1 unset. Frames are tightly packed rows, frameBytes = width x height x
// bytes per pixel.
struct VideoEncodeParams
{
    int inputPixelFormat = -1;
    int bitRate = 1000000;          // bits/s
    uint16_t width = 700;
    uint16_t height = 400;
    double fps = 15;
    double secondsPerFrame = 1.0 / 15;
    int frameBytes = 700 * 400 * 4;
};

#endif // VIDEOENCODEPARAMS_H
