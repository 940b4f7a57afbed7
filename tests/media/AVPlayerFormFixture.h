#pragma once

// The player window's tests: a clip of two coloured halves, the colour
// tests of its pictures, the window with a clip and its controls at hand,
// and the demo school's video.

#include "AVPlayerForm.h"
#include "VideoSurface_Opengl.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

// four seconds: red for the first two, blue for the last two
inline QString halvesClip(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("halves.mp4"));
    if (QFileInfo(path).size() > 0)
        return path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:size=320x240:rate=25:duration=2", "-f",
                  "lavfi", "-i", "color=c=blue:size=320x240:rate=25:duration=2", "-filter_complex",
                  "[0:v][1:v]concat=n=2:v=1:a=0", "-c:v", "libx264", "-preset", "ultrafast", "-g", "10",
                  "-pix_fmt", "yuv420p", path});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return QString();
    return path;
}

inline bool isBlue(const QColor &c)
{
    return c.blue() > 180 && c.red() < 80 && c.green() < 80;
}

inline bool isRed(const QColor &c)
{
    return c.red() > 180 && c.blue() < 80 && c.green() < 80;
}

// The player window at 640 x 480 with a clip, its controls at hand.
struct ClipWindow
{
    explicit ClipWindow(const QString &clip)
    {
        form.setUrl(clip);
        form.resize(640, 480);
        form.show();
    }
    // the colour in the middle of the picture on show
    QColor shown() const
    {
        const QImage frame = surface->grabFramebuffer();
        return frame.pixelColor(frame.width() / 2, frame.height() / 2);
    }
    // The halves clip played until its length is known and its first (red)
    // picture is on show; paused there when asked. The caller returns when
    // QTest::currentTestFailed().
    void playHalves(bool paused)
    {
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.play());
        QTRY_COMPARE(surface->textureSize(), QSize(320, 240));
        QTRY_COMPARE(slider->maximum(), 4);
        QTRY_VERIFY2(isRed(shown()), qPrintable(shown().name()));
        if (paused) {
            play->click();
            QTRY_COMPARE(status->text(), QString("已暂停"));
            QVERIFY2(isRed(shown()), qPrintable(shown().name()));
        }
    }

    AVPlayerForm form;
    QLabel *status = form.findChild<QLabel *>("labelStatus");
    QLabel *time = form.findChild<QLabel *>("labelPlayTime");
    QSlider *slider = form.findChild<QSlider *>("sliderPlayProgress");
    QPushButton *play = form.findChild<QPushButton *>("btnPlay");
    VideoSurface_Opengl *surface = form.findChild<VideoSurface_Opengl *>("widgetSurface");
};

// the demo school's video of a chat message: 3 s, 320 x 240, with sound
inline const QString kLesson = QStringLiteral("/media/lesson02.mp4");
