#ifndef TESTCLIPS_H
#define TESTCLIPS_H

// Small media clips for the player tests, made with Debian's ffmpeg from its
// built-in test pattern and sine tone.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

namespace TestClips {

// An H.264/AAC MP4 of the test pattern (25 frames a second; or another lavfi
// video source such as "color=c=0x2040c0") with a 440 Hz tone unless
// withAudio is false; "" when ffmpeg failed. Made once per path.
inline QString make(const QString &dir, const QString &name, const QSize &size, double seconds,
                    bool withAudio = true, const QString &source = QStringLiteral("testsrc"))
{
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    if (QFileInfo(path).size() > 0)
        return path;
    const QString len = QString::number(seconds, 'f', 2);
    QStringList args {"-v", "error", "-y", "-f", "lavfi", "-i",
                      QStringLiteral("%1%2size=%3x%4:rate=25:duration=%5")
                          .arg(source, source.contains('=') ? ":" : "=")
                          .arg(size.width()).arg(size.height()).arg(len)};
    if (withAudio)
        args << "-f" << "lavfi" << "-i" << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(len);
    args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p";
    if (withAudio)
        args << "-c:a" << "aac" << "-shortest";
    args << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        QFile::remove(path);
        return QString();
    }
    return path;
}

} // namespace TestClips

#endif // TESTCLIPS_H
