// AVEncoder: FFmpeg loaded with the first take (and a take without the muxer
// module), its states, the frame door, and real takes checked with ffprobe:
// a take stopped at once keeps everything pushed, an odd canvas, a video take
// whose microphone yields nothing, settings changed while a take opens, both
// streams ending together, a disk that fills mid-take, a take cut off as by a
// kill, a grabber too slow for its frame rate, and a 5-second recording of a
// widget on the X display with the PulseAudio microphone, played back through
// the player host to its end.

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

namespace {

struct Reports
{
    QMutex mutex;
    QList<QPair<int, QString>> errors;
    int lastSecond = -1;
    QThread *worker = nullptr;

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

// a canvas that takes longer to paint than a frame lasts at 15 a second
class SlowCanvas : public QWidget
{
public:
    int painted = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QThread::msleep(110);
        QPainter p(this);
        p.fillRect(rect(), QColor::fromHsv((painted * 25) % 360, 200, 230));
        ++painted;
    }
};

// How far the picture may lag the sound before the encoder moves it on: the
// lag it allows, for as long as it waits, at the frame rate of the tests.
double VideoLagAllowed()
{
    return AVEncoder::VideoStallSeconds + AVEncoder::LagMs / 1000.0 / 3 + 0.2;
}

// frames of noise: they hardly compress, so a file grows fast
QByteArray noiseFrame(QSize size, quint32 seed)
{
    QByteArray frame(size.width() * size.height() * 4, Qt::Uninitialized);
    for (int i = 0; i < frame.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        frame[i] = char(seed >> 24);
    }
    return frame;
}

// a canvas that changes with every paint
class Canvas : public QWidget
{
public:
    Canvas() { setAttribute(Qt::WA_OpaquePaintEvent); }
    int painted = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QPen(Qt::blue, 4));
        const int x = (painted * 7) % qMax(1, width());
        p.drawLine(0, 0, x, height() - 1);
        p.fillRect(QRect(10, 10, 40, 40), Qt::red);
        ++painted;
    }
};

QByteArray sinePcm(double seconds, int rate = 44100)
{
    const int frames = int(seconds * rate);
    QByteArray pcm(frames * 4, Qt::Uninitialized);
    auto *s = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < frames; ++i)
        s[2 * i] = s[2 * i + 1] = qint16(16000 * std::sin(2 * M_PI * 440 * i / rate));
    return pcm;
}

// FFmpeg's codecs are mapped into this process
bool ffmpegMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libavcodec.so");
}

} // namespace

class TestAVEncoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // these two first: they look at the process before any take has
    // loaded the muxer module
    void takeWithoutTheMuxerModule_data();
    void takeWithoutTheMuxerModule();
    void ffmpegLoadedWithTheFirstTake();
    void startAgainAfterFailureAndStop();
    void frameDoor();
    void stoppedTakeKeepsWhatWasPushed();
    void silentMicrophoneStillGivesAPlayableFile();
    void monoMicrophoneFillsBothChannels();
    void takeKeepsItsOwnSettings();
    void bothStreamsEndTogether_data();
    void bothStreamsEndTogether();
    void writeFailureEndsTheTake_data();
    void writeFailureEndsTheTake();
    void takeCutOffPlaysUpToItsLastFragment();
    void slowGrabberKeepsTheStreamsTogether();
    void picturePacedByTheSound_data();
    void picturePacedByTheSound();
    void fiveSecondRecording();

private:
    AVEncoder *makeEncoder(int flags, const QString &file, QSize size = QSize(64, 48),
                           int pixelFormat = AV_PIX_FMT_RGBA);

    PulseAudioFixture m_pulse;
    QTemporaryDir m_dir;
    Reports m_reports;
};

void TestAVEncoder::initTestCase()
{
    QVERIFY2(m_pulse.start(), qPrintable(m_pulse.errorString()));
    QVERIFY(m_dir.isValid());
}

AVEncoder *TestAVEncoder::makeEncoder(int flags, const QString &file, QSize size, int pixelFormat)
{
    m_reports.clear();
    AVEncoder *encoder = AVEncoder::create();
    AudioEncodeParams audio;
    audio.inputSampleFormat = AV_SAMPLE_FMT_S16;
    VideoEncodeParams video;
    video.inputPixelFormat = pixelFormat;
    video.width = quint16(size.width());
    video.height = quint16(size.height());
    video.frameBytes = size.width() * size.height() * (pixelFormat == AV_PIX_FMT_RGBA ? 4 : 3);
    encoder->setParams(audio, video);
    encoder->setStreamFlags(flags);
    encoder->setFileName(QFileInfo(file).isAbsolute() ? file : m_dir.filePath(file));
    encoder->setErrorCallback(Reports::onError, &m_reports);
    encoder->setProgressCallback(Reports::onProgress, &m_reports);
    return encoder;
}

void TestAVEncoder::takeWithoutTheMuxerModule_data()
{
    QTest::addColumn<QString>("library");
    QTest::newRow("no module") << QString();
    // a library that loads but is not the module
    QTest::newRow("no entry points") << QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1");
}

void TestAVEncoder::takeWithoutTheMuxerModule()
{
    QFETCH(QString, library);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (!library.isEmpty())
        QVERIFY(QFile::copy(library, folder.filePath(TakeMuxer::ModuleFileName)));
    const QByteArray moduleDir = qgetenv(TakeMuxer::ModuleDirVariable);
    qputenv(TakeMuxer::ModuleDirVariable, folder.path().toLocal8Bit());
    AVEncoder *encoder = makeEncoder(AVEncoder::AudioStream | AVEncoder::VideoStream, "nomodule.mp4");
    encoder->addPcm(sinePcm(0.5));
    QVERIFY(encoder->start());
    QTRY_COMPARE(encoder->state(), int(AVEncoder::Idle));
    qputenv(TakeMuxer::ModuleDirVariable, moduleDir);
    // the take fails through the error callback, and writes nothing
    QCOMPARE(m_reports.errorCount(), 1);
    QCOMPARE(m_reports.errors.first(), qMakePair(0, QString(AVEncoder::ModuleMissingText)));
    QCOMPARE(encoder->lastTakeResult(), AVEncoder::TakeFailed);
    QCOMPARE(encoder->pendingPcmBytes(), 0);
    QVERIFY(!QFile::exists(m_dir.filePath("nomodule.mp4")));
    QVERIFY(!ffmpegMapped());
    encoder->release();
}

