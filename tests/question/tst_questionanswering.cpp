// Answering a demo question with recordings: a voice answer from the detail
// form's recorder bar and a video answer from the answer panel, both with
// the PulseAudio microphone, sent to the demo school and back in the chat;
// a picture from the image viewer lands in the panel.

#include "PulseAudioFixture.h"
#include "QuestionDeskTest.h"
#include "SoundServerPause.h"

#include "EditorPanelForm.h"
#include "GraphicsImageItem.h"
#include "OpenGLScene.h"
#include "OpenGLViewer.h"
#include "QuestionAnswerAreaForm.h"
#include "QuestionChatForm.h"
#include "QuestionChatItemForm.h"
#include "QuestionDetailForm.h"
#include "WaitingDialog.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>

namespace {
const char kSendPath[] = "/api/oas/questionmsg/recordteachermsg";
}

class TestQuestionAnswering : public QObject
{
    Q_OBJECT

public:
    TestQuestionAnswering(DemoServer *server, Login *) : m_server(server)
    {
        m_ownDatabase = useOwnDatabase();
        // before anything opens the microphone
        m_pulseStarted = m_pulse.start();
    }

private:
    template <typename T>
    T *child(QWidget *in, const char *name) const { return in->findChild<T *>(QLatin1String(name)); }

    // The teacher's newest message of the chat, once the store has it.
    QuestionChatMsgItem lastTeacherMessage()
    {
        if (!fetchChat(5001))
            return QuestionChatMsgItem();
        QuestionChatForm *chat = m_form->chat();
        for (int row = chat->model()->rowCount() - 1; row >= 0; --row) {
            if (QuestionChatItemForm *f = chat->rowForm(row))
                if (f->message().talker_type == QuestionChatMsgItem::Teacher)
                    return f->message();
        }
        return QuestionChatMsgItem();
    }

    void takeAndSend(RecorderFormBase *bar, int seconds)
    {
        QSignalSpy sent(m_form, &QuestionDetailForm::messageSent);
        m_server->clearRequests();
        child<QPushButton>(bar, "btnStart")->click();
        QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
        QTRY_VERIFY_WITH_TIMEOUT(bar->recordedSeconds() >= seconds, 60000);
        QDir().mkpath("test-screenshots/recording");
        bar->window()->grab().save(QStringLiteral("test-screenshots/recording/%1-recording.png")
                                       .arg(bar->window() == m_form->window() ? "detail-voice" : "answer-panel"));
        child<QAbstractButton>(bar, "btnSave")->click();
        QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
        child<QPushButton>(bar, "btnSend")->click();
        QVERIFY(sent.wait(30000));
        QCOMPARE(WaitingDialog::instance()->text(), QStringLiteral("发送成功"));
        // the recorder that recorded starts afresh; its file is gone
        QCOMPARE(bar->state(), int(RecorderFormBase::StateIdle));
        QVERIFY(!QFile::exists(bar->filePath()));
    }

    // A second of the voice bar's take, stopped (saved) or still running.
    void recordVoice(QuestionRecordForm *voice, bool save)
    {
        child<QPushButton>(voice, "btnStart")->click();
        QTRY_VERIFY_WITH_TIMEOUT(voice->recordedSeconds() >= 1, 60000);
        if (save)
            child<QAbstractButton>(voice, "btnSave")->click();
    }

