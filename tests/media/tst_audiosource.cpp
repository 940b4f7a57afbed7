// AudioSource: the level of a chunk, and capture from a real microphone (a
// PulseAudio daemon of the test's own playing a 440 Hz tone) through pulling
// it out, plugging it back and having no input device at all.

#include "AudioSource.h"
#include "PulseAudioFixture.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

class TestAudioSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void peakLevel_data();
    void peakLevel();
    void capturesTheMicrophone();
    void followsTheMicrophoneOutAndBack();
    void resumesOnceADeviceComes();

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

QTEST_GUILESS_MAIN(TestAudioSource)
#include "tst_audiosource.moc"