void TestAVEncoder::ffmpegLoadedWithTheFirstTake()
{
    // the program runs without FFmpeg until a take opens
    QVERIFY(!ffmpegMapped());
    AVEncoder *encoder = makeEncoder(AVEncoder::AudioStream, "first.aac");
    encoder->addPcm(sinePcm(0.5));
    QVERIFY(!ffmpegMapped());
    QVERIFY(encoder->start());
    QTRY_COMPARE(encoder->state(), int(AVEncoder::Encoding));
    QVERIFY(ffmpegMapped());
    encoder->stop();
    QTRY_COMPARE(encoder->state(), int(AVEncoder::Idle));
    QCOMPARE(m_reports.errorCount(), 0);
    QCOMPARE(encoder->lastTakeResult(), AVEncoder::TakeComplete);
    encoder->release();
    QCOMPARE(MediaProbe::streams(MediaProbe::probe(m_dir.filePath("first.aac")), "audio").size(), 1);
    // FFmpeg's text for its codes, now that it is loaded
    QCOMPARE(TakeMuxer::errorText(AVERROR(ENOSPC)), QString::fromLocal8Bit(std::strerror(ENOSPC)));
}

void TestAVEncoder::startAgainAfterFailureAndStop()
{
    AVEncoder *encoder = makeEncoder(AVEncoder::AudioStream, "take.unknownext");
    QCOMPARE(encoder->state(), int(AVEncoder::Idle));
    QCOMPARE(QString(encoder->fileName()), m_dir.filePath("take.unknownext"));
    encoder->setFileName(QString());
    QCOMPARE(QString(encoder->fileName()), m_dir.filePath("take.unknownext"));

    // an extension that no muxer knows fails, and the encoder is idle again
    QVERIFY(encoder->start());
    QTRY_COMPARE(encoder->state(), int(AVEncoder::Idle));
    QCOMPARE(m_reports.errorCount(), 1);
    QCOMPARE(m_reports.errors.first().second, QStringLiteral("Alloc output failed"));
    QVERIFY(m_reports.errors.first().first < 0);
    // the recorder's stop after the failure leaves it idle
    encoder->stop();
    QCOMPARE(encoder->state(), int(AVEncoder::Idle));

    // the same object records again, refuses a second start, and stops
    encoder->setFileName(m_dir.filePath("again.aac"));
    QVERIFY(encoder->start());
    QTRY_COMPARE(encoder->state(), int(AVEncoder::Encoding));
    QVERIFY(!encoder->start());
    encoder->addPcm(sinePcm(1.0));
    QPointer<QThread> worker;
    QTRY_VERIFY((worker = [this] { QMutexLocker lock(&m_reports.mutex); return m_reports.worker; }()));
    QVERIFY(worker != QThread::currentThread());
    encoder->stop();
    QTRY_COMPARE(encoder->state(), int(AVEncoder::Idle));
    // the worker thread goes once it has finished
    QTRY_VERIFY(worker.isNull());
    QCOMPARE(m_reports.errorCount(), 1);
    QCOMPARE(encoder->audioChunkBytes(), 4096);
    const QJsonObject info = MediaProbe::probe(m_dir.filePath("again.aac"));
    QCOMPARE(MediaProbe::streams(info, "audio").size(), 1);

    // a stop before the worker began still ends idle, with a complete file
    encoder->setFileName(m_dir.filePath("quick.aac"));
    encoder->addPcm(sinePcm(0.5));
    QVERIFY(encoder->start());
    encoder->stop();
    QTRY_COMPARE(encoder->state(), int(AVEncoder::Idle));
    QCOMPARE(MediaProbe::streams(MediaProbe::probe(m_dir.filePath("quick.aac")), "audio").size(), 1);
    QVERIFY(encoder->start());
    encoder->stop();
    QTRY_COMPARE(encoder->state(), int(AVEncoder::Idle));
    QCOMPARE(m_reports.errorCount(), 1);
    encoder->release();
}

void TestAVEncoder::frameDoor()
{
    const QSize size(64, 48);
    const QByteArray frame(size.width() * size.height() * 4, '\x7f');

    AVEncoder *audioOnly = makeEncoder(AVEncoder::AudioStream, "door.aac", size);
    audioOnly->addImage(frame);
    QCOMPARE(audioOnly->pendingFrames(), 0);
    audioOnly->release();

    AVEncoder *encoder = makeEncoder(AVEncoder::AudioStream | AVEncoder::VideoStream, "door.mp4", size);
    encoder->addImage(frame.left(frame.size() - 1));
    encoder->addImage(frame + 'x');
    QCOMPARE(encoder->pendingFrames(), 0);
    QCOMPARE(encoder->droppedFrames(), 0);
    for (int i = 0; i < AVEncoder::MaxWaitingFrames + 2; ++i)
        encoder->addImage(frame);
    QCOMPARE(encoder->pendingFrames(), AVEncoder::MaxWaitingFrames);
    QCOMPARE(encoder->droppedFrames(), 2);
    encoder->release();

    // frames dropped at the door keep their slots on the frame clock, filled
    // with the frame before: the video stays as long as the frames offered
    AVEncoder *video = makeEncoder(AVEncoder::VideoStream, "gap.mp4", size);
    for (int i = 0; i < AVEncoder::MaxWaitingFrames + 2; ++i)
        video->addImage(frame);
    QCOMPARE(video->droppedFrames(), 2);
    QVERIFY(video->start());
    QTRY_COMPARE_WITH_TIMEOUT(video->pendingFrames(), 0, 30000);
    video->addImage(frame);
    video->stop();
    QTRY_COMPARE_WITH_TIMEOUT(video->state(), int(AVEncoder::Idle), 30000);
    QCOMPARE(m_reports.errorCount(), 0);
    video->release();
    const QJsonObject info = MediaProbe::probe(m_dir.filePath("gap.mp4"), true);
    const QJsonObject stream = MediaProbe::streams(info, "video").at(0).toObject();
    QCOMPARE(MediaProbe::number(stream, "nb_read_frames"), double(AVEncoder::MaxWaitingFrames + 3));
    const double seconds = MediaProbe::number(stream, "duration");
    QVERIFY2(qAbs(seconds - (AVEncoder::MaxWaitingFrames + 3) / 15.0) < 0.01, qPrintable(QString::number(seconds)));
}

