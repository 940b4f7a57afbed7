// The recorder bars while the encoder is busy or behind: a start that waits
// for another take's file once, send and play that wait for the take's
// finished file (the microphone's last sound held up), and a limit that
// comes on time, with the recorded time in the file, while the encoder is
// far behind.

#include "AVEncoder.h"
#include "LoadingDialog.h"
#include "MessageBoxAnswer.h"
#include "QuestionRecordFixture.h"
#include "ToolAudioRecordForm.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSemaphore>
#include <QSignalSpy>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <functional>
#include <memory>

namespace {

// A video recorder bar with a limit of seconds, not minutes: it notes what
// it shows when the limit comes instead of asking.
class ShortLimitBar : public RecorderFormBase
{
public:
    static constexpr int Reminder = 3;
    static constexpr int Limit = 5;

    ShortLimitBar(AudioSource *audio, WidgetImgSource *image)
    {
        setType(TypeVideo);
        setSources(audio, image);
    }

    std::function<void()> limitReached;

protected:
    bool startAllowedByDefault() const override { return true; }
    int reminderSecond() const override { return Reminder; }
    int limitSecond() const override { return Limit; }
    void showLimitReached() override { limitReached(); }
    void showStartFailure() override {}
    void reportEncoderFailure(const QString &, const QString &) override {}
    void sendRecording() override {}
};
} // namespace

class TestQuestionRecordWaits : public QuestionRecordFixture
{
    Q_OBJECT

private slots:
    void busyEncoderIsWaitedForOnce();
    void sendWaitsForTheFinishedFile();
    void playWaitsForTheFinishedFile_data();
    void playWaitsForTheFinishedFile();
    void limitByTheRecordedTimeWhenTheEncoderIsBehind();
};

void TestQuestionRecordWaits::busyEncoderIsWaitedForOnce()
{
    auto *bar = new ToolAudioRecordForm;
    m_bar.reset(bar);
    bar->setRecordType(ToolAudioRecordForm::Audio);
    bar->setAudioSource(m_audio.get(), nullptr);
    bar->show();
    int asked = 0;
    connect(bar, &ToolAudioRecordForm::askStartRecord, bar, [&asked](bool &) { ++asked; });

    // a take of someone else's is still being written
    QTemporaryDir dir;
    AVEncoder *encoder = bar->encoder();
    AudioEncodeParams audio;
    audio.inputSampleFormat = AV_SAMPLE_FMT_S16;
    encoder->setParams(audio, VideoEncodeParams());
    encoder->setStreamFlags(AVEncoder::AudioStream);
    encoder->setFileName(dir.filePath("other.aac"));
    encoder->setErrorCallback([](int, AVEncoder *, const char *, void *) {}, nullptr);
    encoder->setProgressCallback([](int, AVEncoder *, void *) {}, nullptr);
    QVERIFY(encoder->start());

    // clicks while the bar waits do nothing; then the other take ends
    int statesSeen = -1;
    QTimer::singleShot(400, bar, [&] {
        statesSeen = bar->state();
        QVERIFY(bar->isStarting());
        QVERIFY(LoadingDialog::existing() && LoadingDialog::existing()->isVisible());
        button(bar, "btnStart")->click();
        button(bar, "btnRetake")->click();
        bar->on_btnRetake_clicked();
        encoder->stop();
    });
    button(bar, "btnStart")->click();
    QCOMPARE(statesSeen, int(RecorderFormBase::StateStarting));
    QCOMPARE(asked, 1);
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
    QVERIFY(!bar->isStarting());
    QVERIFY(!LoadingDialog::existing()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(bar->recordedSeconds() >= 1, 30000);
    button(bar, "btnSave")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
    QVERIFY(bar->isUnsaved());

    // a new take gives up the unsaved one only when asked
    {
        MessageBoxAnswer answer(QStringLiteral("取消"));
        button(bar, "btnStart")->click();
        QVERIFY(answer.answered);
        QCOMPARE(answer.text, QStringLiteral("是否放弃本次录制重新录制？"));
    }
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
    QCOMPARE(asked, 1);
}

void TestQuestionRecordWaits::sendWaitsForTheFinishedFile()
{
    QuestionRecordForm *bar = questionBar(QuestionRecordForm::Audio);
    int encoderStateAtSend = 0;
    QSignalSpy sent(bar, &QuestionRecordForm::sourceSend);
    connect(bar, &QuestionRecordForm::sourceSend, this, [&] { encoderStateAtSend = bar->encoder()->state(); });
    record(bar, 1);
    button(bar, "btnSave")->click();
    const qint64 recordedMs = bar->recordedMs();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
    QTRY_VERIFY_WITH_TIMEOUT(bar->encoder()->state() == AVEncoder::Idle, 30000);

    // the encoder is busy writing a take (as a long take's end would keep it)
    QTemporaryDir dir;
    AVEncoder *encoder = bar->encoder();
    AudioEncodeParams audio;
    audio.inputSampleFormat = AV_SAMPLE_FMT_S16;
    encoder->setParams(audio, VideoEncodeParams());
    encoder->setFileName(dir.filePath("other.aac"));
    QVERIFY(encoder->start());

    // Send: the spinner shows and nothing goes out while the file is not
    // finished, however long that takes (well past the ten seconds after
    // which a half-written file used to go).
    button(bar, "btnSend")->click();
    QVERIFY(bar->isWaitingToSend());
    QVERIFY(LoadingDialog::existing() && LoadingDialog::existing()->isVisible());
    QVERIFY(!button(bar, "btnSend")->isEnabled());
    button(bar, "btnSend")->click();
    QTest::qWait(12000);
    QCOMPARE(sent.size(), 0);
    QVERIFY(LoadingDialog::existing()->isVisible());

    // finished: sent once, the file complete
    encoder->stop();
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 30000);
    QCOMPARE(encoderStateAtSend, int(AVEncoder::Idle));
    QVERIFY(!bar->isWaitingToSend());
    QVERIFY(!LoadingDialog::existing()->isVisible());
    QTest::qWait(200);
    QCOMPARE(sent.size(), 1);
    const QString file = sent.first().at(1).toString();
    QVERIFY(file.endsWith(".mp3"));
    const double seconds = MediaProbe::number(MediaProbe::probe(file).value("format").toObject(), "duration");
    QVERIFY2(seconds >= 1.0, qPrintable(QStringLiteral("%1 s, %2 ms recorded").arg(seconds).arg(recordedMs)));
}

