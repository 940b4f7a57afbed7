// Pauses of the recorder bar taken back at once (clicked, or Space on the
// focused button at full speed): the sound recorded up to each pause is in
// the file whole, the pause itself is not, and the file's timestamps run on
// without a hole or a step back.

#include "AVEncoder.h"
#include "QuestionRecordFixture.h"

#include <QProcess>
#include <QSignalSpy>
#include <QVector>

namespace {

// the presentation times of one stream's packets, in file order
QVector<double> packetTimes(const QString &path, const char *stream)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", stream, "-show_entries", "packet=pts_time",
                                        "-of", "csv=p=0", path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    QVector<double> times;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (!line.trimmed().isEmpty())
            times << line.trimmed().toDouble();
    }
    return times;
}

// "" when every packet comes after the one before by no more than one frame
QString timesRunOn(const QVector<double> &times, double frameSeconds)
{
    if (times.size() < 2)
        return QStringLiteral("%1 packets").arg(times.size());
    for (int i = 1; i < times.size(); ++i) {
        const double step = times[i] - times[i - 1];
        if (step <= 0 || step > frameSeconds * 1.01)
            return QStringLiteral("packet %1 at %2 s, the one before at %3 s").arg(i).arg(times[i]).arg(times[i - 1]);
    }
    return QString();
}

// the longest run of samples quieter than the level, leaving out the take's
// first and last tenth of a second (the encoder's priming and last frame)
int longestQuiet(const QVector<qint16> &samples, int rate, int level)
{
    int longest = 0, run = 0;
    for (int i = rate / 10; i < samples.size() - rate / 10; ++i) {
        run = qAbs(int(samples[i])) < level ? run + 1 : 0;
        longest = qMax(longest, run);
    }
    return longest;
}

} // namespace

class TestQuestionRecordPauses : public QuestionRecordFixture
{
    Q_OBJECT

private slots:
    void soundUpToAQuickPauseIsKept();
    void quickPausesKeepTheFileWithTheClock_data();
    void quickPausesKeepTheFileWithTheClock();
};

void TestQuestionRecordPauses::soundUpToAQuickPauseIsKept()
{
    // The chunk that holds the sound from before a pause comes only after
    // the take was resumed: its part up to the pause is the take's, the
    // pause is not, the rest is. The chunks are fed here, stamped, in place
    // of the microphone's.
    int bytesPerSecond = 0;
    QuestionRecordForm *bar = voiceBarFedByHand(&bytesPerSecond);
    if (QTest::currentTestFailed())
        return;
    const int rate = m_audio->format()->sampleRate;
    const int frameBytes = 2 * m_audio->format()->channels;
    const qint64 second = 1000000000;
    const auto bytesFor = [&](qint64 ns) { return int(ns * bytesPerSecond / second) / frameBytes * frameBytes; };

    // the first chunk: a tenth of a second, read a moment after the start
    QTest::qWait(150);
    const qint64 firstRead = AudioSource::clockNs();
    bar->onAudioSourceAdded(QByteArray(bytesFor(second / 10), '\0'), firstRead);
    // the microphone records on for a moment of real time before the pause
    QTest::qWait(400);
    const qint64 beforePause = AudioSource::clockNs();
    button(bar, "btnPause")->click();
    button(bar, "btnStart")->click();
    const qint64 afterResume = AudioSource::clockNs();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
    // read a fifth of a second after the resume: all of it since the first
    // chunk, the pause's moment in it
    const qint64 secondRead = afterResume + second / 5;
    bar->onAudioSourceAdded(QByteArray(bytesFor(secondRead - firstRead), '\0'), secondRead);
    button(bar, "btnSave")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));

    QTRY_VERIFY_WITH_TIMEOUT(bar->encoder()->state() == AVEncoder::Idle, 60000);
    const double seconds = double(MediaProbe::monoSamples(bar->filePath(), rate).size()) / rate;
    // everything fed but the click's moment between the pause and the resume
    const double fed = 0.1 + double(secondRead - firstRead) / second;
    const double least = fed - double(afterResume - beforePause) / second;
    // give or take the encoder's priming and last frame (1024 samples each);
    // on a loaded machine 50 ms less has been seen once in four runs (not
    // explained yet). Losing the sound before the pause loses 0.4 s here.
    QVERIFY2(seconds > least - 0.1 && seconds < fed + 0.06,
             qPrintable(QStringLiteral("%1 s of sound, %2 to %3 s fed").arg(seconds).arg(least).arg(fed)));
}