void TestAVEncoder::stoppedTakeKeepsWhatWasPushed()
{
    // An odd canvas of rgb24 frames; everything pushed before the stop is in
    // the file: the waiting frames and PCM, and what the encoders held back.
    const QSize size(101, 75);
    AVEncoder *encoder = makeEncoder(AVEncoder::AudioStream | AVEncoder::VideoStream, "odd.mp4", size,
                                     AV_PIX_FMT_RGB24);
    QVERIFY(encoder->start());
    QTRY_COMPARE(encoder->state(), int(AVEncoder::Encoding));
    encoder->addPcm(sinePcm(2.0));
    QImage image(size, QImage::Format_RGB888);
    for (int i = 0; i < 30; ++i) {
        image.fill(QColor::fromHsv(i * 12, 255, 255));
        QByteArray frame;
        for (int y = 0; y < size.height(); ++y)
            frame.append(reinterpret_cast<const char *>(image.constScanLine(y)), size.width() * 3);
        encoder->addImage(frame);
    }
    encoder->stop();
    QTRY_COMPARE_WITH_TIMEOUT(encoder->state(), int(AVEncoder::Idle), 60000);
    QCOMPARE(m_reports.errorCount(), 0);
    encoder->release();

    const QJsonObject info = MediaProbe::probe(m_dir.filePath("odd.mp4"), true);
    const QJsonArray video = MediaProbe::streams(info, "video");
    const QJsonArray audio = MediaProbe::streams(info, "audio");
    QCOMPARE(video.size(), 1);
    QCOMPARE(audio.size(), 1);
    QCOMPARE(video[0].toObject().value("width").toInt(), 100);
    QCOMPARE(video[0].toObject().value("height").toInt(), 74);
    QCOMPARE(MediaProbe::number(video[0].toObject(), "nb_read_frames"), 30.0);
    QVERIFY(qAbs(MediaProbe::number(video[0].toObject(), "duration") - 2.0) < 0.01);
    // whole AAC frames of the 2 s pushed, filled up to the picture's end
    const double audioEnd = MediaProbe::streamEnd(info, "audio");
    QVERIFY2(audioEnd > 2.0 - 0.05 && audioEnd <= 2.0 + 0.03, qPrintable(QString::number(audioEnd)));
}

void TestAVEncoder::silentMicrophoneStillGivesAPlayableFile()
{
    const QSize size(64, 48);
    AVEncoder *encoder = makeEncoder(AVEncoder::AudioStream | AVEncoder::VideoStream, "silent.mp4", size);
    QVERIFY(encoder->start());
    // 3 s of frames at 15 a second, no PCM at all
    const QByteArray frame(size.width() * size.height() * 4, '\x40');
    int pushed = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, [&] {
        while (pushed < 45 && clock.elapsed() >= pushed * 1000 / 15) {
            encoder->addImage(frame);
            ++pushed;
        }
    });
    timer.start(10);
    QTRY_COMPARE_WITH_TIMEOUT(pushed, 45, 20000);
    // the video has not been held back behind the missing audio
    QTRY_VERIFY_WITH_TIMEOUT(encoder->pendingFrames() < 5, 10000);
    timer.stop();
    encoder->stop();
    QTRY_COMPARE_WITH_TIMEOUT(encoder->state(), int(AVEncoder::Idle), 30000);
    QCOMPARE(encoder->droppedFrames(), 0);
    encoder->release();

    const QJsonObject info = MediaProbe::probe(m_dir.filePath("silent.mp4"), true);
    const QJsonArray video = MediaProbe::streams(info, "video");
    const QJsonArray audio = MediaProbe::streams(info, "audio");
    QCOMPARE(video.size(), 1);
    QCOMPARE(audio.size(), 1);
    QCOMPARE(MediaProbe::number(video[0].toObject(), "nb_read_frames"), 45.0);
    // silence from the second without PCM on, up to the video's end
    const double audioSeconds = MediaProbe::number(audio[0].toObject(), "duration");
    QVERIFY2(audioSeconds > 1.5 && audioSeconds < 3.1, qPrintable(QString::number(audioSeconds)));
}

void TestAVEncoder::monoMicrophoneFillsBothChannels()
{
    AVEncoder *encoder = makeEncoder(AVEncoder::AudioStream, "mono.m4a");
    AudioEncodeParams audio;
    audio.inputSampleFormat = AV_SAMPLE_FMT_S16;
    audio.channels = 1;
    encoder->setParams(audio, VideoEncodeParams());
    // two seconds of mono samples
    const QByteArray stereo = sinePcm(2.0);
    QByteArray mono;
    for (int i = 0; i < stereo.size(); i += 4)
        mono.append(stereo.constData() + i, 2);
    encoder->addPcm(mono);
    QVERIFY(encoder->start());
    encoder->stop();
    QTRY_COMPARE_WITH_TIMEOUT(encoder->state(), int(AVEncoder::Idle), 30000);
    QCOMPARE(encoder->audioChunkBytes(), 2048);
    QCOMPARE(m_reports.errorCount(), 0);
    encoder->release();

    const QString path = m_dir.filePath("mono.m4a");
    const QJsonArray streams = MediaProbe::streams(MediaProbe::probe(path), "audio");
    QCOMPARE(streams.size(), 1);
    QCOMPARE(streams[0].toObject().value("channels").toInt(), 2);
    const double seconds = MediaProbe::number(streams[0].toObject(), "duration");
    QVERIFY2(qAbs(seconds - 2.0) < 0.05, qPrintable(QString::number(seconds)));
    const QVector<qint16> samples = MediaProbe::monoSamples(path);
    const double hz = MediaProbe::toneFrequency(samples, 44100, 4410, samples.size() - 4410);
    QVERIFY2(qAbs(hz - 440) < 2, qPrintable(QString::number(hz)));
}

