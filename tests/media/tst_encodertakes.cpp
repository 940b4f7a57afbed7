// AVEncoder between takes: a take starts with nothing of another take's.
// Frames and PCM that wait while the encoder is idle belong to the next take
// as its settings were when they came; settings of another shape drop them,
// and what arrives while a take ends by itself goes with that take.

#include "AVEncoder.h"
#include "MediaProbe.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

namespace {

struct Picture
{
    QSize size;
    int pixelFormat;
    int bytesPerPixel;
    QByteArray frame(char value) const { return QByteArray(size.width() * size.height() * bytesPerPixel, value); }
};

const Picture Small { QSize(64, 48), AV_PIX_FMT_RGBA, 4 };
const Picture Large { QSize(320, 240), AV_PIX_FMT_RGB24, 3 };

VideoEncodeParams videoOf(const Picture &picture)
{
    VideoEncodeParams video;
    video.inputPixelFormat = picture.pixelFormat;
    video.width = quint16(picture.size.width());
    video.height = quint16(picture.size.height());
    video.frameBytes = picture.size.width() * picture.size.height() * picture.bytesPerPixel;
    return video;
}

AudioEncodeParams audioOf(int channels)
{
    AudioEncodeParams audio;
    audio.inputSampleFormat = AV_SAMPLE_FMT_S16;
    audio.channels = quint16(channels);
    return audio;
}

// 16-bit silence a little shorter than a frame at 15 a second: the sound
// never outlasts the pictures pushed with it
QByteArray pcm(int channels)
{
    return QByteArray(2900 * 2 * channels, '\0');
}

} // namespace

class TestEncoderTakes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void waitingDataOfAnotherShapeIsDropped_data();
    void waitingDataOfAnotherShapeIsDropped();
    void framesPushedWhileATakeEndsByItself();

private:
    // a take of what waits, started and stopped at once; false when the
    // encoder did not come back to idle
    static bool takeOf(AVEncoder *encoder, const QString &file);
    static int videoFrames(const QString &file);

    QTemporaryDir m_dir;
};

void TestEncoderTakes::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

bool TestEncoderTakes::takeOf(AVEncoder *encoder, const QString &file)
{
    encoder->setFileName(file);
    if (!encoder->start())
        return false;
    encoder->stop();
    return QTest::qWaitFor([&] { return encoder->state() == AVEncoder::Idle; }, 60000);
}

int TestEncoderTakes::videoFrames(const QString &file)
{
    const QJsonArray video = MediaProbe::streams(MediaProbe::probe(file, true), "video");
    return video.isEmpty() ? -1 : int(MediaProbe::number(video.at(0).toObject(), "nb_read_frames"));
}

void TestEncoderTakes::waitingDataOfAnotherShapeIsDropped_data()
{
    QTest::addColumn<bool>("otherPicture");
    QTest::addColumn<bool>("otherSound");
    QTest::newRow("a larger canvas of another format") << true << false;
    QTest::newRow("a mono microphone") << false << true;
    QTest::newRow("both") << true << true;
    QTest::newRow("the same settings again") << false << false;
}

void TestEncoderTakes::waitingDataOfAnotherShapeIsDropped()
{
    // Frames pushed while idle for a 64x48 RGBA take, then a 320x240 RGB24
    // take: the scaler of the new take must never see the small frames.
    QFETCH(bool, otherPicture);
    QFETCH(bool, otherSound);
    AVEncoder *encoder = AVEncoder::create();
    encoder->setStreamFlags(AVEncoder::AudioStream | AVEncoder::VideoStream);
    encoder->setParams(audioOf(2), videoOf(Small));
    for (int i = 0; i < 5; ++i) {
        encoder->addImage(Small.frame(char(0x20 * i)));
        encoder->addPcm(pcm(2));
    }
    QCOMPARE(encoder->pendingFrames(), 5);
    QCOMPARE(encoder->pendingPcmBytes(), 5 * pcm(2).size());

    const Picture &picture = otherPicture ? Large : Small;
    const int channels = otherSound ? 1 : 2;
    encoder->setParams(audioOf(channels), videoOf(picture));
    QCOMPARE(encoder->pendingFrames(), otherPicture ? 0 : 5);
    QCOMPARE(encoder->pendingPcmBytes(), otherSound ? 0 : 5 * pcm(2).size());

    // the next take is made of its own data, with its settings
    for (int i = 0; i < 3; ++i) {
        encoder->addImage(picture.frame('\x60'));
        encoder->addPcm(pcm(channels));
    }
    const QString file = m_dir.filePath(QStringLiteral("shape-%1-%2.mp4").arg(otherPicture).arg(otherSound));
    QVERIFY(takeOf(encoder, file));
    QCOMPARE(encoder->lastTakeResult(), AVEncoder::TakeComplete);
    encoder->release();
    const QJsonObject info = MediaProbe::probe(file);
    const QJsonArray video = MediaProbe::streams(info, "video");
    QCOMPARE(video.size(), 1);
    QCOMPARE(video.at(0).toObject().value("width").toInt(), picture.size.width());
    // the sound kept from before the change may hold the last picture longer
    if (otherPicture)
        QVERIFY(videoFrames(file) >= 3);
    else
        QCOMPARE(videoFrames(file), 8);
}

void TestEncoderTakes::framesPushedWhileATakeEndsByItself()
{
    // A take whose file cannot be opened ends by itself while the recorder
    // still pushes its frames; the next take has a larger canvas. Whatever
    // came while the first one ended is not handed to the second. Repeated:
    // the end of a take is a moment.
    for (int run = 0; run < 10; ++run) {
        AVEncoder *encoder = AVEncoder::create();
        encoder->setStreamFlags(AVEncoder::AudioStream | AVEncoder::VideoStream);
        encoder->setParams(audioOf(2), videoOf(Small));
        encoder->setFileName(m_dir.filePath(QStringLiteral("missing/folder/take%1.mp4").arg(run)));
        QVERIFY(encoder->start());
        encoder->setParams(audioOf(2), videoOf(Large));
        int pushed = 0;
        while (encoder->state() != AVEncoder::Idle) {
            encoder->addImage(Small.frame('\x30'));
            encoder->addPcm(pcm(2));
            QVERIFY(++pushed < 1000000);
        }
        QCOMPARE(encoder->lastTakeResult(), AVEncoder::TakeFailed);
        // the small frames of the failed take are turned away at the door now
        encoder->addImage(Small.frame('\x30'));
        QCOMPARE(encoder->pendingFrames(), 0);

        // (the sound pushed since the end is the next take's)
        const double waitingSound = encoder->pendingPcmBytes() / 4.0 / 44100;
        for (int i = 0; i < 4; ++i)
            encoder->addImage(Large.frame('\x70'));
        const QString file = m_dir.filePath(QStringLiteral("after%1.mp4").arg(run));
        QVERIFY(takeOf(encoder, file));
        QCOMPARE(encoder->lastTakeResult(), AVEncoder::TakeComplete);
        encoder->release();
        const int frames = videoFrames(file);
        QVERIFY2(frames >= 4 && frames <= 4 + int(waitingSound * 15) + 1, qPrintable(QString::number(frames)));
    }
}

QTEST_GUILESS_MAIN(TestEncoderTakes)
#include "tst_encodertakes.moc"
