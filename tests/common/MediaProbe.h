#ifndef MEDIAPROBE_H
#define MEDIAPROBE_H

// What Debian's ffprobe says about a media file: its streams and format as
// JSON, and the decoded audio of a file as 16-bit mono samples.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>

namespace MediaProbe {

// {"streams": [...], "format": {...}}; with countFrames each stream also has
// "nb_read_frames" (decodes the whole file). Empty when ffprobe failed.
inline QJsonObject probe(const QString &path, bool countFrames = false)
{
    QStringList args {"-v", "error", "-of", "json", "-show_streams", "-show_format"};
    if (countFrames)
        args << "-count_frames";
    args << path;
    QProcess p;
    p.start(QStringLiteral("ffprobe"), args);
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        return QJsonObject();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// the streams of one codec type ("audio", "video")
inline QJsonArray streams(const QJsonObject &info, const QString &type)
{
    QJsonArray out;
    for (const QJsonValue &s : info.value("streams").toArray()) {
        if (s.toObject().value("codec_type").toString() == type)
            out.append(s);
    }
    return out;
}

inline double number(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString().toDouble();
}

// where a stream of the given type ends (start + duration), -1 without one
inline double streamEnd(const QJsonObject &info, const QString &type)
{
    const QJsonArray s = streams(info, type);
    if (s.isEmpty())
        return -1;
    const QJsonObject o = s.first().toObject();
    return number(o, "start_time") + number(o, "duration");
}

// the first audio stream decoded to mono 16-bit samples at the given rate
inline QVector<qint16> monoSamples(const QString &path, int rate = 44100)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar",
                                       QString::number(rate), "-f", "s16le", "-"});
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        return {};
    const QByteArray bytes = p.readAllStandardOutput();
    QVector<qint16> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.constData(), size_t(samples.size()) * 2);
    return samples;
}

// the first video stream's pictures as stored (none added or left out)
// decoded to 8-bit gray at the given size, width * height bytes each
inline QVector<QByteArray> grayPictures(const QString &path, int width, int height)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
                                       QStringLiteral("scale=%1:%2,format=gray").arg(width).arg(height), "-f",
                                       "rawvideo", "-"});
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        return {};
    const QByteArray bytes = p.readAllStandardOutput();
    const int size = width * height;
    QVector<QByteArray> pictures;
    for (int at = 0; at + size <= bytes.size(); at += size)
        pictures.append(bytes.mid(at, size));
    return pictures;
}

// how many of a picture's pixels differ from the one before by more than
// the level (coding noise on a picture shown again stays below it)
inline int changedPixels(const QByteArray &before, const QByteArray &after, int level = 48)
{
    int changed = 0;
    const auto *a = reinterpret_cast<const quint8 *>(before.constData());
    const auto *b = reinterpret_cast<const quint8 *>(after.constData());
    for (int i = 0; i < qMin(before.size(), after.size()); ++i)
        changed += qAbs(int(a[i]) - int(b[i])) > level;
    return changed;
}

// frequency of a tone from its rising zero crossings, over samples [from, to)
inline double toneFrequency(const QVector<qint16> &samples, int rate, int from, int to)
{
    int first = -1, last = -1, crossings = 0;
    for (int i = qMax(from, 1); i < qMin(to, samples.size()); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (first < 0)
                first = i;
            else
                ++crossings;
            last = i;
        }
    }
    if (crossings == 0)
        return 0;
    return crossings * double(rate) / (last - first);
}

// share of the energy of samples [from, to) that a tone of the given
// frequency holds: about 1 for a clean sine of that frequency
inline double toneShare(const QVector<qint16> &samples, int rate, double hz, int from, int to)
{
    from = qMax(from, 0);
    to = qMin(to, samples.size());
    if (to <= from)
        return 0;
    const double c = 2 * std::cos(2 * M_PI * hz / rate);
    double s1 = 0, s2 = 0, energy = 0;
    for (int i = from; i < to; ++i) {
        const double s0 = samples[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += double(samples[i]) * samples[i];
    }
    const int n = to - from;
    const double amplitude = 2 * std::sqrt(qMax(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / n;
    return energy > 0 ? amplitude * amplitude / 2 / (energy / n) : 0;
}

// first sample louder than the level, or -1
inline int onset(const QVector<qint16> &samples, int level)
{
    for (int i = 0; i < samples.size(); ++i) {
        if (qAbs(int(samples[i])) > level)
            return i;
    }
    return -1;
}

// root mean square of samples [from, to)
inline double rms(const QVector<qint16> &samples, int from, int to)
{
    double sum = 0;
    int n = 0;
    for (int i = qMax(from, 0); i < qMin(to, samples.size()); ++i, ++n)
        sum += double(samples[i]) * samples[i];
    return n ? std::sqrt(sum / n) : 0;
}

} // namespace MediaProbe

#endif // MEDIAPROBE_H
