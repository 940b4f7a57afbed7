#pragma once

#include <QString>

// The numbers of the player host's output lines. Each reader returns false
// when the line is not of its kind or its number does not fit: such a line is
// ignored.
class PlayerOutputLine
{
public:
    // "  Duration: HH:MM:SS.cc, start: ..." (also "MM:SS" and "SS"): seconds
    // with their fraction, so that a 2.99 s voice is not taken for 2 s
    static bool duration(const QString &line, double *seconds);
    // "Input #0, FORMAT, from 'URL':": the media is one still picture (a
    // picture's own format: "png_pipe", "jpeg_pipe", "image2"...), no video
    // however it is named. Video containers, animated GIF among them, are not.
    static bool stillPicture(const QString &line);
    // "    Stream #0:N: Video: ...": the media has pictures
    static bool videoStream(const QString &line);
    // "Seek to X% (P s)": X
    static bool seekPercent(const QString &line, double *percent);
    // "status: P END": P in seconds ("nan" is no position)
    static bool status(const QString &line, double *seconds);
};
