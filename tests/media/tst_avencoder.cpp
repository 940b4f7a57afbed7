// AVEncoder: its states, the frame door, and real takes checked with ffprobe:
// a take stopped at once keeps everything pushed, an odd canvas, a video take
// whose microphone yields nothing, and a 5-second recording of a widget on
// the X display with the PulseAudio microphone, played back through the
// player host to its end.

#include "AVEncoder.h"
#include "AVPlayer.h"
#include "AudioSource.h"
#include "MediaProbe.h"
#include "PulseAudioFixture.h"
#include "WidgetImgSource.h"

#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <cmath>

extern "C" {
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
};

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

} // namespace

class TestAVEncoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startAgainAfterFailureAndStop();
    void frameDoor();
    void stoppedTakeKeepsWhatWasPushed();
    void silentMicrophoneStillGivesAPlayableFile();
    void monoMicrophoneFillsBothChannels();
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
    m_reports.errors.clear();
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
    encoder->setFileName(m_dir.filePath(file));
    encoder->setErrorCallback(Reports::onError, &m_reports);
    encoder->setProgressCallback(Reports::onProgress, &m_reports);
    return encoder;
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

    // frames dropped at the door keep their slots on the frame clock: the
    // video stays as long as the frames offered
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
    QCOMPARE(MediaProbe::number(stream, "nb_read_frames"), double(AVEncoder::MaxWaitingFrames + 1));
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
    // whole AAC frames of the 2 s pushed
    const double audioSeconds = MediaProbe::number(audio[0].toObject(), "duration");
    QVERIFY2(audioSeconds > 2.0 - 0.05 && audioSeconds <= 2.0 + 0.03, qPrintable(QString::number(audioSeconds)));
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

    const QMetaObject::Connection feed = connect(&microphone, &AudioSource::pcmDataAvailable,
                                                 [encoder](const QByteArray &pcm) { encoder->addPcm(pcm); });
    // five seconds of frames, then the take ends
    int grabbed = 0;
    connect(&grabber, &WidgetImgSource::imageAvailable, [&](const QByteArray &frame) {
        encoder->addImage(frame);
        canvas.update();
        if (++grabbed == 75) {
            grabber.stop();
            encoder->stop();
        }
    });
    QSignalSpy pcm(&microphone, &AudioSource::pcmDataAvailable);
    QVERIFY(encoder->start());
    QCOMPARE(microphone.start(), AudioSource::NoError);
    QVERIFY(grabber.start());
    QTRY_COMPARE_WITH_TIMEOUT(grabbed, 75, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(encoder->state(), int(AVEncoder::Idle), 60000);
    QCOMPARE(encoder->droppedFrames(), 0);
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
    QCOMPARE(MediaProbe::number(v, "nb_read_frames"), 75.0);
    QCOMPARE(a.value("codec_name").toString(), QStringLiteral("aac"));
    QCOMPARE(a.value("channels").toInt(), 2);
    QCOMPARE(a.value("sample_rate").toString(), QStringLiteral("44100"));
    const double duration = MediaProbe::number(info.value("format").toObject(), "duration");
    QVERIFY2(qAbs(duration - 5.0) <= 0.2, qPrintable(QString::number(duration)));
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
    QCOMPARE(qRound(player.duration()), 5);
    QVERIFY(errors.isEmpty());
    QVERIFY(shown.size() >= 50);
}

QTEST_MAIN(TestAVEncoder)
#include "tst_avencoder.moc"
