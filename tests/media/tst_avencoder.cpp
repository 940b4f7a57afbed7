// AVEncoder: FFmpeg loaded with the first take (and a take without the muxer
// module), its states, the frame door, and real takes checked with ffprobe:
// a take stopped at once keeps everything pushed, an odd canvas, a video take
// whose microphone yields nothing, a mono microphone, and settings changed
// while a take opens. (tst_avencoderstreams: the streams over a take.)

#include "AVEncoderFixture.h"
#include "KvLog.h"

namespace {
// FFmpeg's codecs are mapped into this process
bool ffmpegMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libavcodec.so");
}

} // namespace

class TestAVEncoder : public AVEncoderFixture
{
    Q_OBJECT

private slots:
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
};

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
    // and never silently: the program's log tells how much was put in
    QFile log(kvLog->logFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    const int at = lines.lastIndexOf("ms of silence at 0 ms of the take, the microphone gave no sound yet");
    QVERIFY2(at > 0, lines.right(2000).constData());
    const QByteArray line = lines.mid(lines.lastIndexOf('\n', at) + 1, at - lines.lastIndexOf('\n', at) - 1);
    const int silentMs = line.mid(line.lastIndexOf(' ', line.size() - 2) + 1).trimmed().toInt();
    QVERIFY2(qAbs(silentMs - audioSeconds * 1000) < 100, line.constData());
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

QTEST_MAIN(TestAVEncoder)
#include "tst_avencoder.moc"
