// The two recorder bars (the question desk's and the recording tool's) with
// the PulseAudio microphone and the real encoder: limits fed through the
// encoder's progress callback, pause without a gap, a lost microphone, a
// failed start that leaves nothing behind, the ".aac" to ".mp3" rename, a
// busy encoder, a file that cannot be written, a send that waits for the
// finished file, and callbacks that outlive the form.

#include "AVEncoder.h"
#include "AudioSource.h"
#include "EncoderCallbackRelay.h"
#include "LoadingDialog.h"
#include "MediaProbe.h"
#include "MessageBoxAnswer.h"
#include "PulseAudioFixture.h"
#include "QuestionRecordForm.h"
#include "RecordedTone.h"
#include "TakeFolder.h"
#include "ToolAudioRecordForm.h"
#include "WidgetImgSource.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <csignal>
#include <memory>

#include <sys/resource.h>

namespace {

QAbstractButton *button(QWidget *bar, const char *name)
{
    return bar->findChild<QAbstractButton *>(name);
}

// The encoder's callbacks arrive on its worker thread: so do these, under
// the given token of the relay.
void progressFromWorker(void *token, int seconds)
{
    QThread *t = QThread::create([token, seconds] { EncoderCallbackRelay::onProgress(seconds, nullptr, token); });
    t->start();
    t->wait();
    delete t;
}

// Signals a bar emits on the encoder's thread, seen on the test's thread:
// a spy appends only here.
class QueuedRelay : public QObject
{
    Q_OBJECT
signals:
    void progress(int seconds);
};

bool reminding(RecorderFormBase *bar)
{
    return bar->findChild<QLabel *>("labelDurtion")->property("isReMinding").toBool();
}

double streamDuration(const QJsonObject &info, const char *type)
{
    const QJsonArray s = MediaProbe::streams(info, type);
    return s.isEmpty() ? -1 : MediaProbe::number(s.first().toObject(), "duration");
}

void ignoreMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

class TestQuestionRecordForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void limitsComeThroughTheProgressCallback_data();
    void limitsComeThroughTheProgressCallback();
    void pauseLeavesNoGapAndAudioIsSentAsMp3();
    void failedStartLeavesNothingConnected();
    void lostMicrophonePausesAndAsks();
    void failedRenameSendsTheOldName();
    void busyEncoderIsWaitedForOnce();
    void sendWaitsForTheFinishedFile();
    void fileThatCannotBeWrittenEndsTheTake();
    void callbacksAfterTheFormIsGone();

private:
    // a question bar allowed to start (its host says yes)
    QuestionRecordForm *questionBar(int type);
    void record(RecorderFormBase *bar, int seconds);

    PulseAudioFixture m_pulse;
    std::unique_ptr<AudioSource> m_audio;
    std::unique_ptr<QWidget> m_canvas;
    std::unique_ptr<WidgetImgSource> m_image;
    std::unique_ptr<RecorderFormBase> m_bar;
    // the relay's token through which the test, not the take, reports the
    // recorded seconds (null when the take reports them itself)
    void *m_clock = nullptr;
};

void TestQuestionRecordForm::initTestCase()
{
    QVERIFY2(m_pulse.start(), qPrintable(m_pulse.errorString()));
    m_audio.reset(new AudioSource);
    QVERIFY(m_audio->hasInputDevice());
    m_canvas.reset(new QWidget);
    m_canvas->resize(320, 240);
    m_canvas->setStyleSheet("background: rgb(30, 120, 200);");
    m_canvas->show();
    m_image.reset(new WidgetImgSource(nullptr, m_canvas.get()));
}

void TestQuestionRecordForm::cleanup()
{
    if (m_clock)
        EncoderCallbackRelay::instance()->detach(m_clock);
    m_clock = nullptr;
    m_bar.reset();
    m_image->onWidgetChanged(m_canvas.get());
    m_image->setFormat(ImageFormatParams());
    if (!m_audio->hasInputDevice())
        QVERIFY(m_pulse.plugMicrophone());
}

QuestionRecordForm *TestQuestionRecordForm::questionBar(int type)
{
    auto *bar = new QuestionRecordForm;
    m_bar.reset(bar);
    bar->setRecordType(QuestionRecordForm::RecordType(type));
    bar->setAudioSource(m_audio.get(), type == QuestionRecordForm::Video ? m_image.get() : nullptr);
    connect(bar, &QuestionRecordForm::askStartRecord, bar, [](bool &ok) { ok = true; });
    bar->show();
    return bar;
}

