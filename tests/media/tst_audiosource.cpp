// AudioSource: the level of a chunk, and capture from a real microphone (a
// PulseAudio daemon of the test's own playing a 440 Hz tone) through pulling
// it out, plugging it back and having no input device at all; the capture
// on a thread of its own, which never holds up the GUI thread, not even while
// the sound server does not answer, and which ends by itself when its source
// goes or the program quits.

#include "AudioSource.h"
#include "PulseAudioFixture.h"
#include "SoundServerPause.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

namespace {

// the streams recording from the server, a line each (its number first);
// none once every capture let go
QStringList recordingStreamLines()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
        return {QStringLiteral("pactl failed")};
    return QString::fromLocal8Bit(pactl.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int recordingStreams()
{
    const QStringList lines = recordingStreamLines();
    return lines == QStringList{QStringLiteral("pactl failed")} ? -1 : lines.size();
}

} // namespace

class TestAudioSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void peakLevel_data();
    void peakLevel();
    void soundSince_data();
    void soundSince();
    void soundBefore_data();
    void soundBefore();
    void capturesTheMicrophone();
    void followsTheMicrophoneOutAndBack();
    void resumesOnceADeviceComes();
    void opensWithoutHoldingUpTheGuiThread();
    void dropsWhatWasReadBeforeARestartOrStop();
    void aNewTakeGoesOnWithTheRunningStream();
    void endsItsThreadWhenItGoes();
    void endsItsThreadWhenTheProgramQuits();

private:
    static QByteArray samples(const QVector<qint16> &values);
    static int errorCount(const QSignalSpy &spy, AudioSource::DeviceError error);

    PulseAudioFixture m_pulse;
};

void TestAudioSource::initTestCase()
{
    QVERIFY2(m_pulse.start(), qPrintable(m_pulse.errorString()));
}

QByteArray TestAudioSource::samples(const QVector<qint16> &values)
{
    QByteArray bytes(values.size() * 2, Qt::Uninitialized);
    for (int i = 0; i < values.size(); ++i)
        qToLittleEndian<qint16>(values[i], bytes.data() + 2 * i);
    return bytes;
}

int TestAudioSource::errorCount(const QSignalSpy &spy, AudioSource::DeviceError error)
{
    int n = 0;
    for (const QList<QVariant> &args : spy)
        n += args.at(0).value<AudioSource::DeviceError>() == error;
    return n;
}

void TestAudioSource::peakLevel_data()
{
    QTest::addColumn<QByteArray>("pcm");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("peak");

    QTest::newRow("empty") << QByteArray() << 2 << 0;
    QTest::newRow("fewer bytes than a frame") << QByteArray("\xff\x7f\xff", 3) << 2 << 0;
    QTest::newRow("-32767") << samples({0, -32767}) << 2 << 32767;
    QTest::newRow("-32768") << samples({-32768, 5}) << 2 << 32768;
    QTest::newRow("largest of several frames") << samples({100, -200, 3000, -2999, 7, 8}) << 2 << 3000;
    QTest::newRow("a partial frame at the end is not read") << samples({10, 20, 30000}) << 2 << 20;
    QTest::newRow("mono") << samples({-5, 6, -7}) << 1 << 7;
}

void TestAudioSource::peakLevel()
{
    QFETCH(QByteArray, pcm);
    QFETCH(int, channels);
    QFETCH(int, peak);
    AudioFormatParams params;
    params.channels = channels;
    QCOMPARE(AudioSource::peakLevel(pcm, params), peak);
}

