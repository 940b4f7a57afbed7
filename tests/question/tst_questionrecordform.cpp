// The two recorder bars (the question desk's and the recording tool's) with
// the PulseAudio microphone and the real encoder: limits on the recording
// clock (moved on by minutes), pause without a gap, a lost microphone, a
// failed start that leaves nothing behind, the ".aac" to ".mp3" rename, a
// file that cannot be written and callbacks that outlive the form. What
// waits for a busy or slow encoder is in tst_questionrecordwaits.cpp.

#include "AVEncoder.h"
#include "EncoderCallbackRelay.h"
#include "MessageBoxAnswer.h"
#include "QuestionRecordFixture.h"
#include "RecordedTone.h"
#include "RecordingClock.h"
#include "TakeFolder.h"
#include "TakeMuxer.h"
#include "ToolAudioRecordForm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QThread>

#include <csignal>

#include <sys/resource.h>

namespace {

// The take's recording clock moved on to just past that second, and the
// bar's tick of it (as its timer would, within the second).
void clockAt(RecorderFormBase *bar, int seconds)
{
    RecordingClock::skipForTests(qint64(seconds) * 1000 + 50 - bar->recordedMs());
    QMetaObject::invokeMethod(bar, "onClockTick", Qt::DirectConnection);
}

bool reminding(RecorderFormBase *bar)
{
    return bar->findChild<QLabel *>("labelDurtion")->property("isReMinding").toBool();
}

void ignoreMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

class TestQuestionRecordForm : public QuestionRecordFixture
{
    Q_OBJECT

private slots:
    // first: before any take has loaded the muxer module
    void takeWithoutTheMuxerModule();
    void limitsComeByTheRecordingClock_data();
    void limitsComeByTheRecordingClock();
    void pauseLeavesNoGapAndAudioIsSentAsMp3();
    void soundFromBeforeAResumeIsLeftOut();
    void failedStartLeavesNothingConnected();
    void lostMicrophonePausesAndAsks();
    void failedRenameSendsTheOldName();
    void fileThatCannotBeWrittenEndsTheTake();
    void callbacksAfterTheFormIsGone();
};

void TestQuestionRecordForm::takeWithoutTheMuxerModule()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const QByteArray moduleDir = qgetenv(TakeMuxer::ModuleDirVariable);
    qputenv(TakeMuxer::ModuleDirVariable, empty.path().toLocal8Bit());
    auto restore = qScopeGuard([&] { qputenv(TakeMuxer::ModuleDirVariable, moduleDir); });
    QuestionRecordForm *bar = questionBar(QuestionRecordForm::Video);
    QSignalSpy finished(bar, &QuestionRecordForm::recordFinish);
    QSignalSpy sent(bar, &QuestionRecordForm::sourceSend);

    // the teacher is told in words of theirs; nothing is kept or sent
    MessageBoxAnswer answer(QStringLiteral("好的"));
    button(bar, "btnStart")->click();
    const QString file = bar->filePath();
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 60000);
    QCOMPARE(answer.title, QStringLiteral("错误"));
    QCOMPARE(answer.text, QStringLiteral("录制失败：缺少录制组件，请重新安装程序"));
    QCOMPARE(bar->state(), int(RecorderFormBase::StateIdle));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(sent.size(), 0);
    QVERIFY(m_image->state() != WidgetImgSource::Running);
    QTRY_VERIFY_WITH_TIMEOUT(bar->encoder()->state() == AVEncoder::Idle, 30000);
    QCOMPARE(bar->encoder()->lastTakeResult(), AVEncoder::TakeFailed);
    QVERIFY(!QFile::exists(file));
}

void TestQuestionRecordForm::limitsComeByTheRecordingClock_data()
{
    QTest::addColumn<bool>("tool");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("reminder");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("text");

    const QString question = QStringLiteral("到系统预设的录制时间限度\n(音频60秒，视频180秒)");
    QTest::newRow("question audio") << false << 0 << 50 << 60 << question;
    QTest::newRow("question video") << false << 1 << 170 << 180 << question;
    QTest::newRow("tool video") << true << 1 << 290 << 300 << QStringLiteral("到系统预设的录制时间限度\n(视频5分钟)");
    QTest::newRow("tool audio has no limit") << true << 0 << -1 << -1 << QString();
}