    DemoServer *m_server;
    PulseAudioFixture m_pulse;
    bool m_pulseStarted = false;
    bool m_ownDatabase = false;
    QuestionDetailForm *m_form = nullptr;
    int m_recordFinished = 0;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_pulseStarted, qPrintable(m_pulse.errorString()));
        QVERIFY(m_ownDatabase);
        QVERIFY(fetchChat(5001));
        m_form = new QuestionDetailForm;
        connect(m_form, &QuestionDetailForm::askChangeQuestion, this, [](bool &ok) { ok = true; });
        // the page allows recording
        connect(m_form, &QuestionDetailForm::beginRecord, this, [](bool &ok) { ok = true; });
        connect(m_form, &QuestionDetailForm::recordFinish, this, [this] { ++m_recordFinished; });
        m_form->resize(1100, 700);
        m_form->show();
        QuestionItem q = questionRecord(5001, 2);
        q.modify_time = QStringLiteral("1");
        m_form->setQuestion(q);
        QTRY_VERIFY_WITH_TIMEOUT(m_form->question().modify_time != QStringLiteral("1"), 20000);
    }
    void cleanupTestCase() { delete m_form; }

    // A detail's microphone opens in a step of its own after the detail is
    // made, or at once when something needs it first.
    void microphoneOpensInItsOwnStep()
    {
        {
            QuestionDetailForm form;
            auto *bar = form.findChild<QuestionRecordForm *>(QStringLiteral("widgetAudioSend"));
            QVERIFY(bar);
            QVERIFY(!bar->audioSource());
            QTRY_VERIFY(bar->audioSource());
            QCOMPARE(bar->type(), int(QuestionRecordForm::Audio));
            QVERIFY(form.microphone()->hasInputDevice());
        }
        QuestionDetailForm form;
        auto *bar = form.findChild<QuestionRecordForm *>(QStringLiteral("widgetAudioSend"));
        QVERIFY(!bar->audioSource());
        QCOMPARE(form.audioRecorder(), bar);
        QVERIFY(bar->audioSource());
        QCOMPARE(bar->audioSource(), form.microphone());
    }

    // The detail's microphone opens without the GUI thread waiting for the
    // sound server: made and its microphone's step run while the server does
    // not answer; the capture runs once it does.
    void microphoneOpensWithoutWaitingForTheServer()
    {
        QuestionDetailForm form;
        auto *bar = form.findChild<QuestionRecordForm *>(QStringLiteral("widgetAudioSend"));
        QVERIFY(bar);
        SoundServerPause pause;
        QVERIFY(pause.paused());
        QTRY_VERIFY(bar->audioSource());
        bool turned = false;
        QTimer::singleShot(0, &form, [&] { turned = true; });
        QTRY_VERIFY(turned);
        QVERIFY(!form.microphone()->isRunning());
        pause.resume();
        QTRY_VERIFY_WITH_TIMEOUT(form.microphone()->isRunning(), 20000);
    }

    void voiceAnswer()
    {
        QuestionRecordForm *bar = m_form->audioRecorder();
        QCOMPARE(bar->type(), int(QuestionRecordForm::Audio));
        QVERIFY(bar->audioSource() == m_form->microphone());
        QSignalSpy stopFlush(m_form, &QuestionDetailForm::stopFlushQuestionList);
        takeAndSend(bar, 2);
        QCOMPARE(stopFlush.size(), 1);
        QCOMPARE(m_form->recordingSource(), 1);

        const QJsonArray r = m_server->requests(QLatin1String(kSendPath));
        QCOMPARE(r.size(), 1);
        const QJsonObject req = r.first().toObject();
        QCOMPARE(DemoServer::field(req, "content_type"), QStringLiteral("2"));
        QVERIFY(DemoServer::field(req, "content_length").toInt() >= 2);
        QVERIFY(DemoServer::fieldNames(req).contains(QStringLiteral("audio")));
        // the student sees a voice message
        const QuestionChatMsgItem m = lastTeacherMessage();
        QCOMPARE(m.content_type, int(QuestionChatMsgItem::Audio));
        QVERIFY(m.content.endsWith(".mp3"));
    }

    void videoAnswerFromThePanel()
    {
        child<QPushButton>(m_form, "openRecord")->click();
        QuestionAnswerAreaForm *panel = m_form->answerPanel();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        QCOMPARE(child<QLabel>(panel, "labelTitle")->text().left(8), QStringLiteral("问题 5001 "));
        // a second press shows the same panel
        child<QPushButton>(m_form, "openRecord")->click();
        QCOMPARE(m_form->answerPanel(), panel);

        takeAndSend(panel->recorder(), 2);
        QCOMPARE(m_form->recordingSource(), 2);
        const QJsonArray r = m_server->requests(QLatin1String(kSendPath));
        QCOMPARE(r.size(), 1);
        QCOMPARE(DemoServer::field(r.first().toObject(), "content_type"), QStringLiteral("3"));
        QVERIFY(DemoServer::fieldNames(r.first().toObject()).contains(QStringLiteral("video")));
        const QuestionChatMsgItem m = lastTeacherMessage();
        QCOMPARE(m.content_type, int(QuestionChatMsgItem::Video));
        QVERIFY(m.content.endsWith(".mp4"));
    }

    void pictureGoesIntoThePanel()
    {
        QImage image(2048, 1152, QImage::Format_RGB32);
        image.fill(Qt::white);
        m_form->onInsertImageToAnswerPanel(QPixmap::fromImage(image));
        QuestionAnswerAreaForm *panel = m_form->answerPanel();
        QVERIFY(panel);
        bool found = false;
        for (Node *n : panel->editor()->currentCanvas()->layer(OpenGLViewer::ItemLayer)->children())
            found = found || qobject_cast<GraphicsImageItem *>(n);
        QVERIFY(found);
    }

    // A voice take and a panel take at once: sending one keeps the other,
    // and each is named among what leaving the question would lose.
    void aVoiceTakeAndAPanelTakeAtOnce()
    {
        QuestionRecordForm *voice = m_form->audioRecorder();
        QuestionAnswerAreaForm *panel = m_form->answerPanel();
        QVERIFY(panel);
        QuestionRecordForm *video = panel->recorder();
        const auto record = [this](RecorderFormBase *bar) {
            child<QPushButton>(bar, "btnStart")->click();
            QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
            QTRY_VERIFY_WITH_TIMEOUT(bar->recordedSeconds() >= 1, 60000);
            child<QAbstractButton>(bar, "btnSave")->click();
            QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
        };
        record(voice);
        record(video);
        QCOMPARE(m_form->answerAtRisk(),
                 QStringList({QStringLiteral("未发送的语音"), QStringLiteral("答疑面板中的未发送的视频和画板上的内容")}));

        // the panel's video goes; the voice take stays, file and all
        {
            QSignalSpy sent(m_form, &QuestionDetailForm::messageSent);
            child<QPushButton>(video, "btnSend")->click();
            QVERIFY(sent.wait(30000));
        }
        QCOMPARE(video->state(), int(RecorderFormBase::StateIdle));
        QCOMPARE(voice->state(), int(RecorderFormBase::StateRecorded));
        QVERIFY(QFile::exists(voice->filePath()));
        QCOMPARE(m_form->answerAtRisk(),
                 QStringList({QStringLiteral("未发送的语音"), QStringLiteral("答疑面板中的画板上的内容")}));

        // and the other way round
        record(video);
        {
            QSignalSpy sent(m_form, &QuestionDetailForm::messageSent);
            child<QPushButton>(voice, "btnSend")->click();
            QVERIFY(sent.wait(30000));
        }
        QCOMPARE(voice->state(), int(RecorderFormBase::StateIdle));
        QCOMPARE(video->state(), int(RecorderFormBase::StateRecorded));
        QVERIFY(QFile::exists(video->filePath()));

        // given up together
        m_form->discardEveryAnswer();
        QCOMPARE(video->state(), int(RecorderFormBase::StateIdle));
        QVERIFY(m_form->answerAtRisk().isEmpty());
        pictureGoesIntoThePanel();
    }

    // A voice answer whose upload the school drops half-way or refuses:
    // the teacher reads why in Chinese, nothing says "sent", and the take
    // stays to be sent again; the send pressed twice meanwhile sends once.
    void voiceAnswerThatFailsIsKept_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("error");
        QTest::newRow("cut half-way") << QStringLiteral("cut") << QStringLiteral("发送失败:网络异常，请稍后重试");
        QTest::newRow("refused") << QStringLiteral("error") << QStringLiteral("发送失败:服务器繁忙，请稍后再试");
    }
    void voiceAnswerThatFailsIsKept()
    {
        QFETCH(QString, mode);
        QFETCH(QString, error);
        QuestionRecordForm *voice = m_form->audioRecorder();
        recordVoice(voice, true);
        QCOMPARE(voice->state(), int(RecorderFormBase::StateRecorded));
        QVERIFY(demoTrouble(m_server, QLatin1String(kSendPath), mode, 1, 1000));
        m_server->clearRequests();
        QSignalSpy sent(m_form, &QuestionDetailForm::messageSent);
        WaitingDialog::instance()->showTip(QString(), false, 1);
        {
            MessageBoxAnswer answer(QStringLiteral("确定"));
            auto *send = child<QPushButton>(voice, "btnSend");
            send->click();
            send->click();
            QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 30000);
            QCOMPARE(answer.texts, QStringList({error}));
        }
        QCOMPARE(m_server->requests(QLatin1String(kSendPath)).size(), 1);
        QCOMPARE(sent.size(), 0);
        QVERIFY(WaitingDialog::instance()->text() != QStringLiteral("发送成功"));
        QCOMPARE(voice->state(), int(RecorderFormBase::StateRecorded));
        QVERIFY(QFile::exists(voice->filePath()));

        // sent again, it goes
        child<QPushButton>(voice, "btnSend")->click();
        QVERIFY(sent.wait(30000));
        QCOMPARE(voice->state(), int(RecorderFormBase::StateIdle));
        QCOMPARE(m_server->requests(QLatin1String(kSendPath)).size(), 2);
        QCOMPARE(lastTeacherMessage().content_type, int(QuestionChatMsgItem::Audio));
    }

    // The school kept the voice answer but its answer to the send came
    // broken (half of it, a proxy's page): the school is asked, and the
    // teacher reads 发送成功 with the take gone; it is never offered to be
    // sent a second time.
    void voiceAnswerTheSchoolKeptGoesOnce_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("half an answer") << QStringLiteral("truncated");
        QTest::newRow("a proxy's page") << QStringLiteral("garbage");
    }
    void voiceAnswerTheSchoolKeptGoesOnce()
    {
        QFETCH(QString, mode);
        QuestionRecordForm *voice = m_form->audioRecorder();
        recordVoice(voice, true);
        QCOMPARE(voice->state(), int(RecorderFormBase::StateRecorded));
        const int before = lastTeacherMessage().msg_increase_id;
        QVERIFY(demoTrouble(m_server, QLatin1String(kSendPath), mode, 1));
        m_server->clearRequests();
        QSignalSpy sent(m_form, &QuestionDetailForm::messageSent);
        WaitingDialog::instance()->showTip(QString(), false, 1);
        {
            // no failure is told
            MessageBoxAnswer answer(QStringLiteral("确定"));
            child<QPushButton>(voice, "btnSend")->click();
            QTRY_VERIFY_WITH_TIMEOUT(sent.size() == 1 || answer.answered, 30000);
            QVERIFY2(!answer.answered, qPrintable(answer.texts.join(QLatin1Char('\n'))));
        }
        QCOMPARE(WaitingDialog::instance()->text(), QStringLiteral("发送成功"));
        QCOMPARE(voice->state(), int(RecorderFormBase::StateIdle));
        QVERIFY(!m_form->isSendingTake());
        QCOMPARE(m_server->requests(QLatin1String(kSendPath)).size(), 1);
        const QuestionChatMsgItem last = lastTeacherMessage();
        QVERIFY(last.msg_increase_id > before);
        QCOMPARE(last.content_type, int(QuestionChatMsgItem::Audio));
    }

    // A take on its way to the school is not an unsent take: closing the
    // program names it as a text on its way is named (the desk's question,
    // not the bars'), the panel names only what closing it would lose (its
    // video goes on without it), and the send goes on to 发送成功.
    void aTakeOnItsWayIsNamedAsGoing_data()
    {
        QTest::addColumn<bool>("video");
        QTest::newRow("voice") << false;
        QTest::newRow("video") << true;
    }
    void aTakeOnItsWayIsNamedAsGoing()
    {
        QFETCH(bool, video);
        QuestionAnswerAreaForm *panel = m_form->answerPanel();
        QVERIFY(panel);
        QVERIFY(panel->hasDrawing());
        QuestionRecordForm *bar = video ? panel->recorder() : m_form->audioRecorder();
        recordVoice(bar, true);
        QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
        QVERIFY(bar->takeAtRisk());
        QVERIFY(demoTrouble(m_server, QLatin1String(kSendPath), QStringLiteral("hold")));
        QSignalSpy sent(m_form, &QuestionDetailForm::messageSent);
        child<QPushButton>(bar, "btnSend")->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_form->isSendingTake(), 30000);

        QVERIFY(!bar->takeAtRisk());
        QCOMPARE(m_form->answersUnderWay(),
                 QStringList({video ? QStringLiteral("正在发送的视频") : QStringLiteral("正在发送的语音")}));
        QCOMPARE(panel->answerAtRisk(), QStringList({QStringLiteral("画板上的内容")}));
        {
            // no bar holds a take at risk: quitting names the drawing alone
            MessageBoxAnswer keep(QStringLiteral("取消"));
            QVERIFY(!RecorderFormBase::confirmQuit());
            QTRY_VERIFY(keep.answered);
            QCOMPARE(keep.text, QStringLiteral("有画板上的内容，是否关闭？"));
        }
        QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));

        QCOMPARE(sent.size(), 0);
        QVERIFY(demoTrouble(m_server, QLatin1String(kSendPath), QString()));
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 30000);
        QCOMPARE(WaitingDialog::instance()->text(), QStringLiteral("发送成功"));
        QCOMPARE(bar->state(), int(RecorderFormBase::StateIdle));
        QVERIFY(m_form->answersUnderWay().isEmpty());
    }

    void closingThePanelIsReported()
    {
        QPointer<QuestionAnswerAreaForm> panel = m_form->answerPanel();
        QVERIFY(panel);
        const int before = m_recordFinished;
        // the picture in it would be lost: Escape asks, and 保留 keeps it
        {
            MessageBoxAnswer keep(QStringLiteral("保留"));
            QTest::keyClick(panel.data(), Qt::Key_Escape);
            QVERIFY(keep.answered);
            QCOMPARE(keep.text, QStringLiteral("答疑面板中有画板上的内容，关闭面板将丢弃这些内容，请选择"));
        }
        QVERIFY(panel && panel->isVisible());
        QVERIFY(panel->hasDrawing());
        QCOMPARE(m_recordFinished, before);
        {
            MessageBoxAnswer discard(QStringLiteral("丢弃"));
            QTest::keyClick(panel.data(), Qt::Key_Escape);
            QVERIFY(discard.answered);
        }
        QVERIFY(m_recordFinished > before);
        QVERIFY(!m_form->answerPanel());
        QTRY_VERIFY(!panel);
    }

    // A voice take under way is not the teacher's to lose: leaving its
    // question does not name it. Should its send fail once the teacher has
    // gone on to another question, the teacher reads which question's voice
    // failed and the take waits for its question: back in the bar there (at
    // once when the teacher is back before the failure), sent from it again.
    void voiceTakeFailingElsewhereWaitsForItsQuestion_data()
    {
        QTest::addColumn<bool>("backBeforeTheFailure");
        QTest::addColumn<QString>("told");
        QTest::newRow("still away") << false
                                    << QStringLiteral("问题 5001 的语音发送失败:服务器繁忙，请稍后再试\n"
                                                      "该语音已保留，回到该问题时可再次发送");
        QTest::newRow("back before") << true << QStringLiteral("发送失败:服务器繁忙，请稍后再试");
    }
    void voiceTakeFailingElsewhereWaitsForItsQuestion()
    {
        QFETCH(bool, backBeforeTheFailure);
        QFETCH(QString, told);
        QuestionRecordForm *voice = m_form->audioRecorder();
        recordVoice(voice, true);
        QCOMPARE(voice->state(), int(RecorderFormBase::StateRecorded));
        QVERIFY(demoTrouble(m_server, QLatin1String(kSendPath), QStringLiteral("error"), 1, 3000));
        m_server->clearRequests();
        QSignalSpy sent(m_form, &QuestionDetailForm::messageSent);
        {
            MessageBoxAnswer answer(QStringLiteral("确定"));
            child<QPushButton>(voice, "btnSend")->click();
            // (once the encoder has finished the file)
            QTRY_VERIFY_WITH_TIMEOUT(m_form->isSendingTake(), 30000);
            const QString path = voice->filePath();
            QVERIFY(m_form->answerAtRisk().isEmpty());
            QCOMPARE(m_form->answersUnderWay(), QStringList({QStringLiteral("正在发送的语音")}));

            m_form->setQuestion(questionRecord(5002, 4));
            QCOMPARE(voice->state(), int(RecorderFormBase::StateIdle));
            QCOMPARE(m_form->answersUnderWay(), QStringList({QStringLiteral("正在发送的语音")}));
            if (backBeforeTheFailure)
                m_form->setQuestion(questionRecord(5001, 2));
            QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 30000);
            QCOMPARE(answer.texts, QStringList({told}));
            QVERIFY(!m_form->isSendingTake());
            QVERIFY(QFile::exists(path));
            if (!backBeforeTheFailure) {
                // nothing of it on the other question's bar
                QCOMPARE(voice->state(), int(RecorderFormBase::StateIdle));
                QVERIFY(m_form->answerAtRisk().isEmpty());
                m_form->setQuestion(questionRecord(5001, 2));
            }
            QCOMPARE(voice->state(), int(RecorderFormBase::StateRecorded));
            QCOMPARE(voice->filePath(), path);
            QCOMPARE(m_form->answerAtRisk(), QStringList({QStringLiteral("未发送的语音")}));
        }
        QCOMPARE(sent.size(), 0);

        child<QPushButton>(voice, "btnSend")->click();
        QVERIFY(sent.wait(30000));
        QCOMPARE(voice->state(), int(RecorderFormBase::StateIdle));
        const QJsonArray r = m_server->requests(QLatin1String(kSendPath));
        QCOMPARE(r.size(), 2);
        QCOMPARE(DemoServer::field(r.last().toObject(), "question_id"), QStringLiteral("5001"));
        QCOMPARE(lastTeacherMessage().content_type, int(QuestionChatMsgItem::Audio));
    }

    // The page asks before the teacher leaves a take; a take still in the
    // bar when another question comes was left by the list (its question
    // went or moved, a question chosen from outside) and is not lost: it
    // waits for its question, taken or still being recorded.
    void takeLeftByTheListWaitsForItsQuestion_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::newRow("taken") << false;
        QTest::newRow("being recorded") << true;
    }
    void takeLeftByTheListWaitsForItsQuestion()
    {
        QFETCH(bool, recording);
        QuestionRecordForm *voice = m_form->audioRecorder();
        recordVoice(voice, !recording);
        const QString path = voice->filePath();
        m_form->setQuestion(questionRecord(5002, 4));
        QCOMPARE(voice->state(), int(RecorderFormBase::StateIdle));
        QVERIFY(m_form->answerAtRisk().isEmpty());
        m_form->setQuestion(questionRecord(5001, 2));
        QCOMPARE(voice->state(), int(RecorderFormBase::StateRecorded));
        QCOMPARE(voice->filePath(), path);
        QVERIFY(voice->recordedSeconds() >= 1);
        QCOMPARE(m_form->answerAtRisk(), QStringList({QStringLiteral("未发送的语音")}));
        m_form->discardEveryAnswer();
        QVERIFY(m_form->answerAtRisk().isEmpty());
    }
};

SHELL_FORMS_TEST_MAIN(TestQuestionAnswering)
#include "tst_questionanswering.moc"
