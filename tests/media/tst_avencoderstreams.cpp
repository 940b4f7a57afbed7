// AVEncoder's streams over a take, checked with ffprobe: both streams
// ending together, a disk that fills mid-take, a take cut off as by a kill,
// a grabber too slow for its frame rate, the picture paced by the sound, and
// a 5-second recording of a widget on the X display with the PulseAudio
// microphone, played back through the player host to its end.

#include "AVEncoderFixture.h"

namespace {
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

} // namespace

class TestAVEncoderStreams : public AVEncoderFixture
{
    Q_OBJECT

private slots:
    void bothStreamsEndTogether_data();
    void bothStreamsEndTogether();
    void writeFailureEndsTheTake_data();
    void writeFailureEndsTheTake();
    void takeCutOffPlaysUpToItsLastFragment();
    void slowGrabberKeepsTheStreamsTogether();
    void picturePacedByTheSound_data();
    void picturePacedByTheSound();
    void fiveSecondRecording();
};

void TestAVEncoderStreams::bothStreamsEndTogether_data()
{
    QTest::addColumn<double>("soundSeconds");
    QTest::addColumn<int>("frames");

    QTest::newRow("sound outlasts the picture") << 2.0 << 20;
    QTest::newRow("picture outlasts the sound") << 1.0 << 30;
    QTest::newRow("half a frame of sound more") << 2.03 << 30;
    QTest::newRow("both alike") << 2.0 << 30;
}

void TestAVEncoderStreams::bothStreamsEndTogether()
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

void TestAVEncoderStreams::writeFailureEndsTheTake_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("code");

    QTest::newRow("file size limit") << "limit" << AVERROR(EFBIG);
    QTest::newRow("full disk") << "tmpfs" << AVERROR(ENOSPC);
}

void TestAVEncoderStreams::writeFailureEndsTheTake()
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

void TestAVEncoderStreams::takeCutOffPlaysUpToItsLastFragment()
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

void TestAVEncoderStreams::slowGrabberKeepsTheStreamsTogether()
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

void TestAVEncoderStreams::picturePacedByTheSound_data()
{
    QTest::addColumn<int>("keepEvery");   // frames offered: every slot but ... (0: all)
    QTest::addColumn<double>("stopAfter"); // frames stop after this many seconds (0: never)

    QTest::newRow("two frames of three") << 3 << 0.0;
    QTest::newRow("frames stop") << 0 << 1.0;
}

void TestAVEncoderStreams::picturePacedByTheSound()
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

void TestAVEncoderStreams::fiveSecondRecording()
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

QTEST_MAIN(TestAVEncoderStreams)
#include "tst_avencoderstreams.moc"