void TestQuestionRecordForm::limitsComeByTheRecordingClock()
{
    QFETCH(bool, tool);
    QFETCH(int, type);
    QFETCH(int, reminder);
    QFETCH(int, limit);
    QFETCH(QString, text);

    RecorderFormBase *bar;
    if (tool) {
        auto *t = new ToolAudioRecordForm;
        t->setRecordType(type);
        t->setAudioSource(m_audio.get(), type == 1 ? m_image.get() : nullptr);
        t->show();
        m_bar.reset(t);
        bar = t;
    } else {
        bar = questionBar(type);
    }
    record(bar, 1);
    auto *label = bar->findChild<QLabel *>("labelDurtion");
    // The take records on; its clock is moved on by minutes.
    QSignalSpy progress(bar, &RecorderFormBase::progressUpdated);

    if (limit < 0) {
        clockAt(bar, 600);
        QVERIFY(progress.contains(QVariantList{600}));
        QCOMPARE(label->text(), RecorderFormBase::formatClockText(600));
        QCOMPARE(bar->recordedSeconds(), 600);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!reminding(bar));
        QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
        button(bar, "btnSave")->click();
        return;
    }
    clockAt(bar, reminder - 1);
    QCOMPARE(label->text(), RecorderFormBase::formatClockText(reminder - 1));
    QVERIFY(!reminding(bar));
    clockAt(bar, reminder);
    QVERIFY(reminding(bar));
    QCOMPARE(label->text(), RecorderFormBase::formatClockText(reminder));

    // the bar's own timer brings the limit
    MessageBoxAnswer answer(QStringLiteral("确定"));
    RecordingClock::skipForTests(qint64(limit) * 1000 - bar->recordedMs());
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 15000);
    QCOMPARE(answer.title, QStringLiteral("提示"));
    QCOMPARE(answer.text, text);
    QCOMPARE(answer.buttons, QStringList{QStringLiteral("确定")});
    QCOMPARE(progress.last().first().toInt(), limit);
    QCOMPARE(bar->recordedSeconds(), limit);
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
    QVERIFY(!reminding(bar));
    QVERIFY(button(bar, "btnSend")->isEnabled());
    QVERIFY(!button(bar, "btnSave")->isEnabled());
}

void TestQuestionRecordForm::pauseLeavesNoGapAndAudioIsSentAsMp3()
{
    QuestionRecordForm *bar = questionBar(QuestionRecordForm::Audio);
    QSignalSpy sent(bar, &QuestionRecordForm::sourceSend);
    QSignalSpy endRecord(bar, &QuestionRecordForm::endRecord);
    // nothing recorded yet: send does nothing
    button(bar, "btnSend")->click();
    QCOMPARE(sent.size(), 0);

    QElapsedTimer wall;
    wall.start();
    record(bar, 2);
    button(bar, "btnPause")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StatePaused));
    QVERIFY(button(bar, "btnStart")->isVisible());
    const int atPause = bar->recordedSeconds();
    // a pause of its own length: the microphone goes on meanwhile
    QTest::qWait(2500);
    button(bar, "btnStart")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
    QTRY_VERIFY_WITH_TIMEOUT(bar->recordedSeconds() >= atPause + 2, 60000);
    button(bar, "btnSave")->click();
    const double wallSeconds = wall.elapsed() / 1000.0;
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
    QCOMPARE(endRecord.size(), 1);
    const QString aac = bar->filePath();
    QVERIFY(aac.endsWith(".aac"));
    QVERIFY(aac.startsWith(RecorderFormBase::recordDir()));

    // sent once the encoder has finished the file
    button(bar, "btnSend")->click();
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 30000);
    const QString mp3 = sent.first().at(1).toString();
    QCOMPARE(mp3, aac.left(aac.size() - 3) + "mp3");
    QCOMPARE(bar->filePath(), mp3);
    QCOMPARE(sent.first().at(0).value<QuestionRecordForm::RecordType>(), QuestionRecordForm::Audio);
    QCOMPARE(sent.first().at(2).toInt(), bar->recordedSeconds());
    QVERIFY(QFile::exists(mp3));
    QVERIFY(!QFile::exists(aac));
    // on its way to the school: kept at start until the bar lets go of it
    QVERIFY(TakeFolder::isPending(mp3));
    // the host decides what follows
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));

    const QJsonObject info = MediaProbe::probe(mp3);
    const double seconds = MediaProbe::number(info.value("format").toObject(), "duration");
    QVERIFY2(seconds > 3 && seconds < wallSeconds - 1.5,
             qPrintable(QStringLiteral("file %1 s, wall %2 s").arg(seconds).arg(wallSeconds)));
    const QVector<qint16> samples = MediaProbe::monoSamples(mp3);
    const double hz = medianToneHz(samples);
    QVERIFY2(qAbs(hz - PulseAudioFixture::ToneHz) < 3, qPrintable(QString::number(hz)));

    // the next take gets a file of its own; the sent one is let go of
    record(bar, 1);
    QVERIFY(!TakeFolder::isPending(mp3));
    button(bar, "btnSave")->click();
    QVERIFY(bar->filePath() != aac);
    QVERIFY(bar->filePath().endsWith(".aac"));
}

