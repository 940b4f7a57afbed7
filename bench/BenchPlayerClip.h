#ifndef BENCHPLAYERCLIP_H
#define BENCHPLAYERCLIP_H

// Shared by the player benchmarks: a 1080p test clip made with ffmpeg, and
// min/median/max of a round's figures.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <vector>

// a 1920x1080, 25 fps H.264 clip with AAC sound of the given length in dir;
// empty when ffmpeg failed
inline QString benchMakePlayerClip(const QString &dir, int seconds)
{
    const QString path = QDir(dir).filePath("bench1080p.mp4");
    const QString length = QString::number(seconds);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=" + length,
                            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + length,
                            "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                            "-shortest", path});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0)
        return QString();
    return path;
}

// the machine's load average as /proc/loadavg gives it
inline QByteArray benchLoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

// the number of video frames of a clip (ffprobe's packet count)
inline int benchClipFrames(const QString &clip)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                            "stream=nb_read_packets", "-of", "csv=p=0", clip});
    if (!probe.waitForFinished(120000))
        return 0;
    return QString::fromLatin1(probe.readAllStandardOutput()).trimmed().toInt();
}

struct BenchFigure
{
    std::vector<double> values;
    double min() const { return *std::min_element(values.begin(), values.end()); }
    double max() const { return *std::max_element(values.begin(), values.end()); }
    double median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

#endif // BENCHPLAYERCLIP_H