void TestAudioSource::soundSince_data()
{
    QTest::addColumn<int>("bytesPerSecond");
    QTest::addColumn<int>("frameBytes");
    QTest::addColumn<int>("size");
    QTest::addColumn<qint64>("readAtNs");
    QTest::addColumn<qint64>("sinceNs");
    QTest::addColumn<int>("kept");

    const qint64 s = 1000000000; // a second in ns
    const qint64 ms = 1000000;
    // 1000 bytes a second: a byte a millisecond
    QTest::newRow("read before the moment") << 1000 << 2 << 100 << 5 * s << 6 * s << 0;
    QTest::newRow("read at the moment") << 1000 << 2 << 100 << 5 * s << 5 * s << 0;
    QTest::newRow("recorded wholly after") << 1000 << 2 << 100 << 5 * s << 4 * s << 100;
    QTest::newRow("begins at the moment") << 1000 << 2 << 100 << 5 * s + 100 * ms << 5 * s << 100;
    QTest::newRow("straddles it, mono 16-bit") << 1000 << 2 << 100 << 5 * s + 60 * ms << 5 * s << 60;
    QTest::newRow("the frame across the moment goes") << 1000 << 2 << 100 << 5 * s + 61 * ms << 5 * s << 60;
    QTest::newRow("part of a byte after the moment") << 1000 << 2 << 100 << 5 * s + 60 * ms + 500000 << 5 * s << 60;
    QTest::newRow("stereo 16-bit, frame across") << 1000 << 4 << 100 << 5 * s + 59 * ms << 5 * s << 56;
    QTest::newRow("stereo 16-bit, on a frame") << 1000 << 4 << 100 << 5 * s + 60 * ms << 5 * s << 60;
    QTest::newRow("3-byte frames") << 1000 << 3 << 99 << 5 * s + 50 * ms << 5 * s << 48;
    QTest::newRow("less than a frame after") << 1000 << 4 << 100 << 5 * s + 3 * ms << 5 * s << 0;
    QTest::newRow("a partial frame at the end") << 1000 << 4 << 102 << 5 * s + 42 * ms << 5 * s << 42;
    QTest::newRow("44.1 kHz stereo, half of a second") << 176400 << 4 << 176400 << 7 * s + s / 2 << 7 * s << 88200;
    QTest::newRow("unstamped: kept whole") << 1000 << 2 << 100 << qint64(0) << 5 * s << 100;
    QTest::newRow("resumed hours before") << 384000 << 8 << 384000 << 5 * 3600 * s << s << 384000;
}

