#pragma once

// The pitch of a recorded tone, taken window by window (half a second each)
// and the median kept, so that a seam or two in a take (a pause, a busy
// machine) does not move it.

#include "MediaProbe.h"

#include <QVector>

#include <algorithm>

inline double medianToneHz(const QVector<qint16> &samples, int rate = 44100)
{
    const int window = rate / 2;
    QVector<double> tones;
    for (int from = 0; from + window <= samples.size(); from += window) {
        if (MediaProbe::rms(samples, from, from + window) > 1000)
            tones << MediaProbe::toneFrequency(samples, rate, from, from + window);
    }
    if (tones.isEmpty())
        return 0;
    std::sort(tones.begin(), tones.end());
    return tones.at(tones.size() / 2);
}