void TestQuestionRecordPauses::quickPausesKeepTheFileWithTheClock_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("voice, at once") << int(QuestionRecordForm::Audio) << 0 << false;
    QTest::newRow("voice, 10 ms") << int(QuestionRecordForm::Audio) << 10 << false;
    QTest::newRow("voice, 50 ms") << int(QuestionRecordForm::Audio) << 50 << false;
    QTest::newRow("voice, Space") << int(QuestionRecordForm::Audio) << 0 << true;
    QTest::newRow("video, 10 ms") << int(QuestionRecordForm::Video) << 10 << false;
}

void TestQuestionRecordPauses::quickPausesKeepTheFileWithTheClock()
{
    QFETCH(int, type);
    QFETCH(int, pauseMs);
    QFETCH(bool, byKeyboard);
    QuestionRecordForm *bar = questionBar(type);
    QSignalSpy chunks(m_audio.get(), &AudioSource::pcmDataAvailable);
    record(bar, 1);
    QAbstractButton *pause = button(bar, "btnPause");
    QAbstractButton *start = button(bar, "btnStart");
    if (byKeyboard) {
        bar->activateWindow();
        pause->setFocus();
        QTRY_VERIFY(pause->hasFocus());
    }
    for (int i = 0; i < 20; ++i) {
        // somewhere between two chunks of the microphone
        const int before = chunks.size();
        QTRY_VERIFY(chunks.size() > before);
        QTest::qWait(7 * (i % 4));
        if (byKeyboard) {
            // Space goes to the button that has the keyboard: pause, then
            // the start button that takes its place
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QCOMPARE(bar->state(), int(RecorderFormBase::StatePaused));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        } else {
            pause->click();
            QCOMPARE(bar->state(), int(RecorderFormBase::StatePaused));
            if (pauseMs > 0)
                QTest::qWait(pauseMs);
            start->click();
        }
        QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
    }
    const int atCycles = bar->recordedSeconds();
    QTRY_VERIFY_WITH_TIMEOUT(bar->recordedSeconds() >= atCycles + 1, 60000);
    button(bar, "btnSave")->click();
    const double clock = bar->recordedMs() / 1000.0;
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
    QTRY_VERIFY_WITH_TIMEOUT(bar->encoder()->state() == AVEncoder::Idle, 60000);

    const QString file = bar->filePath();
    const int rate = 44100;
    const QVector<qint16> samples = MediaProbe::monoSamples(file, rate);
    const double sound = double(samples.size()) / rate;
    // The clock starts with the first chunk, whose sound began a little
    // before it; the encoder adds its priming and fills its last frame.
    // Twenty lost ends of a pause would leave the file far short of it. (A
    // video take's sound is made as long as its picture, which a busy
    // machine's late frames may draw out.)
    const double over = type == QuestionRecordForm::Video ? 0.6 : 0.25;
    QVERIFY2(sound > clock - 0.05 && sound < clock + over,
             qPrintable(QStringLiteral("%1 s of sound, %2 s on the clock").arg(sound).arg(clock)));
    // The tone runs on from one side of each pause to the other: no silence
    // put in for sound that went missing (a sine is this quiet only for a
    // few samples at each zero crossing). A video take fills sound that
    // comes late on a busy machine with a moment of silence (105 ms seen
    // under the sanitizers), far shorter than what lost ends of a pause came
    // to (362-477 ms).
    const int quiet = longestQuiet(samples, rate, 500);
    const int mostQuiet = type == QuestionRecordForm::Video ? rate / 4 : rate / 200;
    QVERIFY2(quiet < mostQuiet, qPrintable(QStringLiteral("%1 ms of silence").arg(quiet * 1000 / rate)));
    const QString audio = timesRunOn(packetTimes(file, "a:0"), 1024.0 / rate);
    QVERIFY2(audio.isEmpty(), qPrintable(audio));
    if (type == QuestionRecordForm::Video) {
        const QJsonArray video = MediaProbe::streams(MediaProbe::probe(file), "video");
        QCOMPARE(video.size(), 1);
        const QStringList fps = video.first().toObject().value("r_frame_rate").toString().split('/');
        QCOMPARE(fps.size(), 2);
        const QString pictures = timesRunOn(packetTimes(file, "v:0"), fps[1].toDouble() / fps[0].toDouble());
        QVERIFY2(pictures.isEmpty(), qPrintable(pictures));
        QVERIFY2(qAbs(MediaProbe::streamEnd(MediaProbe::probe(file), "video") - sound) < 0.25,
                 qPrintable(QStringLiteral("picture and sound of different lengths, %1 s of sound").arg(sound)));
    }
}

QTEST_MAIN(TestQuestionRecordPauses)
#include "tst_questionrecordpauses.moc"