void TestQuestionRecordForm::soundFromBeforeAResumeIsLeftOut()
{
    // A capture held up on a busy machine hands over what it gathered
    // meanwhile in one chunk, sound from before the resume too: only what
    // was recorded after the click is the take's. The chunks are fed here,
    // stamped, in place of the microphone's.
    int bytesPerSecond = 0;
    QuestionRecordForm *bar = voiceBarFedByHand(&bytesPerSecond);
    if (QTest::currentTestFailed())
        return;
    const int rate = m_audio->format()->sampleRate;
    const qint64 second = 1000000000;

    // a second, all of it recorded after the start (read a while after it)
    bar->onAudioSourceAdded(QByteArray(bytesPerSecond, '\0'), AudioSource::clockNs() + 10 * second);
    button(bar, "btnPause")->click();
    // read during the pause: none of it is the take's
    bar->onAudioSourceAdded(QByteArray(bytesPerSecond, '\0'), AudioSource::clockNs() + 10 * second);
    const qint64 beforeResume = AudioSource::clockNs();
    button(bar, "btnStart")->click();
    const qint64 afterResume = AudioSource::clockNs();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
    // two seconds read half a second after the resume: one and a half of
    // them were recorded before it
    bar->onAudioSourceAdded(QByteArray(2 * bytesPerSecond, '\0'), afterResume + second / 2);
    button(bar, "btnSave")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));

    QTRY_VERIFY_WITH_TIMEOUT(bar->encoder()->state() == AVEncoder::Idle, 60000);
    const double seconds = double(MediaProbe::monoSamples(bar->filePath(), rate).size()) / rate;
    const double expected = 1.5 + double(afterResume - beforeResume) / second;
    // give or take the encoder's priming and last frame (1024 samples each)
    QVERIFY2(seconds > 1.5 - 0.05 && seconds < expected + 0.1,
             qPrintable(QStringLiteral("%1 s of sound, %2 s expected").arg(seconds).arg(expected)));
}