void TestQuestionRecordForm::record(RecorderFormBase *bar, int seconds)
{
    button(bar, "btnStart")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
    QTRY_VERIFY_WITH_TIMEOUT(bar->recordedSeconds() >= seconds, 60000);
}

void TestQuestionRecordForm::limitsComeThroughTheProgressCallback_data()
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

void TestQuestionRecordForm::limitsComeThroughTheProgressCallback()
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
    // The test owns the clock from here: the take records on, but its own
    // reports of the seconds go nowhere; the bar hears only the test's, from
    // a worker thread through the relay as the encoder's come.
    m_clock = EncoderCallbackRelay::instance()->attach(bar);
    EncoderCallbackRelay::instance()->detach(bar->callbackToken());
    QCoreApplication::sendPostedEvents(bar, QEvent::MetaCall);

    if (limit < 0) {
        QueuedRelay relay;
        connect(bar, &RecorderFormBase::progressUpdated, &relay, &QueuedRelay::progress, Qt::QueuedConnection);
        QSignalSpy progress(&relay, &QueuedRelay::progress);
        progressFromWorker(m_clock, 600);
        QTRY_VERIFY(progress.contains(QVariantList{600}));
        QCoreApplication::processEvents();
        QCOMPARE(label->text(), RecorderFormBase::formatClockText(600));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!reminding(bar));
        QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
        button(bar, "btnSave")->click();
        return;
    }
    progressFromWorker(m_clock, reminder - 1);
    QCoreApplication::sendPostedEvents(bar, QEvent::MetaCall);
    QCOMPARE(label->text(), RecorderFormBase::formatClockText(reminder - 1));
    QVERIFY(!reminding(bar));
    progressFromWorker(m_clock, reminder);
    QTRY_VERIFY(reminding(bar));
    QCOMPARE(label->text(), RecorderFormBase::formatClockText(reminder));

    MessageBoxAnswer answer(QStringLiteral("确定"));
    progressFromWorker(m_clock, limit);
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 15000);
    QCOMPARE(answer.title, QStringLiteral("提示"));
    QCOMPARE(answer.text, text);
    QCOMPARE(answer.buttons, QStringList{QStringLiteral("确定")});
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
        text = box->findChild<QLabel *>("labelContent")->text();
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

void TestQuestionRecordForm::busyEncoderIsWaitedForOnce()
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

void TestQuestionRecordForm::sendWaitsForTheFinishedFile()
{
    QuestionRecordForm *bar = questionBar(QuestionRecordForm::Audio);
    int encoderStateAtSend = 0;
    QSignalSpy sent(bar, &QuestionRecordForm::sourceSend);
    connect(bar, &QuestionRecordForm::sourceSend, this, [&] { encoderStateAtSend = bar->encoder()->state(); });
    record(bar, 1);
    button(bar, "btnSave")->click();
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
    QVERIFY(MediaProbe::number(MediaProbe::probe(file).value("format").toObject(), "duration") >= 1.0);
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

    // the take ended, what was written is kept and plays
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
    QCOMPARE(endRecord.size(), 1);
    QCOMPARE(finished.size(), 0);
    QVERIFY(m_image->state() != WidgetImgSource::Running);
    QTRY_VERIFY_WITH_TIMEOUT(bar->encoder()->state() == AVEncoder::Idle, 30000);
    QCOMPARE(bar->encoder()->lastTakeResult(), AVEncoder::TakeCutShort);
    const QJsonObject info = MediaProbe::probe(file, true);
    QVERIFY2(!info.isEmpty(), qPrintable(file));
    QCOMPARE(MediaProbe::streams(info, "video").size(), 1);
    QVERIFY(MediaProbe::number(info.value("format").toObject(), "duration") > 0.5);

    // and can be sent as it is
    QSignalSpy sent(bar, &QuestionRecordForm::sourceSend);
    QVERIFY(button(bar, "btnSend")->isEnabled());
    button(bar, "btnSend")->click();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().at(1).toString(), file);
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
        for (int i = 0; i < 100; ++i) {
            EncoderCallbackRelay::onProgress(i, nullptr, token);
            EncoderCallbackRelay::onError(-1, nullptr, "late", token);
        }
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