void TestAVEncoder::takeKeepsItsOwnSettings()
{
    // The recorders' sequence: set up, start, and at once the next take's
    // settings, while this take's worker opens its file. Each take keeps
    // what it started with; the next one gets the new settings. Run eleven
    // times: a sanitizer build sees any overlap.
    const QSize size(64, 48);
    const QByteArray frame(size.width() * size.height() * 4, '\x50');
    Reports other;
    for (int run = 0; run < 11; ++run) {
        const QString first = m_dir.filePath(QStringLiteral("own%1.mp4").arg(run));
        const QString next = m_dir.filePath(QStringLiteral("next%1.aac").arg(run));
        AVEncoder *encoder = makeEncoder(AVEncoder::AudioStream | AVEncoder::VideoStream, first, size);
        other.clear();
        QVERIFY(encoder->start());
        int pushed = 0;
        QElapsedTimer opening;
        opening.start();
        while (pushed < 30 || encoder->state() == AVEncoder::Starting) {
            // each name a string of its own that is gone at once
            encoder->setFileName(QString(next));
            encoder->setStreamFlags(AVEncoder::AudioStream);
            AudioEncodeParams mono;
            mono.inputSampleFormat = AV_SAMPLE_FMT_S16;
            mono.channels = 1;
            VideoEncodeParams small;
            small.inputPixelFormat = AV_PIX_FMT_RGB24;
            small.width = 32;
            small.height = 24;
            small.frameBytes = 32 * 24 * 3;
            encoder->setParams(mono, small);
            encoder->setErrorCallback(Reports::onError, &other);
            encoder->setProgressCallback(Reports::onProgress, &other);
            // data for the running take: its own frame size, its stereo
            if (pushed < 30) {
                encoder->addImage(frame);
                encoder->addPcm(sinePcm(1.0 / 15));
                ++pushed;
            }
            QVERIFY(opening.elapsed() < 20000);
        }
        QVERIFY(encoder->setStreamFlags(AVEncoder::AudioStream));
        QCOMPARE(QString(encoder->fileName()), next);
        // the take's reports come to its own callbacks
        QTRY_VERIFY_WITH_TIMEOUT(m_reports.second() >= 1, 30000);
        encoder->stop();
        QTRY_COMPARE_WITH_TIMEOUT(encoder->state(), int(AVEncoder::Idle), 30000);
        QCOMPARE(encoder->lastTakeResult(), AVEncoder::TakeComplete);
        QCOMPARE(m_reports.errorCount(), 0);
        QVERIFY(m_reports.second() >= 1);
        QCOMPARE(other.second(), -1);
        QVERIFY(!QFile::exists(next));
        const QJsonObject info = MediaProbe::probe(first, true);
        const QJsonArray video = MediaProbe::streams(info, "video");
        QCOMPARE(video.size(), 1);
        QCOMPARE(video[0].toObject().value("width").toInt(), 64);
        QCOMPARE(MediaProbe::number(video[0].toObject(), "nb_read_frames"), 30.0);
        QCOMPARE(MediaProbe::streams(info, "audio").size(), 1);

        // the next take is made with what was set meanwhile
        QByteArray mono;
        const QByteArray stereo = sinePcm(0.5);
        for (int i = 0; i < stereo.size(); i += 4)
            mono.append(stereo.constData() + i, 2);
        encoder->addPcm(mono);
        encoder->addImage(frame);
        QVERIFY(encoder->start());
        encoder->stop();
        QTRY_COMPARE_WITH_TIMEOUT(encoder->state(), int(AVEncoder::Idle), 30000);
        QCOMPARE(other.errorCount(), 0);
        QCOMPARE(encoder->audioChunkBytes(), 2048);
        const QJsonObject second = MediaProbe::probe(next);
        QCOMPARE(MediaProbe::streams(second, "audio").size(), 1);
        QCOMPARE(MediaProbe::streams(second, "video").size(), 0);
        encoder->release();
    }
}

void TestAVEncoder::bothStreamsEndTogether_data()
{
    QTest::addColumn<double>("soundSeconds");
    QTest::addColumn<int>("frames");

    QTest::newRow("sound outlasts the picture") << 2.0 << 20;
    QTest::newRow("picture outlasts the sound") << 1.0 << 30;
    QTest::newRow("half a frame of sound more") << 2.03 << 30;
    QTest::newRow("both alike") << 2.0 << 30;
}

void TestAVEncoder::bothStreamsEndTogether()
{
    QFETCH(double, soundSeconds);
    QFETCH(int, frames);
    const QSize size(64, 48);
    const QString path = m_dir.filePath(QStringLiteral("together%1.mp4").arg(QTest::currentDataTag()).remove(' '));
    AVEncoder *encoder = makeEncoder(AVEncoder::AudioStream | AVEncoder::VideoStream, path, size);
    encoder->addPcm(sinePcm(soundSeconds));
    for (int i = 0; i < frames; ++i)
        encoder->addImage(noiseFrame(size, quint32(i)));
    QVERIFY(encoder->start());
    encoder->stop();
    QTRY_COMPARE_WITH_TIMEOUT(encoder->state(), int(AVEncoder::Idle), 30000);
    QCOMPARE(m_reports.errorCount(), 0);
    encoder->release();

    const QJsonObject info = MediaProbe::probe(path, true);
    const double audioEnd = MediaProbe::streamEnd(info, "audio");
    const double videoEnd = MediaProbe::streamEnd(info, "video");
    const double longer = qMax(soundSeconds, frames / 15.0);
    QVERIFY2(qAbs(audioEnd - videoEnd) <= 0.04,
             qPrintable(QStringLiteral("audio ends at %1 s, video at %2 s").arg(audioEnd).arg(videoEnd)));
    QVERIFY2(qAbs(videoEnd - longer) <= 0.07, qPrintable(QString::number(videoEnd)));
    // the picture went on with its last frame, the sound with silence
    const double videoFrames =
        MediaProbe::number(MediaProbe::streams(info, "video").at(0).toObject(), "nb_read_frames");
    QVERIFY2(qAbs(videoFrames - qRound(videoEnd * 15)) <= 1, qPrintable(QString::number(videoFrames)));
}

