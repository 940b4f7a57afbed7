/*
 * Sets up the encoder's tests. initTestCase starts the test's own sound server and checks the take
 * folder. makeEncoder then builds one encoder per take: 16-bit audio input, the given picture size
 * and pixel format, a file path, and callbacks that write into the one shared Reports. Tests read
 * those reports through its locked getters. sinePcm gives the tone data to feed in.
 */
#ifndef AVENCODERFIXTURE_H
#define AVENCODERFIXTURE_H

// Shared set-up of the encoder's tests: a PulseAudio daemon of the test's
// own, a folder for the takes, encoders made with the tests' settings and
// their error and progress reports, and a tone to push as the microphone's.

#include "AVEncoder.h"
#include "AVPlayer.h"
#include "AudioSource.h"
#include "MediaProbe.h"
#include "PulseAudioFixture.h"
#include "TakeMuxer.h"
#include "WidgetImgSource.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <csignal>

#include <sys/resource.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

// Collects what an encoder reports through its callbacks. One mutex guards every field, because
// the progress callback may run on a thread other than the test's; onProgress records that thread
// in worker.
struct Reports
{
    QMutex mutex;
    QList<QPair<int, QString>> errors;
    int lastSecond = -1;
    QThread *worker = nullptr;

    // The user pointer must be a Reports; makeEncoder passes &m_reports. Each error is kept in
    // order with its code.
    static void onError(int code, AVEncoder *, const char *text, void *user)
    {
        auto *self = static_cast<Reports *>(user);
        QMutexLocker lock(&self->mutex);
        self->errors.append({code, QString::fromUtf8(text)});
    }
    static void onProgress(int seconds, AVEncoder *, void *user)
    {
        auto *self = static_cast<Reports *>(user);
        QMutexLocker lock(&self->mutex);
        self->lastSecond = seconds;
        self->worker = QThread::currentThread();
    }
    int errorCount()
    {
        QMutexLocker lock(&mutex);
        return errors.size();
    }
    // Stays -1 until the first progress report after the last clear().
    int second()
    {
        QMutexLocker lock(&mutex);
        return lastSecond;
    }
    void clear()
    {
        QMutexLocker lock(&mutex);
        errors.clear();
        lastSecond = -1;
        worker = nullptr;
    }
};

// Interleaved stereo 16-bit samples in host byte order, with the same value in both channels, so 4
// bytes per frame. The frame count is truncated: 0.5 s at 44100 Hz gives 22050 frames and 88200
// bytes, with a peak near 16000.
inline QByteArray sinePcm(double seconds, int rate = 44100)
{
    const int frames = int(seconds * rate);
    QByteArray pcm(frames * 4, Qt::Uninitialized);
    auto *s = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < frames; ++i)
        s[2 * i] = s[2 * i + 1] = qint16(16000 * std::sin(2 * M_PI * 440 * i / rate));
    return pcm;
}

class AVEncoderFixture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.errorString()));
        QVERIFY(m_dir.isValid());
    }

protected:
    AVEncoder *makeEncoder(int flags, const QString &file, QSize size = QSize(64, 48),
                           int pixelFormat = AV_PIX_FMT_RGBA)
    {
        // Cleared first, so the errors and seconds a test reads belong to this encoder only.
        m_reports.clear();
        AVEncoder *encoder = AVEncoder::create();
        AudioEncodeParams audio;
        audio.inputSampleFormat = AV_SAMPLE_FMT_S16;
        VideoEncodeParams video;
        video.inputPixelFormat = pixelFormat;
        video.width = quint16(size.width());
        video.height = quint16(size.height());
        // RGBA counts 4 bytes a pixel and any other format 3. The default 64 x 48 RGBA gives 12288
        // bytes.
        video.frameBytes = size.width() * size.height() * (pixelFormat == AV_PIX_FMT_RGBA ? 4 : 3);
        encoder->setParams(audio, video);
        encoder->setStreamFlags(flags);
        // A relative name is placed inside the fixture's temporary folder; an absolute path is
        // used as given.
        encoder->setFileName(QFileInfo(file).isAbsolute() ? file : m_dir.filePath(file));
        encoder->setErrorCallback(Reports::onError, &m_reports);
        encoder->setProgressCallback(Reports::onProgress, &m_reports);
        return encoder;
    }

    PulseAudioFixture m_pulse;
    QTemporaryDir m_dir;
    Reports m_reports;
};

#endif // AVENCODERFIXTURE_H