void TestAudioSource::soundSince()
{
    QFETCH(int, bytesPerSecond);
    QFETCH(int, frameBytes);
    QFETCH(int, size);
    QFETCH(qint64, readAtNs);
    QFETCH(qint64, sinceNs);
    QFETCH(int, kept);

    QByteArray pcm(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        pcm[i] = char(i % 251);
    // the chunk's end is kept, its beginning goes
    QCOMPARE(AudioSource::soundSince(pcm, readAtNs, sinceNs, bytesPerSecond, frameBytes), pcm.right(kept));
}

void TestAudioSource::soundBefore_data()
{
    QTest::addColumn<int>("bytesPerSecond");
    QTest::addColumn<int>("frameBytes");
    QTest::addColumn<int>("size");
    QTest::addColumn<qint64>("readAtNs");
    QTest::addColumn<qint64>("untilNs");
    QTest::addColumn<int>("kept");

    const qint64 s = 1000000000; // a second in ns
    const qint64 ms = 1000000;
    // 1000 bytes a second: a byte a millisecond
    QTest::newRow("read before the stop") << 1000 << 2 << 100 << 5 * s << 6 * s << 100;
    QTest::newRow("read at the stop") << 1000 << 2 << 100 << 5 * s << 5 * s << 100;
    QTest::newRow("recorded wholly after") << 1000 << 2 << 100 << 5 * s + 100 * ms << 5 * s << 0;
    QTest::newRow("long after") << 1000 << 2 << 100 << 9 * s << 5 * s << 0;
    QTest::newRow("straddles it, mono 16-bit") << 1000 << 2 << 100 << 5 * s + 40 * ms << 5 * s << 60;
    QTest::newRow("the frame across the stop goes") << 1000 << 2 << 100 << 5 * s + 39 * ms << 5 * s << 60;
    QTest::newRow("part of a byte after the stop") << 1000 << 2 << 100 << 5 * s + 40 * ms + 500000 << 5 * s << 58;
    QTest::newRow("stereo 16-bit, frame across") << 1000 << 4 << 100 << 5 * s + 41 * ms << 5 * s << 56;
    QTest::newRow("3-byte frames") << 1000 << 3 << 99 << 5 * s + 50 * ms << 5 * s << 48;
    QTest::newRow("less than a frame before") << 1000 << 4 << 100 << 5 * s + 97 * ms << 5 * s << 0;
    QTest::newRow("44.1 kHz stereo, half of a second") << 176400 << 4 << 176400 << 7 * s + s / 2 << 7 * s << 88200;
    QTest::newRow("unstamped: kept whole") << 1000 << 2 << 100 << qint64(0) << 5 * s << 100;
    QTest::newRow("stopped hours before") << 384000 << 8 << 384000 << 5 * 3600 * s << s << 0;
}

void TestAudioSource::soundBefore()
{
    QFETCH(int, bytesPerSecond);
    QFETCH(int, frameBytes);
    QFETCH(int, size);
    QFETCH(qint64, readAtNs);
    QFETCH(qint64, untilNs);
    QFETCH(int, kept);

    QByteArray pcm(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        pcm[i] = char(i % 251);
    // the chunk's beginning is kept, its end goes
    QCOMPARE(AudioSource::soundBefore(pcm, readAtNs, untilNs, bytesPerSecond, frameBytes), pcm.left(kept));
}

void TestAudioSource::capturesTheMicrophone()
{
    AudioSource source;
    QVERIFY(source.hasInputDevice());
    QVERIFY(source.format());
    QCOMPARE(source.format()->sampleRate, 44100);
    QCOMPARE(source.format()->channels, 2);
    QSignalSpy pcm(&source, &AudioSource::pcmDataAvailable);
    QSignalSpy levels(&source, &AudioSource::pcmDataVolumeLevel);
    QSignalSpy errors(&source, &AudioSource::audioDeviceError);
    QCOMPARE(source.start(), AudioSource::NoError);
    QVERIFY(source.isRunning());

    // one second of the tone (half full scale)
    qint64 bytes = 0;
    QTRY_VERIFY_WITH_TIMEOUT((bytes = [&] {
        qint64 n = 0;
        for (const QList<QVariant> &args : pcm)
            n += args.at(0).toByteArray().size();
        return n;
    }()) >= 44100 * 4, 10000);
    QCOMPARE(levels.size(), pcm.size());
    const int lastPeak = levels.last().at(0).toInt();
    QVERIFY2(lastPeak > 15000 && lastPeak < 17000, qPrintable(QString::number(lastPeak)));
    QCOMPARE(levels.last().at(1).toUInt(), 32767u);
    QVERIFY(errors.isEmpty());
}

void TestAudioSource::followsTheMicrophoneOutAndBack()
{
    AudioSource source;
    QSignalSpy levels(&source, &AudioSource::pcmDataVolumeLevel);
    QSignalSpy errors(&source, &AudioSource::audioDeviceError);
    // the device's name as a listener reads it when told of each change
    QStringList namesWhenTold;
    connect(&source, &AudioSource::audioDeviceError, this, [&](AudioSource::DeviceError error) {
        if (error == AudioSource::DeviceChanged)
            namesWhenTold << source.deviceName();
    });
    QCOMPARE(source.start(), AudioSource::NoError);
    const QString microphone = source.deviceName();
    QTRY_VERIFY_WITH_TIMEOUT(!levels.isEmpty() && levels.last().at(0).toInt() > 15000, 10000);

    // pulled out: the default input falls back to the speaker's monitor; the
    // change is reported once, not on every check
    QVERIFY2(m_pulse.unplugMicrophone(), qPrintable(m_pulse.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(errorCount(errors, AudioSource::DeviceChanged), 1, 10000);
    QTRY_VERIFY(source.deviceName() != microphone);
    QTRY_VERIFY_WITH_TIMEOUT(!levels.isEmpty() && levels.last().at(0).toInt() == 0, 10000);
    QTest::qWait(4 * AudioSource::CheckIntervalMs);
    QCOMPARE(errorCount(errors, AudioSource::DeviceChanged), 1);

    // plugged back: reported once more, the tone comes back
    QVERIFY2(m_pulse.plugMicrophone(), qPrintable(m_pulse.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(errorCount(errors, AudioSource::DeviceChanged), 2, 10000);
    QCOMPARE(source.deviceName(), microphone);
    levels.clear();
    QTRY_VERIFY_WITH_TIMEOUT(!levels.isEmpty() && levels.last().at(0).toInt() > 15000, 10000);
    QTest::qWait(4 * AudioSource::CheckIntervalMs);
    QCOMPARE(errorCount(errors, AudioSource::DeviceChanged), 2);
    QCOMPARE(errorCount(errors, AudioSource::NoInputDevice), 0);
    QCOMPARE(namesWhenTold, QStringList({QStringLiteral("speaker.monitor"), microphone}));
}

void TestAudioSource::resumesOnceADeviceComes()
{
    // no sink, so no input device at all
    QVERIFY(m_pulse.unplugMicrophone());
    QVERIFY(m_pulse.unplugSpeaker());
    AudioSource source;
    QTRY_VERIFY_WITH_TIMEOUT(!source.hasInputDevice(), 10000);
    QVERIFY(!source.format());
    QSignalSpy pcm(&source, &AudioSource::pcmDataAvailable);
    QSignalSpy errors(&source, &AudioSource::audioDeviceError);
    QCOMPARE(source.start(), AudioSource::NoInputDevice);
    QVERIFY(!source.isRunning());
    QVERIFY(errors.wait(5000));
    QCOMPARE(errors.first().at(0).value<AudioSource::DeviceError>(), AudioSource::NoInputDevice);

    // plugged in: capturing again within a check tick of the device's arrival
    QVERIFY2(m_pulse.plugSpeaker() && m_pulse.plugMicrophone(), qPrintable(m_pulse.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(source.isRunning(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!pcm.isEmpty(), 10000);
    QCOMPARE(source.deviceName(), QStringLiteral("micsink.monitor"));
}

void TestAudioSource::opensWithoutHoldingUpTheGuiThread()
{
    AudioSource source;
    QThread *thread = source.captureThread();
    QVERIFY(thread);
    QCOMPARE(thread->objectName(), QStringLiteral("kiv-audio"));
    QVERIFY(thread != QThread::currentThread());
    QVERIFY(source.hasInputDevice());
    QSignalSpy pcm(&source, &AudioSource::pcmDataAvailable);

    // the server does not answer: the capture waits for it, the GUI thread
    // does not
    SoundServerPause pause;
    QVERIFY(pause.paused());
    source.open();
    bool turned = false;
    QTimer::singleShot(0, &source, [&] { turned = true; });
    QTRY_VERIFY(turned);
    QVERIFY(!source.isRunning());
    QVERIFY(pcm.isEmpty());

    // it answers: the capture runs and its chunks come to the GUI thread
    pause.resume();
    QTRY_VERIFY_WITH_TIMEOUT(source.isRunning(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!pcm.isEmpty(), 10000);
    QThread *emitter = nullptr;
    QMetaObject::Connection watch = connect(&source, &AudioSource::pcmDataAvailable, this,
                                            [&] { emitter = QThread::currentThread(); }, Qt::DirectConnection);
    QTRY_VERIFY_WITH_TIMEOUT(emitter, 10000);
    disconnect(watch);
    QCOMPARE(emitter, QThread::currentThread());
}

// The GUI thread busy for half a second while the capture reads: its chunks
// wait in the GUI thread's queue. A restart or a stop drops them, as it
// dropped what the device held when the capture was read on the GUI thread:
// none slips into the next take.
void TestAudioSource::dropsWhatWasReadBeforeARestartOrStop()
{
    AudioSource source;
    QCOMPARE(source.start(), AudioSource::NoError);
    QSignalSpy pcm(&source, &AudioSource::pcmDataAvailable);
    QTRY_VERIFY_WITH_TIMEOUT(!pcm.isEmpty(), 10000);
    const int halfSecond = 44100 * 4 / 2;
    const auto busy = [] {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 500)
            QThread::msleep(10);
    };
    const auto delivered = [&] {
        pcm.clear();
        QCoreApplication::processEvents();
        qint64 n = 0;
        for (const QList<QVariant> &args : pcm)
            n += args.at(0).toByteArray().size();
        return n;
    };

    busy();
    QCOMPARE(source.start(), AudioSource::NoError);
    // the new take's first chunk may come at once, never half a second
    const qint64 afterRestart = delivered();
    QVERIFY2(afterRestart < halfSecond / 2, qPrintable(QString::number(afterRestart)));

    QTRY_VERIFY_WITH_TIMEOUT(!pcm.isEmpty(), 10000);
    busy();
    source.stop();
    QCOMPARE(delivered(), 0);
}

// A take started while the capture runs (the recording panel opens the
// microphone, the take starts later) goes on with the stream that runs: a
// new stream gives sound only once the sound server has set it up, and on a
// busy machine that took a take's first second and more, which was then
// silence. The new take's sound runs on from its start without a gap.
void TestAudioSource::aNewTakeGoesOnWithTheRunningStream()
{
    AudioSource source;
    QCOMPARE(source.start(), AudioSource::NoError);
    QSignalSpy pcm(&source, &AudioSource::pcmDataAvailable);
    QTRY_VERIFY_WITH_TIMEOUT(!pcm.isEmpty(), 10000);
    const QStringList stream = recordingStreamLines();
    QCOMPARE(stream.size(), 1);

    const qint64 startNs = AudioSource::clockNs();
    QCOMPARE(source.start(), AudioSource::NoError);
    QVERIFY(source.isRunning());
    QCOMPARE(recordingStreamLines(), stream);

    // the sound of the chunks read in the take's first second covers it
    pcm.clear();
    qint64 bytes = 0;
    qint64 lastReadNs = startNs;
    const auto gather = [&] {
        for (const QList<QVariant> &args : pcm) {
            bytes += args.at(0).toByteArray().size();
            lastReadNs = qMax(lastReadNs, args.at(1).toLongLong());
        }
        pcm.clear();
        return lastReadNs - startNs >= 1000000000;
    };
    QTRY_VERIFY_WITH_TIMEOUT(gather(), 10000);
    const qint64 heardMs = bytes * 1000 / (44100 * 4);
    const qint64 spanMs = (lastReadNs - startNs) / 1000000;
    // within the chunks' length (Qt's input reads every 50 ms) and a little
    QVERIFY2(heardMs >= spanMs - 80, qPrintable(QStringLiteral("%1 ms heard in %2 ms").arg(heardMs).arg(spanMs)));
    source.stop();
}

void TestAudioSource::endsItsThreadWhenItGoes()
{
    auto *source = new AudioSource;
    QCOMPARE(source->start(), AudioSource::NoError);
    QTRY_COMPARE_WITH_TIMEOUT(recordingStreams(), 1, 10000);
    QPointer<QThread> thread(source->captureThread());
    QVERIFY(thread);

    // gone while the server does not answer: nothing waits for it
    {
        SoundServerPause pause;
        QVERIFY(pause.paused());
        delete source;
        QVERIFY(thread);
    }
    // the capture let go of the device, its thread ended and went
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(recordingStreams(), 0, 10000);
}

void TestAudioSource::endsItsThreadWhenTheProgramQuits()
{
    AudioSource source;
    source.open();
    QTRY_VERIFY_WITH_TIMEOUT(source.isRunning(), 10000);
    QPointer<QThread> thread(source.captureThread());
    QVERIFY(thread);

    // the program's event loop ends: the capture is ended before it does
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    QVERIFY(thread.isNull());
    QVERIFY(!source.isRunning());
    QCOMPARE(recordingStreams(), 0);
    // asked after it ended: no device, nothing waits
    QVERIFY(!source.hasInputDevice());
    QVERIFY(!source.format());
    QCOMPARE(source.start(), AudioSource::NoInputDevice);
}

QTEST_GUILESS_MAIN(TestAudioSource)
#include "tst_audiosource.moc"