void TestAVEncoder::writeFailureEndsTheTake_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("code");

    QTest::newRow("file size limit") << "limit" << AVERROR(EFBIG);
    QTest::newRow("full disk") << "tmpfs" << AVERROR(ENOSPC);
}

void TestAVEncoder::writeFailureEndsTheTake()
{
    QFETCH(QString, how);
    QFETCH(int, code);
    constexpr int Limit = 300 * 1024;
    const QString folder = m_dir.filePath("disk-" + how);
    QVERIFY(QDir().mkpath(folder));
    struct rlimit before {};
    getrlimit(RLIMIT_FSIZE, &before);
    bool mounted = false;
    if (how == "tmpfs") {
        // a disk of 300 KB (root may mount one; elsewhere the row is skipped)
        QProcess mount;
        mount.start("mount", {"-t", "tmpfs", "-o", QStringLiteral("size=%1").arg(Limit), "tmpfs", folder});
        mounted = mount.waitForFinished(10000) && mount.exitCode() == 0;
        if (!mounted)
            QSKIP("no small tmpfs can be mounted here");
    } else {
        // files of this process end at 300 KB; the kernel's signal for it is
        // ignored, as a write error is what the encoder has to handle
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = before;
        limit.rlim_cur = Limit;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    }
    const auto restore = qScopeGuard([&] {
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, SIG_DFL);
        if (mounted) {
            QProcess umount;
            umount.start("umount", {folder});
            umount.waitForFinished(10000);
        }
    });

    const QSize size(160, 120);
    const QString path = folder + "/full.mp4";
    AVEncoder *encoder = makeEncoder(AVEncoder::AudioStream | AVEncoder::VideoStream, path, size);
    QVERIFY(encoder->start());
    // frames and sound as long as the take runs: it ends by itself
    int pushed = 0;
    QTimer feeder;
    connect(&feeder, &QTimer::timeout, this, [&] {
        if (encoder->state() == AVEncoder::Encoding && encoder->pendingFrames() < 8 && pushed < 15 * 60) {
            encoder->addImage(noiseFrame(size, quint32(pushed)));
            encoder->addPcm(sinePcm(1.0 / 15));
            ++pushed;
        }
    });
    feeder.start(5);
    QTRY_VERIFY_WITH_TIMEOUT(m_reports.errorCount() > 0, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(encoder->state(), int(AVEncoder::Idle), 30000);
    feeder.stop();
    QVERIFY2(pushed < 15 * 60, "the take ran on after its file could not be written");
    {
        QMutexLocker lock(&m_reports.mutex);
        QCOMPARE(m_reports.errors.size(), 1);
        QCOMPARE(m_reports.errors.first().second, QString(AVEncoder::WriteFailedText));
        QCOMPARE(m_reports.errors.first().first, code);
    }
    QCOMPARE(encoder->lastTakeResult(), AVEncoder::TakeCutShort);
    encoder->release();
    QVERIFY(QFileInfo(path).size() > 100 * 1024);
    QVERIFY(QFileInfo(path).size() <= Limit);

    // what was written plays: both streams, up to the last whole fragment
    const QJsonObject info = MediaProbe::probe(path, true);
    QVERIFY2(!info.isEmpty(), "ffprobe cannot read what was written");
    const QJsonArray video = MediaProbe::streams(info, "video");
    QCOMPARE(video.size(), 1);
    QCOMPARE(MediaProbe::streams(info, "audio").size(), 1);
    QVERIFY(MediaProbe::number(video[0].toObject(), "nb_read_frames") >= 5);
    QVERIFY(MediaProbe::number(info.value("format").toObject(), "duration") > 0.3);
}