void TestQuestionRecordForm::failedStartLeavesNothingConnected()
{
    QuestionRecordForm *bar = new QuestionRecordForm;
    m_bar.reset(bar);
    bar->setRecordType(QuestionRecordForm::Video);
    bar->setAudioSource(m_audio.get(), m_image.get());
    bar->show();
    // a host that does not answer: no take
    button(bar, "btnStart")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateIdle));

    connect(bar, &QuestionRecordForm::askStartRecord, bar, [](bool &ok) { ok = true; });
    QSignalSpy finished(bar, &QuestionRecordForm::recordFinish);
    QSignalSpy endRecord(bar, &QuestionRecordForm::endRecord);
    // pictures of a kind the encoder does not take: the start fails after
    // the microphone and the grabber were started
    ImageFormatParams odd;
    odd.format = QImage::Format_RGB32;
    m_image->setFormat(odd);
    {
        MessageBoxAnswer answer(QStringLiteral("好的"));
        button(bar, "btnStart")->click();
        QVERIFY(answer.answered);
        QCOMPARE(answer.text, QStringLiteral("未知错误，请确认外部设备或者稍后再试"));
        QCOMPARE(answer.buttons, QStringList{QStringLiteral("好的")});
    }
    QCOMPARE(bar->state(), int(RecorderFormBase::StateIdle));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(endRecord.size(), 1);
    QVERIFY(button(bar, "btnStart")->isEnabled() && button(bar, "btnStart")->isVisible());
    QVERIFY(!button(bar, "btnSave")->isEnabled());
    QVERIFY(m_image->state() != WidgetImgSource::Running);

    // the next take gets every chunk of sound once: as long as its picture
    m_image->setFormat(ImageFormatParams());
    record(bar, 3);
    button(bar, "btnSave")->click();
    const QString file = bar->filePath();
    QTRY_VERIFY_WITH_TIMEOUT(bar->encoder()->state() == AVEncoder::Idle, 30000);
    QVERIFY(m_image->state() != WidgetImgSource::Running);
    const QJsonObject info = MediaProbe::probe(file);
    const double audio = streamDuration(info, "audio");
    const double video = streamDuration(info, "video");
    QVERIFY2(audio > 2 && qAbs(audio - video) < 1.0, qPrintable(QStringLiteral("audio %1 s, video %2 s").arg(audio).arg(video)));
}

void TestQuestionRecordForm::lostMicrophonePausesAndAsks()
{
    QuestionRecordForm *bar = questionBar(QuestionRecordForm::Audio);
    record(bar, 1);

    // pulled out, plugged back in, then "我已确认": the take stays paused
    QString text;
    QStringList buttons;
    int boxes = 0;
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<StyledMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        ++boxes;
        text = box->findChild<QLabel *>("labelContent")->text().remove(QChar(0x200b));
        buttons = QStringList{box->findChild<QPushButton *>("btn1")->text(), box->findChild<QPushButton *>("btn2")->text()};
        answerer.stop();
        QVERIFY(m_pulse.plugMicrophone());
        QTRY_VERIFY(m_audio->hasInputDevice());
        box->findChild<QPushButton *>("btn1")->click();
    });
    answerer.start(50);
    QVERIFY(m_pulse.unplugMicrophone());
    QTRY_COMPARE_WITH_TIMEOUT(boxes, 1, 20000);
    QCOMPARE(text, QStringLiteral("未插入或设备故障，请确认外部设备"));
    QCOMPARE(buttons, QStringList({QStringLiteral("我已确认"), QStringLiteral("停止录制")}));
    QTRY_COMPARE(bar->state(), int(RecorderFormBase::StatePaused));
    QTest::qWait(1500);
    QCOMPARE(bar->state(), int(RecorderFormBase::StatePaused));

    // resumed; lost again and "停止录制": the file is finished
    button(bar, "btnStart")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
    MessageBoxAnswer stop(QStringLiteral("停止录制"));
    QVERIFY(m_pulse.unplugMicrophone());
    QTRY_VERIFY_WITH_TIMEOUT(stop.answered, 20000);
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
    QTRY_VERIFY_WITH_TIMEOUT(bar->encoder()->state() == AVEncoder::Idle, 30000);
    QVERIFY(!MediaProbe::probe(bar->filePath()).isEmpty());
}

void TestQuestionRecordForm::failedRenameSendsTheOldName()
{
    QuestionRecordForm *bar = questionBar(QuestionRecordForm::Audio);
    QSignalSpy sent(bar, &QuestionRecordForm::sourceSend);
    record(bar, 1);
    button(bar, "btnSave")->click();
    const QString aac = bar->filePath();
    // something already holds the new name
    const QString mp3 = aac.left(aac.size() - 3) + "mp3";
    QVERIFY(QDir().mkpath(mp3));
    button(bar, "btnSend")->click();
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 30000);
    QCOMPARE(sent.first().at(1).toString(), aac);
    QVERIFY(QFile::exists(aac));
    QDir(mp3).removeRecursively();
}