void TestQuestionRecordWaits::playWaitsForTheFinishedFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("clicked") << "click";
    QTest::newRow("space on the focused button") << "key";
    QTest::newRow("a new take meanwhile") << "retake";
    QTest::newRow("reset meanwhile") << "reset";
}

// Play pressed as soon as the take is stopped, while its last sound is still
// on its way (the microphone held up) and the encoder has not ended the
// file: the spinner shows, and the take plays once the file is complete,
// whole; a new take or a reset meanwhile gives the playback up.
void TestQuestionRecordWaits::playWaitsForTheFinishedFile()
{
    QFETCH(QString, how);
    QuestionRecordForm *bar = questionBar(QuestionRecordForm::Audio);
    connect(bar, &QuestionRecordForm::askStartPlay, bar, [](bool &ok) { ok = true; });
    int encoderStateAtPlay = -1;
    bool tailAtPlay = true;
    QSignalSpy played(bar, &QuestionRecordForm::startPlay);
    connect(bar, &QuestionRecordForm::startPlay, this, [&] {
        encoderStateAtPlay = bar->encoder()->state();
        tailAtPlay = bar->isTakingTail();
    });
    record(bar, 1);
    CaptureHold hold(m_audio.get());
    QTRY_VERIFY_WITH_TIMEOUT(hold.held(), 10000);
    const qint64 heldFromMs = bar->recordedMs();
    QTRY_VERIFY_WITH_TIMEOUT(bar->recordedMs() >= heldFromMs + 300, 10000);
    button(bar, "btnSave")->click();
    const qint64 recordedMs = bar->recordedMs();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
    QVERIFY(bar->isTakingTail());
    QAbstractButton *play = button(bar, "btnPlay");
    QVERIFY(play->isEnabled());
    if (how == "key") {
        bar->activateWindow();
        play->setFocus();
        QTRY_VERIFY(play->hasFocus());
        QTest::keyClick(play, Qt::Key_Space);
    } else {
        play->click();
    }
    // nothing is played while the file is not ended; the spinner shows
    QCOMPARE(played.size(), 0);
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
    QVERIFY(bar->isWaitingToPlay());
    QVERIFY(LoadingDialog::existing() && LoadingDialog::existing()->isVisible());
    play->click();
    QCOMPARE(played.size(), 0);

    if (how == "retake" || how == "reset") {
        // a start asks the capture thread: it is let go of first, its
        // sound still on its way
        hold.letGo();
        if (how == "retake")
            button(bar, "btnStart")->click();
        else
            bar->stopAndReset();
        QVERIFY(!bar->isWaitingToPlay());
        QVERIFY(!LoadingDialog::existing()->isVisible());
        if (how == "retake") {
            QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
            button(bar, "btnSave")->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(bar->encoder()->state() == AVEncoder::Idle, 30000);
        QTest::qWait(200);
        QCOMPARE(played.size(), 0);
        QVERIFY(!LoadingDialog::existing()->isVisible());
        return;
    }

    // the sound comes: the file is ended, then played, once
    hold.letGo();
    QTRY_COMPARE_WITH_TIMEOUT(played.size(), 1, 30000);
    QVERIFY(!tailAtPlay);
    QCOMPARE(encoderStateAtPlay, int(AVEncoder::Idle));
    QCOMPARE(bar->state(), int(RecorderFormBase::StatePlaying));
    QVERIFY(!bar->isWaitingToPlay());
    QVERIFY(!LoadingDialog::existing()->isVisible());
    QCOMPARE(played.first().at(0).toBool(), true);
    const QString file = played.first().at(1).toString();
    QCOMPARE(file, bar->filePath());
    // whole: as long as the take was recorded, its last sound included
    const double seconds = MediaProbe::number(MediaProbe::probe(file).value("format").toObject(), "duration");
    QVERIFY2(seconds >= recordedMs / 1000.0 - 0.1,
             qPrintable(QStringLiteral("%1 s, %2 ms recorded").arg(seconds).arg(recordedMs)));
}

void TestQuestionRecordWaits::limitByTheRecordedTimeWhenTheEncoderIsBehind()
{
    // The encoder's worker writes a few times slower than the take records,
    // as on a machine too busy for it: frames are turned away ("encoder
    // behind") and the sound waits for it.
    AVEncoder::setWorkerDelayForTests(60);
    auto fast = qScopeGuard([] { AVEncoder::setWorkerDelayForTests(0); });
    auto *bar = new ShortLimitBar(m_audio.get(), m_image.get());
    m_bar.reset(bar);
    bar->show();
    auto *label = bar->findChild<QLabel *>("labelDurtion");

    // The take begins with its first sound or frame (a microphone just
    // opened takes a while), and a pause is no recorded time.
    QElapsedTimer wall;
    qint64 begun = -1;
    qint64 paused = 0;
    const auto recorded = [&] { return wall.elapsed() - begun - paused; };
    const auto dataCame = [&] {
        if (begun < 0 && bar->state() == RecorderFormBase::StateRecording)
            begun = wall.elapsed();
    };
    connect(m_audio.get(), &AudioSource::pcmDataAvailable, bar, dataCame);
    connect(m_image.get(), &WidgetImgSource::imageAvailable, bar, dataCame);
    // each second shown, against the time recorded when it was shown
    QVector<QPair<int, qint64>> shown;
    connect(bar, &RecorderFormBase::progressUpdated, this,
            [&](int seconds) { shown.append(qMakePair(seconds, recorded())); });
    qint64 limitAt = -1;
    QString labelAtLimit;
    int secondsAtLimit = -1, pcmWaitingAtLimit = -1;
    bar->limitReached = [&] {
        limitAt = recorded();
        labelAtLimit = label->text();
        secondsAtLimit = bar->recordedSeconds();
        pcmWaitingAtLimit = bar->encoder()->pendingPcmBytes();
    };

    wall.start();
    button(bar, "btnStart")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
    QTRY_VERIFY_WITH_TIMEOUT(bar->recordedSeconds() >= 1, 60000);
    QVERIFY(begun >= 0);
    button(bar, "btnPause")->click();
    const qint64 pausedAt = wall.elapsed();
    QTest::qWait(1500);
    button(bar, "btnStart")->click();
    paused = wall.elapsed() - pausedAt;
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));

    QTRY_VERIFY_WITH_TIMEOUT(limitAt >= 0, 120000);
    const AudioFormatParams *sound = m_audio->format();
    const int bytesPerSecond = sound->sampleSize / 8 * sound->channels * sound->sampleRate;
    const QString seen = QStringLiteral("limit after %1 ms recorded, label %2, %3 ms of sound waiting for the "
                                        "encoder, %4 frames dropped; seconds shown at ms: ")
                             .arg(limitAt).arg(labelAtLimit).arg(qint64(pcmWaitingAtLimit) * 1000 / bytesPerSecond)
                             .arg(bar->encoder()->droppedFrames());
    QString pairs;
    for (const auto &p : shown)
        pairs += QStringLiteral("%1@%2 ").arg(p.first).arg(p.second);
    // the encoder was well behind when the limit came...
    QVERIFY2(pcmWaitingAtLimit > bytesPerSecond, qPrintable(seen + pairs));
    // ...and the limit came at its time on the recording clock, shown
    QVERIFY2(limitAt >= ShortLimitBar::Limit * 1000 - 100 && limitAt < ShortLimitBar::Limit * 1000 + 2000,
             qPrintable(seen + pairs));
    QCOMPARE(labelAtLimit, RecorderFormBase::formatClockText(ShortLimitBar::Limit));
    QCOMPARE(secondsAtLimit, ShortLimitBar::Limit);
    // every second shown when it was recorded, not when it was encoded
    for (const auto &p : shown)
        QVERIFY2(p.second >= p.first * 1000 - 100 && p.second < p.first * 1000 + 1500, qPrintable(seen + pairs));
    QCOMPARE(shown.last().first, ShortLimitBar::Limit);
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));

    // The file holds what was recorded up to the limit, and nothing after
    // it, once the encoder has caught up (give or take the chunk of sound
    // that was on its way when the take began or went on after the pause).
    AVEncoder::setWorkerDelayForTests(0);
    QTRY_VERIFY_WITH_TIMEOUT(bar->encoder()->state() == AVEncoder::Idle, 120000);
    const QJsonObject info = MediaProbe::probe(bar->filePath());
    const double audio = streamDuration(info, "audio");
    const double video = streamDuration(info, "video");
    QVERIFY2(audio > ShortLimitBar::Limit - 1.0 && audio < ShortLimitBar::Limit + 0.5 && qAbs(audio - video) < 1.0,
             qPrintable(QStringLiteral("audio %1 s, video %2 s; ").arg(audio).arg(video) + seen));
}

QTEST_MAIN(TestQuestionRecordWaits)
#include "tst_questionrecordwaits.moc"