void TestAVEncoder::takeCutOffPlaysUpToItsLastFragment()
{
    // What a kill or a power cut leaves is what was written so far: a copy
    // of the file while the take still runs.
    const QSize size(160, 120);
    const QString path = m_dir.filePath("cut.mp4");
    const QString left = m_dir.filePath("cut-as-left.mp4");
    AVEncoder *encoder = makeEncoder(AVEncoder::AudioStream | AVEncoder::VideoStream, path, size);
    QVERIFY(encoder->start());
    // three seconds of a take, taken in by the encoder
    for (int i = 0; i < 45; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(encoder->pendingFrames() < 16, 30000);
        encoder->addImage(noiseFrame(size, quint32(i)));
        encoder->addPcm(sinePcm(1.0 / 15));
    }
    QTRY_VERIFY_WITH_TIMEOUT(encoder->pendingFrames() == 0 && encoder->pendingPcmBytes() < 4096, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_reports.second() >= 2, 30000);
    QCOMPARE(encoder->state(), int(AVEncoder::Encoding));
    QVERIFY(QFile::copy(path, left));
    encoder->stop();
    QTRY_COMPARE_WITH_TIMEOUT(encoder->state(), int(AVEncoder::Idle), 30000);
    encoder->release();

    const QJsonObject info = MediaProbe::probe(left, true);
    QVERIFY2(!info.isEmpty(), "a take cut off mid-way cannot be read");
    const QJsonArray video = MediaProbe::streams(info, "video");
    QCOMPARE(video.size(), 1);
    QCOMPARE(MediaProbe::streams(info, "audio").size(), 1);
    // all but the last second
    const double seconds = MediaProbe::number(info.value("format").toObject(), "duration");
    QVERIFY2(seconds >= 1.9, qPrintable(QString::number(seconds)));
    QVERIFY(MediaProbe::number(video[0].toObject(), "nb_read_frames") >= 28);
    // the finished file has all of it, its index at the front
    const QJsonObject whole = MediaProbe::probe(path);
    QVERIFY(qAbs(MediaProbe::number(whole.value("format").toObject(), "duration") - 3.0) < 0.1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(4096);
    QVERIFY(head.indexOf("moov") > 0 && head.indexOf("moov") < head.indexOf("moof"));
}

void TestAVEncoder::slowGrabberKeepsTheStreamsTogether()
{
    // A canvas that takes 110 ms to paint: fewer than 10 grabs a second of
    // the 15 the video needs. The sound comes from the microphone at real
    // time; the picture keeps up with repeated frames.
    SlowCanvas canvas;
    canvas.resize(160, 120);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    AudioSource microphone;
    AudioFormatParams *format = microphone.format();
    QVERIFY(format);
    microphone.setFormat(*format);
    WidgetImgSource grabber(nullptr, &canvas);
    grabber.setFormat(ImageFormatParams());
    ImageFormatParams *image = grabber.format();

    const QString path = m_dir.filePath("slow.mp4");
    AVEncoder *encoder = makeEncoder(AVEncoder::AudioStream | AVEncoder::VideoStream, path,
                                     QSize(image->width, image->height));
    qint64 pcmBytes = 0;
    const QMetaObject::Connection sound = connect(&microphone, &AudioSource::pcmDataAvailable,
                                                  [&](const QByteArray &pcm) {
                                                      encoder->addPcm(pcm);
                                                      pcmBytes += pcm.size();
                                                  });
    int emitted = 0;
    const QMetaObject::Connection picture = connect(&grabber, &WidgetImgSource::imageAvailable,
                                                    [&](const QByteArray &frame) {
                                                        encoder->addImage(frame);
                                                        ++emitted;
                                                    });
    QVERIFY(encoder->start());
    QCOMPARE(microphone.start(), AudioSource::NoError);
    QElapsedTimer wall;
    wall.start();
    QVERIFY(grabber.start());
    // four seconds of sound
    QTRY_VERIFY_WITH_TIMEOUT(pcmBytes >= 4 * 44100 * 4, 30000);
    grabber.stop();
    const double seconds = wall.elapsed() / 1000.0;
    disconnect(sound);
    disconnect(picture);
    encoder->stop();
    QTRY_COMPARE_WITH_TIMEOUT(encoder->state(), int(AVEncoder::Idle), 30000);
    QCOMPARE(m_reports.errorCount(), 0);
    encoder->release();
    QVERIFY2(canvas.painted < seconds * 10, qPrintable(QStringLiteral("%1 in %2 s").arg(canvas.painted).arg(seconds)));
    // the grabber kept to the frame clock with the frames it could make
    QVERIFY(grabber.repeatedFrames() > 0);
    QVERIFY2(emitted >= seconds * 15 - WidgetImgSource::MaxLateFrames - 2,
             qPrintable(QStringLiteral("%1 frames in %2 s").arg(emitted).arg(seconds)));

    const QJsonObject info = MediaProbe::probe(path, true);
    const double audioEnd = MediaProbe::streamEnd(info, "audio");
    const double videoEnd = MediaProbe::streamEnd(info, "video");
    QVERIFY2(audioEnd > 3.5 && qAbs(audioEnd - videoEnd) <= 0.1,
             qPrintable(QStringLiteral("audio ends at %1 s, video at %2 s").arg(audioEnd).arg(videoEnd)));
    const double frames = MediaProbe::number(MediaProbe::streams(info, "video").at(0).toObject(), "nb_read_frames");
    QVERIFY2(frames >= videoEnd * 15 - 2, qPrintable(QString::number(frames)));
}

void TestAVEncoder::picturePacedByTheSound_data()
{
    QTest::addColumn<int>("keepEvery");   // frames offered: every slot but ... (0: all)
    QTest::addColumn<double>("stopAfter"); // frames stop after this many seconds (0: never)

    QTest::newRow("two frames of three") << 3 << 0.0;
    QTest::newRow("frames stop") << 0 << 1.0;
}

void TestAVEncoder::picturePacedByTheSound()
{
    // Sound at real time; frames fewer than the rate, or stopping, without
    // the grabber that would fill them: the picture keeps to the sound's
    // clock, its last frame shown again meanwhile.
    QFETCH(int, keepEvery);
    QFETCH(double, stopAfter);
    const QSize size(64, 48);
    const QString path = m_dir.filePath(QStringLiteral("paced%1.mp4").arg(QTest::currentDataTag()).remove(' '));
    AVEncoder *encoder = makeEncoder(AVEncoder::AudioStream | AVEncoder::VideoStream, path, size);
    QVERIFY(encoder->start());
    constexpr int Slots = 15 * 5;
    int slot = 0;
    double lastFrameSeconds = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    connect(&feeder, &QTimer::timeout, this, [&] {
        while (slot < Slots && clock.elapsed() >= slot * 1000 / 15) {
            encoder->addPcm(sinePcm(1.0 / 15));
            const bool skipped = keepEvery > 0 && slot % keepEvery == keepEvery - 1;
            const bool stopped = stopAfter > 0 && slot >= stopAfter * 15;
            if (!skipped && !stopped) {
                encoder->addImage(noiseFrame(size, quint32(slot)));
                lastFrameSeconds = slot / 15.0;
            }
            ++slot;
        }
    });
    feeder.start(5);
    QTRY_COMPARE_WITH_TIMEOUT(slot, Slots, 30000);
    feeder.stop();
    encoder->stop();
    QTRY_COMPARE_WITH_TIMEOUT(encoder->state(), int(AVEncoder::Idle), 30000);
    QCOMPARE(m_reports.errorCount(), 0);
    encoder->release();

    const QJsonObject info = MediaProbe::probe(path, true);
    const double audioEnd = MediaProbe::streamEnd(info, "audio");
    const double videoEnd = MediaProbe::streamEnd(info, "video");
    QVERIFY2(audioEnd > 4.9 && qAbs(audioEnd - videoEnd) <= 0.04,
             qPrintable(QStringLiteral("audio ends at %1 s, video at %2 s").arg(audioEnd).arg(videoEnd)));
    // every slot has a frame, the repeated ones small
    const double frames = MediaProbe::number(MediaProbe::streams(info, "video").at(0).toObject(), "nb_read_frames");
    QVERIFY2(qAbs(frames - videoEnd * 15) <= 1, qPrintable(QString::number(frames)));
    // the last frame that came is shown at its time, not seconds early: the
    // last change of the picture, from the checksums of the decoded frames
    QProcess hashes;
    hashes.start("ffmpeg", {"-v", "error", "-i", path, "-map", "0:v", "-f", "framemd5", "-"});
    QVERIFY(hashes.waitForFinished(60000));
    double lastChange = -1, timeBase = 1.0 / 15;
    QByteArray previous;
    for (const QByteArray &line : hashes.readAllStandardOutput().split('\n')) {
        if (line.startsWith("#tb 0:")) {
            const QList<QByteArray> tb = line.mid(6).trimmed().split('/');
            if (tb.size() == 2 && tb[1].toDouble() > 0)
                timeBase = tb[0].toDouble() / tb[1].toDouble();
        }
        const QList<QByteArray> f = line.split(',');
        if (line.startsWith('#') || f.size() < 6)
            continue;
        const QByteArray hash = f[5].trimmed();
        if (hash != previous)
            lastChange = f[2].trimmed().toDouble() * timeBase;
        previous = hash;
    }
    QVERIFY2(qAbs(lastChange - lastFrameSeconds) <= VideoLagAllowed(),
             qPrintable(QStringLiteral("the last frame came at %1 s, shows at %2 s").arg(lastFrameSeconds).arg(lastChange)));
}

void TestAVEncoder::fiveSecondRecording()
{
    Canvas canvas;
    canvas.resize(701, 401);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));

    AudioSource microphone;
    AudioFormatParams *format = microphone.format();
    QVERIFY(format);
    microphone.setFormat(*format);
    WidgetImgSource grabber(nullptr, &canvas);
    grabber.setFormat(ImageFormatParams());
    ImageFormatParams *image = grabber.format();
    QCOMPARE(image->width, 701);

    AVEncoder *encoder = AVEncoder::create();
    AudioEncodeParams audio;
    audio.inputSampleFormat = AV_SAMPLE_FMT_S16;
    audio.channels = quint16(format->channels);
    audio.sampleRate = format->sampleRate;
    VideoEncodeParams video;
    video.inputPixelFormat = AV_PIX_FMT_RGBA;
    video.width = quint16(image->width);
    video.height = quint16(image->height);
    video.fps = image->fps;
    video.secondsPerFrame = 1.0 / image->fps;
    video.frameBytes = image->width * image->height * 4;
    encoder->setParams(audio, video);
    QVERIFY(encoder->setStreamFlags(AVEncoder::AudioStream | AVEncoder::VideoStream));
    const QString path = m_dir.filePath("recording.mp4");
    encoder->setFileName(path);
    m_reports.errors.clear();
    encoder->setErrorCallback(Reports::onError, &m_reports);
    encoder->setProgressCallback(Reports::onProgress, &m_reports);

    // the sound handed to the encoder before it was idle again (what comes
    // while it finishes the take still goes into it)
    qint64 fedBytes = 0;
    const QMetaObject::Connection feed = connect(&microphone, &AudioSource::pcmDataAvailable,
                                                 [encoder, &fedBytes](const QByteArray &pcm) {
                                                     if (encoder->state() != AVEncoder::Idle)
                                                         fedBytes += pcm.size();
                                                     encoder->addPcm(pcm);
                                                 });
    // five seconds of frames, then the take ends; on a busy machine the
    // frames may come late, and the take lasts longer than five seconds
    int grabbed = 0;
    QElapsedTimer takeClock;
    double takeSeconds = 0;
    connect(&grabber, &WidgetImgSource::imageAvailable, [&](const QByteArray &frame) {
        encoder->addImage(frame);
        canvas.update();
        if (++grabbed == 75) {
            takeSeconds = takeClock.elapsed() / 1000.0;
            grabber.stop();
            encoder->stop();
        }
    });
    QSignalSpy pcm(&microphone, &AudioSource::pcmDataAvailable);
    takeClock.start();
    QVERIFY(encoder->start());
    QCOMPARE(microphone.start(), AudioSource::NoError);
    QVERIFY(grabber.start());
    QTRY_COMPARE_WITH_TIMEOUT(grabbed, 75, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(encoder->state(), int(AVEncoder::Idle), 60000);
    // An encoder more than MaxWaitingFrames behind (a sanitizer build on a
    // busy machine) turns frames away; each keeps its slot, which shows the
    // frame before, so the file below still lasts the whole take, and every
    // frame taken is in it (checked below). How many are turned away depends
    // on the machine's load (17 of 75 in a sanitizer build beside builds and
    // benchmarks), which is the benchmark's business; here a take keeps at
    // least a quarter of its own pictures, so an encoder that takes no more
    // frames at all is still caught.
    const int dropped = encoder->droppedFrames();
    QVERIFY2(dropped <= 75 * 3 / 4, qPrintable(QStringLiteral("%1 of 75 frames dropped").arg(dropped)));
    QCOMPARE(m_reports.errorCount(), 0);
    QVERIFY(!pcm.isEmpty());
    disconnect(feed);
    encoder->release();

    const QJsonObject info = MediaProbe::probe(path, true);
    const QJsonArray videoStreams = MediaProbe::streams(info, "video");
    const QJsonArray audioStreams = MediaProbe::streams(info, "audio");
    QCOMPARE(videoStreams.size(), 1);
    QCOMPARE(audioStreams.size(), 1);
    const QJsonObject v = videoStreams[0].toObject();
    const QJsonObject a = audioStreams[0].toObject();
    QCOMPARE(v.value("codec_name").toString(), QStringLiteral("h264"));
    QCOMPARE(v.value("profile").toString(), QStringLiteral("Main"));
    QCOMPARE(v.value("pix_fmt").toString(), QStringLiteral("yuv420p"));
    QCOMPARE(v.value("width").toInt(), 700);
    QCOMPARE(v.value("height").toInt(), 400);
    // The file lasts as long as the take, from its start to its stop: every
    // one of the 75 frames has its slot, and the sound goes on up to the stop.
    // Where the frames came late (a busy machine), the picture moves on at the
    // sound's time and the take is longer; the picture and the sound end
    // together (the last frame holds to the end of the sound). On a busy
    // machine the microphone hands sound it held back after the silence that
    // kept time in its place, and the take takes what comes while it
    // finishes, so its sound may outlast the clock: the file lasts as long
    // as the longer of the take and the sound it was given, and no longer.
    const double frames = MediaProbe::number(v, "nb_read_frames");
    const double duration = MediaProbe::number(info.value("format").toObject(), "duration");
    const double soundSeconds = double(fedBytes) / (2.0 * format->channels * format->sampleRate);
    const double longer = qMax(takeSeconds, soundSeconds);
    const QString lengths = QStringLiteral("take %1 s, sound given %2 s, file %3 s, %4 frames")
                                .arg(takeSeconds).arg(soundSeconds).arg(duration).arg(frames);
    QVERIFY2(takeSeconds >= 4.8, qPrintable(lengths));
    QVERIFY2(frames >= 75 && frames <= std::ceil((longer + 0.2) * 15), qPrintable(lengths));
    QVERIFY2(duration >= 5.0 - 0.1 && duration <= longer + 0.2, qPrintable(lengths));
    // The picture changes at every new grab (each grab paints the line
    // further on) and at no other slot: a frame the late grabber handed
    // again, the slot of a dropped frame and those that hold the last frame
    // to the end of the sound show the frame before. A dropped frame is a
    // change the file may lack; every other grab is in it.
    const QVector<QByteArray> pictures = MediaProbe::grayPictures(path, 700, 400);
    QCOMPARE(pictures.size(), int(frames));
    int changes = 0;
    for (int i = 1; i < pictures.size(); ++i)
        changes += MediaProbe::changedPixels(pictures.at(i - 1), pictures.at(i)) > 200;
    const int grabs = 75 - grabber.repeatedFrames();
    QVERIFY2(changes >= grabs - dropped - 1 && changes <= grabs - 1,
             qPrintable(QStringLiteral("the picture changes %1 times: %2 grabs among the 75 frames, %3 dropped")
                            .arg(changes).arg(grabs).arg(dropped)));
    const double audioEnd = MediaProbe::streamEnd(info, "audio");
    const double videoEnd = MediaProbe::streamEnd(info, "video");
    QVERIFY2(qAbs(audioEnd - videoEnd) <= 0.1,
             qPrintable(QStringLiteral("audio ends at %1 s, video at %2 s").arg(audioEnd).arg(videoEnd)));
    QCOMPARE(a.value("codec_name").toString(), QStringLiteral("aac"));
    QCOMPARE(a.value("channels").toInt(), 2);
    QCOMPARE(a.value("sample_rate").toString(), QStringLiteral("44100"));
    const double startGap = qAbs(MediaProbe::number(a, "start_time") - MediaProbe::number(v, "start_time"));
    QVERIFY2(startGap <= 0.04, qPrintable(QString::number(startGap)));

    // the tone of the microphone, clean from its first sound (the capture
    // starts a moment after the picture) to the end
    const QVector<qint16> samples = MediaProbe::monoSamples(path);
    const int start = MediaProbe::onset(samples, 2000);
    QVERIFY2(start >= 0 && start < 3 * 44100, qPrintable(QString::number(start)));
    // in windows of 0.2 s: a busy machine may lose a moment of capture here
    // and there, but the tone holds throughout
    const int from = start + 4410, to = samples.size() - 4410;
    int windows = 0, toneWindows = 0;
    for (int w = from; w + 8820 <= to; w += 8820, ++windows) {
        const double hz = MediaProbe::toneFrequency(samples, 44100, w, w + 8820);
        const double share = MediaProbe::toneShare(samples, 44100, 440, w, w + 8820);
        toneWindows += qAbs(hz - 440) < 6 && share > 0.8 && MediaProbe::rms(samples, w, w + 8820) > 5000;
    }
    QVERIFY2(windows >= 5 && toneWindows >= windows * 3 / 4,
             qPrintable(QString("%1 of %2 windows hold the tone").arg(toneWindows).arg(windows)));

    // the project's own player plays it to its end
    AVPlayer::setHostProgram(KIV_APP_DIR "/kivavp");
    AVPlayer player;
    QSignalSpy shown(&player, &AVPlayer::imageAvailable);
    QSignalSpy errors(&player, &AVPlayer::playError);
    QVERIFY(player.setUrl(path));
    QVERIFY(player.play());
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 20000);
    QCOMPARE(shown.first().at(1).toInt(), 700);
    QCOMPARE(shown.first().at(2).toInt(), 400);
    QTRY_COMPARE_WITH_TIMEOUT(player.status(), AVPlayer::PlayStatus_Stopped, 30000);
    QVERIFY2(qAbs(player.duration() - duration) <= 0.1, qPrintable(QString::number(player.duration())));
    QVERIFY(errors.isEmpty());
    QVERIFY(shown.size() >= 50);
}

QTEST_MAIN(TestAVEncoder)
#include "tst_avencoder.moc"