void TestQuestionRecordForm::fileThatCannotBeWrittenEndsTheTake()
{
    // Once the take's index and first fragment are on disk, files of this
    // process may grow by 16 KB more; the kernel's signal for it is ignored,
    // as a write error is what the encoder gets on a full disk.
    QuestionRecordForm *bar = questionBar(QuestionRecordForm::Video);
    QSignalSpy finished(bar, &QuestionRecordForm::recordFinish);
    QSignalSpy endRecord(bar, &QuestionRecordForm::endRecord);
    struct rlimit before {};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &before) == 0);
    const auto undo = [&] {
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, SIG_DFL);
    };
    auto restore = qScopeGuard(undo);

    // the teacher hears of it at once, with its reason, not at the stop
    MessageBoxAnswer answer(QStringLiteral("好的"));
    button(bar, "btnStart")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
    const QString file = bar->filePath();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 1024, 60000);
    // the microphone's sound held up: at the failure the take's last sound
    // is still on its way, and the take waits for it (at most a second)
    CaptureHold hold(m_audio.get());
    QTRY_VERIFY_WITH_TIMEOUT(hold.held(), 10000);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = before;
    limit.rlim_cur = rlim_t(QFileInfo(file).size() + 16 * 1024);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 60000);
    undo();
    restore.dismiss();
    QCOMPARE(answer.title, QStringLiteral("错误"));
    QCOMPARE(answer.text, QStringLiteral("录制失败：文件超过了允许的大小"));
    QCOMPARE(answer.buttons, QStringList{QStringLiteral("好的")});

    // the take ended, what was written is kept
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
    QCOMPARE(endRecord.size(), 1);
    QCOMPARE(finished.size(), 0);
    QVERIFY(m_image->state() != WidgetImgSource::Running);

    // 发送 pressed at once, the failure known, goes once the take has its
    // end, not on a second press
    QSignalSpy sent(bar, &QuestionRecordForm::sourceSend);
    const bool tailOn = bar->isTakingTail();
    QVERIFY(button(bar, "btnSend")->isEnabled());
    button(bar, "btnSend")->click();
    hold.letGo();
    if (tailOn)
        QCOMPARE(sent.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 30000);
    QCOMPARE(sent.first().at(1).toString(), file);

    // what was written is kept and plays
    QTRY_VERIFY_WITH_TIMEOUT(bar->encoder()->state() == AVEncoder::Idle, 30000);
    QCOMPARE(bar->encoder()->lastTakeResult(), AVEncoder::TakeCutShort);
    const QJsonObject info = MediaProbe::probe(file, true);
    QVERIFY2(!info.isEmpty(), qPrintable(file));
    QCOMPARE(MediaProbe::streams(info, "video").size(), 1);
    QVERIFY(MediaProbe::number(info.value("format").toObject(), "duration") > 0.5);
}

void TestQuestionRecordForm::callbacksAfterTheFormIsGone()
{
    QuestionRecordForm *bar = questionBar(QuestionRecordForm::Video);
    record(bar, 1);
    const QString file = bar->filePath();
    void *token = bar->callbackToken();
    QSignalSpy destroyed(bar, &QObject::destroyed);
    m_bar.reset();
    QCOMPARE(destroyed.size(), 1);
    // the take drains on its own thread; late reports find nobody
    qInstallMessageHandler(ignoreMessages);
    QThread *t = QThread::create([token] {
        for (int i = 0; i < 100; ++i)
            EncoderCallbackRelay::onError(-1, nullptr, "late", token);
    });
    t->start();
    t->wait();
    delete t;
    qInstallMessageHandler(nullptr);
    QTest::qWait(100);
    QTRY_VERIFY_WITH_TIMEOUT(!MediaProbe::probe(file).isEmpty(), 30000);
}

QTEST_MAIN(TestQuestionRecordForm)
#include "tst_questionrecordform.moc"
