// The recording panel opened from the demo school's video page in a real
// browser: a take of the editor with the PulseAudio microphone is titled,
// uploaded, shows up in the page's list and plays in the page and in the
// player window; a refused upload keeps the file; a page that goes away
// during a take asks before the panel closes; a panel whose take is being
// uploaded stays until the school has answered.

#include "QuestionDeskApp.h"

#include "AVEncoder.h"
#include "AVPlayerForm.h"
#include "AppRouter.h"
#include "DemoTroubleRequest.h"
#include "CefJSQueryHandler.h"
#include "EditorPanelForm.h"
#include "Engine.h"
#include "EngineBrowser.h"
#include "EngineView.h"
#include "JSInvokeAVPlayer.h"
#include "JSInvokeVideoRecord.h"
#include "LoadingDialog.h"
#include "MediaProbe.h"
#include "MessageBoxAnswer.h"
#include "PulseAudioFixture.h"
#include "RecordedTone.h"
#include "SaveVideoDialog.h"
#include "SimpleHandler.h"
#include "ToolAnswerAreaForm.h"
#include "WaitingDialog.h"
#include "VideoListPage.h"
#include "WebView.h"

#include <QDir>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>

#include <memory>

namespace {
const char kHost[] = "oa.kiv.test";
const char kUploadPath[] = "/api/oas/video/uploadvideo";
} // namespace

class TestRecordingTool : public QObject
{
    Q_OBJECT

public:
    TestRecordingTool(DemoServer *server, Login *) : m_server(server) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void takeFromThePageIsUploadedAndPlays();
    void refusedUploadKeepsTheTake();
    void lastWordsBeforeTheStopAreKept();
    void closingAskedOnlyWhileRecording();
    void leavingThePageDuringATakeAsks();
    void closingWhileSavingWaitsForTheSchool_data();
    void closingWhileSavingWaitsForTheSchool();

private:
    QVariant js(const QString &script);
    // The page that came after a reload shows its video list (the page that
    // was left may still be showing its own for a moment).
    bool reloadedListShown()
    {
        return js("!window.leaving && document.querySelectorAll('#video-list button.play').length >= 2").toBool();
    }
    ToolAnswerAreaForm *openPanel();
    void recordAndTitle(ToolAnswerAreaForm *panel, int seconds, const QString &title);
    QByteArray download(const QString &url);

    DemoServer *m_server;
    PulseAudioFixture m_pulse;
    QTemporaryDir m_dir;
    VideoListPage m_page;
};

QVariant TestRecordingTool::js(const QString &script)
{
    return m_page.js(script);
}

QByteArray TestRecordingTool::download(const QString &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(30000))
        return QByteArray();
    reply->deleteLater();
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

void TestRecordingTool::initTestCase()
{
    QVERIFY2(m_pulse.start(), qPrintable(m_pulse.errorString()));
    QVERIFY(m_dir.isValid());
    AVPlayer::setHostProgram(KIV_APP_DIR "/kivavp");

    QVERIFY(m_page.start(this, kHost, m_server->baseUrl()));
    // what the application does at start-up
    JSInvokeAVPlayer::registerHandler();
    JSInvokeVideoRecord::registerHandler();
    QVERIFY(m_page.show(kHost));
}

void TestRecordingTool::cleanupTestCase()
{
    m_page.close();
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<ToolAnswerAreaForm *>(w));
}

ToolAnswerAreaForm *TestRecordingTool::openPanel()
{
    js("document.getElementById('record').click(); 0");
    ToolAnswerAreaForm *panel = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *p = qobject_cast<ToolAnswerAreaForm *>(w))
                    panel = p->isVisible() ? p : nullptr;
            }
            return panel != nullptr;
        },
        20000);
    return shown ? panel : nullptr;
}

void TestRecordingTool::recordAndTitle(ToolAnswerAreaForm *panel, int seconds, const QString &title)
{
    ToolAudioRecordForm *recorder = panel->recorder();
    recorder->findChild<QPushButton *>("btnStart")->click();
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateRecording));
    QTRY_VERIFY_WITH_TIMEOUT(recorder->recordedSeconds() >= seconds, 60000);
    QDir().mkpath("test-screenshots/recording");
    panel->grab().save("test-screenshots/recording/tool-panel-recording.png");
    recorder->findChild<QAbstractButton *>("btnSave")->click();
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateRecorded));
    QVERIFY(recorder->isUnsaved());
    recorder->findChild<QPushButton *>("btnSend")->click();
    SaveVideoDialog *dialog = recorder->saveDialog();
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChild<QLabel *>("labelSaveNotice")->text(), QStringLiteral("保存视频"));
    QCOMPARE(dialog->findChild<QLabel *>("labelTitle")->text(), QStringLiteral("视频标题"));
    dialog->titleEdit()->setText(title);
    panel->grab().save("test-screenshots/recording/tool-panel-title.png");
    dialog->findChild<QPushButton *>("btnConfirm")->click();
}

void TestRecordingTool::takeFromThePageIsUploadedAndPlays()
{
    const QByteArray name = JSInvokeVideoRecord::kMessageName;
    QCOMPARE(m_page.handler->queryHandler()->delegateCount(name), 0);
    ToolAnswerAreaForm *panel = openPanel();
    QVERIFY(panel);
    QCOMPARE(m_page.handler->queryHandler()->delegateCount(name), 1);
    QCOMPARE(panel->windowTitle(), QStringLiteral("录制面板"));
    QVERIFY(panel->testAttribute(Qt::WA_DeleteOnClose));
    // a second request shows the same panel
    QCOMPARE(openPanel(), panel);

    // the take films the editor's page with the microphone
    QVERIFY(panel->imageSource()->format());
    QCOMPARE(panel->imageSource()->format()->width, panel->editor()->currentCanvas()->width());
    m_server->clearRequests();
    js("window.listRefreshes = 0; window.pageShowVideoList = window.showVideoList;"
       "window.showVideoList = function () { ++window.listRefreshes; return window.pageShowVideoList(); }; 0");
    const QPointer<ToolAnswerAreaForm> alive(panel);
    recordAndTitle(panel, 3, QStringLiteral("  三角形的面积  "));
    QTRY_COMPARE_WITH_TIMEOUT(WaitingDialog::instance()->text(), QStringLiteral("保存成功"), 30000);
    QVERIFY(WaitingDialog::instance()->isVisible());
    ToolAudioRecordForm *recorder = panel->recorder();
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateIdle));
    QCOMPARE(recorder->title(), QStringLiteral("三角形的面积"));
    // uploaded: the local file goes
    QVERIFY(!QFile::exists(recorder->filePath()));

    // the fields, in their order
    const QJsonArray uploads = m_server->requests(kUploadPath);
    QCOMPARE(uploads.size(), 1);
    const QJsonArray parts = uploads.first().toObject().value("parts").toArray();
    QStringList names;
    for (const QJsonValue &p : parts)
        names << p.toObject().value("name").toString();
    QCOMPARE(names, QStringList({"counselor_id", "title", "video", "image"}));
    QCOMPARE(parts.at(0).toObject().value("text").toString(), QString::number(DemoServer::teacherId()));
    QCOMPARE(parts.at(1).toObject().value("text").toString(), QStringLiteral("三角形的面积"));
    QVERIFY(parts.at(2).toObject().value("fileName").toString().endsWith(".mp4"));
    QCOMPARE(parts.at(3).toObject().value("fileName").toString(), QStringLiteral("4.png"));

    // the page was told: its list has the new take first
    QTRY_COMPARE_WITH_TIMEOUT(js("document.querySelectorAll('#video-list button.play').length").toInt(), 3, 20000);
    QCOMPARE(js("document.querySelectorAll('#video-list tr')[1].children[1].textContent").toString(),
             QStringLiteral("三角形的面积"));
    QCOMPARE(js("window.listRefreshes").toInt(), 1);
    const QString url = js("document.querySelectorAll('#video-list button.play')[0].dataset.url").toString();

    // what the school stored: H.264 and AAC with the microphone's tone
    const QByteArray bytes = download(url);
    QVERIFY(bytes.size() > 1000);
    const QString stored = m_dir.filePath("stored.mp4");
    {
        QFile file(stored);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QJsonObject info = MediaProbe::probe(stored);
    QVERIFY2(!info.isEmpty(), "ffprobe refused the stored file");
    const QJsonArray video = MediaProbe::streams(info, "video");
    const QJsonArray audio = MediaProbe::streams(info, "audio");
    QCOMPARE(video.size(), 1);
    QCOMPARE(audio.size(), 1);
    QCOMPARE(video.first().toObject().value("codec_name").toString(), QStringLiteral("h264"));
    QCOMPARE(audio.first().toObject().value("codec_name").toString(), QStringLiteral("aac"));
    const double duration = MediaProbe::number(info.value("format").toObject(), "duration");
    QVERIFY2(duration >= 2.5 && duration < 8, qPrintable(QString::number(duration)));
    const QVector<qint16> samples = MediaProbe::monoSamples(stored);
    QVERIFY(samples.size() > 44100);
    const double hz = medianToneHz(samples);
    QVERIFY2(qAbs(hz - PulseAudioFixture::ToneHz) < 3, qPrintable(QString::number(hz)));

    // it plays in the page, as the browser plays it
    js(QStringLiteral("window.take = document.createElement('video'); take.muted = true; take.src = '%1';"
                      "document.body.appendChild(take); take.play(); 0").arg(url));
    QTRY_VERIFY_WITH_TIMEOUT(js("take.readyState >= 1 && take.duration > 2.5 && take.duration < 8").toBool(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(js("take.currentTime").toDouble() > 0.5, 30000);
    QVERIFY(js("take.error === null").toBool());
    js("take.pause(); take.remove(); 0");

    // and in the player window
    js("document.querySelectorAll('#video-list button.play')[0].click(); 0");
    AVPlayerForm *player = nullptr;
    const bool playing = QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<AVPlayerForm *>(w))
                    player = f->isVisible() ? f : nullptr;
            return player != nullptr;
        },
        20000);
    QVERIFY(playing && player);
    QTRY_COMPARE_WITH_TIMEOUT(player->findChild<QLabel *>("labelStatus")->text(), QStringLiteral("正在播放"), 20000);
    QVERIFY(player->player()->url().endsWith(".mp4"));
    player->findChild<QPushButton *>("btnClose")->click();

    // closing an idle panel needs no answer; the handler forgets it
    QVERIFY(alive);
    panel->findChild<QPushButton *>("btnClose")->click();
    QTRY_VERIFY(!alive);
}

void TestRecordingTool::refusedUploadKeepsTheTake()
{
    ToolAnswerAreaForm *panel = openPanel();
    QVERIFY(panel);
    // the school knows no such teacher: it answers with status false
    UserInfo *user = Application::instance()->userInfo();
    const int teacher = user->teacherId;
    user->teacherId = 4242;
    m_server->clearRequests();
    QSignalSpy refreshed(panel, &ToolAnswerAreaForm::refreshData);
    {
        MessageBoxAnswer answer(QStringLiteral("确定"));
        recordAndTitle(panel, 1, QStringLiteral("没有上传的视频"));
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 30000);
        QCOMPARE(answer.title, QStringLiteral("提示"));
        QCOMPARE(answer.text, QStringLiteral("保存失败:教师不存在"));
    }
    user->teacherId = teacher;
    QCOMPARE(m_server->requests(kUploadPath).size(), 1);
    QCOMPARE(refreshed.size(), 0);
    ToolAudioRecordForm *recorder = panel->recorder();
    QVERIFY(QFile::exists(recorder->filePath()));
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateRecorded));
    // still at stake: a new take would ask before going over it
    QVERIFY(recorder->isUnsaved());

    // saved again, now accepted
    recorder->findChild<QPushButton *>("btnSend")->click();
    QTRY_VERIFY(recorder->saveDialog()->isVisible());
    recorder->saveDialog()->titleEdit()->setText(QStringLiteral("第二次保存"));
    recorder->saveDialog()->findChild<QPushButton *>("btnConfirm")->click();
    QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(js("document.querySelectorAll('#video-list tr')[1].children[1].textContent").toString(),
                              QStringLiteral("第二次保存"), 20000);
    panel->close();
}

// The microphone's last sound comes late: its capture thread is held up for
// the take's last 400 ms while the picture goes on, and the teacher stops
// before that sound has come. The tone, which runs up to the stop, runs up
// to the end of the file all the same; a take that ended without it would
// have its last 400 ms filled with silence.
void TestRecordingTool::lastWordsBeforeTheStopAreKept()
{
    ToolAnswerAreaForm *panel = openPanel();
    QVERIFY(panel);
    ToolAudioRecordForm *recorder = panel->recorder();
    // the next test finds no panel, whatever this one found
    const auto closePanel = qScopeGuard([recorder, panel] {
        recorder->reset();
        panel->close();
    });
    recorder->findChild<QPushButton *>("btnStart")->click();
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateRecording));
    QTRY_VERIFY_WITH_TIMEOUT(recorder->recordedSeconds() >= 2, 60000);

    QThread *capture = recorder->audioSource()->captureThread();
    QVERIFY(capture);
    // the capture thread waits on these even when the test has gone on
    const auto holding = std::make_shared<QSemaphore>();
    const auto letGo = std::make_shared<QSemaphore>();
    auto *holder = new QObject;
    holder->moveToThread(capture);
    const auto release = qScopeGuard([letGo, holder] {
        letGo->release();
        holder->deleteLater();
    });
    QMetaObject::invokeMethod(
        holder,
        [holding, letGo] {
            holding->release();
            letGo->tryAcquire(1, 20000);
        },
        Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(holding->available() == 1, 10000);
    const qint64 heldFromMs = recorder->recordedMs();
    QTRY_VERIFY_WITH_TIMEOUT(recorder->recordedMs() >= heldFromMs + 400, 10000);
    recorder->findChild<QAbstractButton *>("btnSave")->click();
    const qint64 recordedMs = recorder->recordedMs();
    letGo->release();
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateRecorded));
    QTRY_VERIFY_WITH_TIMEOUT(!recorder->isTakingTail(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(int(recorder->encoder()->state()), int(AVEncoder::Idle), 30000);

    const QString path = recorder->filePath();
    const QJsonObject info = MediaProbe::probe(path);
    QVERIFY2(!info.isEmpty(), "ffprobe refused the take");
    const QVector<qint16> samples = MediaProbe::monoSamples(path);
    QVERIFY(samples.size() > 44100);
    // the last 10 ms of tone, and how far it lies from the end of the sound
    const int window = 441;
    int toneEnd = 0;
    for (int from = samples.size() - window; from >= 0; from -= window / 2) {
        if (MediaProbe::rms(samples, from, from + window) > 1000) {
            toneEnd = from + window;
            break;
        }
    }
    const double silentEndMs = (samples.size() - toneEnd) * 1000.0 / 44100;
    qInfo("take of %lld ms recorded: the tone ends %.0f ms before the end of the sound", recordedMs, silentEndMs);
    // The sound of a chunk ends a little before it is read (the sound
    // server's latency, longer on a busy machine): that much of the end may
    // be filled; the sound that was still on its way at the stop may not.
    QVERIFY2(silentEndMs < 150, qPrintable(QString::number(silentEndMs)));
}

void TestRecordingTool::closingAskedOnlyWhileRecording()
{
    ToolAnswerAreaForm *panel = openPanel();
    QVERIFY(panel);
    const QPointer<ToolAnswerAreaForm> alive(panel);
    ToolAudioRecordForm *recorder = panel->recorder();
    recorder->findChild<QPushButton *>("btnStart")->click();
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateRecording));
    // "取消" keeps the panel and the take
    {
        MessageBoxAnswer answer(QStringLiteral("取消"));
        QTest::keyClick(panel, Qt::Key_Escape);
        QTRY_VERIFY(answer.answered);
        QCOMPARE(answer.text, QStringLiteral("有正在录制的视频，是否关闭面板？"));
    }
    QVERIFY(alive && panel->isVisible());
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateRecording));
    // "关闭" ends the take and the panel
    {
        MessageBoxAnswer answer(QStringLiteral("关闭"));
        panel->findChild<QPushButton *>("btnClose")->click();
        QTRY_VERIFY(answer.answered);
    }
    QTRY_VERIFY(!alive);
    // the next request makes a new panel
    ToolAnswerAreaForm *next = openPanel();
    QVERIFY(next);
    next->close();
}

void TestRecordingTool::leavingThePageDuringATakeAsks()
{
    ToolAnswerAreaForm *panel = openPanel();
    QVERIFY(panel);
    const QPointer<ToolAnswerAreaForm> alive(panel);
    ToolAudioRecordForm *recorder = panel->recorder();
    recorder->findChild<QPushButton *>("btnStart")->click();
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateRecording));

    // the page reloads: asked as by the panel's close button; "否" keeps
    // the panel and the take
    {
        MessageBoxAnswer answer(QStringLiteral("取消"));
        js("window.leaving = true; setTimeout(function () { location.reload(); }, 0); 0");
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 30000);
        QCOMPARE(answer.title, QStringLiteral("提示"));
        QCOMPARE(answer.text, QStringLiteral("有正在录制的视频，是否关闭面板？"));
    }
    QVERIFY(alive && panel->isVisible());
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateRecording));
    const int seconds = recorder->recordedSeconds();
    QTRY_VERIFY_WITH_TIMEOUT(recorder->recordedSeconds() > seconds, 30000);
    // The take ends before the reloaded page is read: its frames are grabbed
    // on the GUI thread, where the browser runs too, and in a sanitizer
    // build grabbing them leaves the browser too little of that thread to
    // load a page in a bounded time.
    recorder->findChild<QAbstractButton *>("btnSave")->click();
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateRecorded));

    // the reloaded page is not the one that asked for the panel: the saved
    // take does not refresh it
    QTRY_VERIFY_WITH_TIMEOUT(reloadedListShown(), 30000);
    js("window.listRefreshes = 0; window.showVideoList = function () { ++window.listRefreshes; }; 0");
    m_server->clearRequests();
    QSignalSpy refreshed(panel, &ToolAnswerAreaForm::refreshData);
    recorder->findChild<QPushButton *>("btnSend")->click();
    QTRY_VERIFY(recorder->saveDialog()->isVisible());
    recorder->saveDialog()->titleEdit()->setText(QStringLiteral("换页时录的"));
    recorder->saveDialog()->findChild<QPushButton *>("btnConfirm")->click();
    QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), 1, 30000);
    QCOMPARE(m_server->requests(kUploadPath).size(), 1);
    QCOMPARE(js("window.listRefreshes").toInt(), 0);
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateIdle));

    // "是" on a page that goes away: the take ends and the panel closes
    panel->close();
    QTRY_VERIFY(!alive);
    panel = openPanel();
    QVERIFY(panel);
    const QPointer<ToolAnswerAreaForm> second(panel);
    recorder = panel->recorder();
    recorder->findChild<QPushButton *>("btnStart")->click();
    QTRY_VERIFY_WITH_TIMEOUT(recorder->recordedSeconds() >= 1, 30000);
    const QString take = recorder->filePath();
    {
        MessageBoxAnswer answer(QStringLiteral("关闭"));
        js("window.leaving = true; setTimeout(function () { location.reload(); }, 0); 0");
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 30000);
    }
    QTRY_VERIFY(!second);
    // the take was finished, not cut: it plays
    QVERIFY(AVEncoder::waitForRunningTakes(30000));
    QVERIFY(!MediaProbe::probe(take).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(reloadedListShown(), 30000);
}

void TestRecordingTool::closingWhileSavingWaitsForTheSchool_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("cut");
    QTest::newRow("Escape, saved") << QStringLiteral("Escape") << false;
    QTest::newRow("close button, saved") << QStringLiteral("close button") << false;
    QTest::newRow("window close, cut off") << QStringLiteral("window close") << true;
    QTest::newRow("box left open, saved") << QStringLiteral("left open") << false;
}

// Closing the panel while its take is on the way to the school keeps the
// panel, told why: the school's answer still reaches it, a saved take is
// reported once, a take cut off on the way stays in the panel to be saved
// again.
void TestRecordingTool::closingWhileSavingWaitsForTheSchool()
{
    QFETCH(QString, how);
    QFETCH(bool, cut);
    ToolAnswerAreaForm *panel = openPanel();
    QVERIFY(panel);
    const QPointer<ToolAnswerAreaForm> alive(panel);
    ToolAudioRecordForm *recorder = panel->recorder();
    m_server->clearRequests();
    QSignalSpy refreshed(panel, &ToolAnswerAreaForm::refreshData);
    // held until cleared, or cut half-way after a while
    QVERIFY(cut ? demoTrouble(m_server, kUploadPath, QStringLiteral("cut"), 1, 8000)
                : demoTrouble(m_server, kUploadPath, QStringLiteral("hold")));
    const QString title = QStringLiteral("保存中关闭 ") + how;
    recordAndTitle(panel, 1, title);
    QTRY_VERIFY(LoadingDialog::existing() && LoadingDialog::existing()->isVisible());
    const QString take = recorder->filePath();

    const QString wait = QStringLiteral("视频正在保存，请等保存完成后再关闭面板");
    if (how == QLatin1String("left open")) {
        // The teacher leaves the box open: the school's answer takes it
        // away, since it no longer holds. (A box left standing is closed
        // after a while so that the test ends, and counted.)
        QString shown;
        int stood = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<StyledMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (shown.isEmpty()) {
                shown = box->findChild<QLabel *>("labelContent")->text().remove(QChar(0x200b));
                QVERIFY(demoTrouble(m_server, kUploadPath, QString()));
            } else if (++stood > 600) {
                box->close();
            }
        });
        watch.start(50);
        QTest::keyClick(panel, Qt::Key_Escape); // back once the box has gone
        watch.stop();
        QCOMPARE(shown, wait);
        QCOMPARE(stood <= 600, true);
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), 1, 30000);
        QVERIFY(alive && panel->isVisible());
        QCOMPARE(m_server->requests(kUploadPath).size(), 1);
        panel->close();
        QTRY_VERIFY(!alive);
        return;
    }
    const QString failed = QStringLiteral("保存失败:网络异常，请稍后重试");
    // the first box left by Escape, which keeps the panel whatever it asks
    MessageBoxAnswer answer(cut ? QStringList{MessageBoxAnswer::escape(), QStringLiteral("确定")}
                                : QStringList{MessageBoxAnswer::escape()});
    if (how == QLatin1String("Escape"))
        QTest::keyClick(panel, Qt::Key_Escape);
    else if (how == QLatin1String("close button"))
        panel->findChild<QPushButton *>("btnClose")->click();
    else
        panel->windowHandle()->close(); // as from the window system (Alt+F4)
    QTRY_VERIFY_WITH_TIMEOUT(!answer.texts.isEmpty(), 20000);
    QCOMPARE(answer.texts.first(), wait);
    QVERIFY(alive && panel->isVisible());

    if (!cut) {
        QVERIFY(demoTrouble(m_server, kUploadPath, QString()));
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), 1, 30000);
        QCOMPARE(recorder->state(), int(RecorderFormBase::StateIdle));
        QVERIFY(!QFile::exists(take));
        QCOMPARE(m_server->requests(kUploadPath).size(), 1);
        QVERIFY(alive);
        panel->close();
        QTRY_VERIFY(!alive);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 60000);
    QCOMPARE(answer.texts, QStringList({wait, failed}));
    QVERIFY(alive && panel->isVisible());
    QCOMPARE(refreshed.size(), 0);
    QCOMPARE(recorder->state(), int(RecorderFormBase::StateRecorded));
    QVERIFY(recorder->isUnsaved());
    QVERIFY(QFile::exists(take));
    // the take is asked about as any unsaved one, and given up by 关闭
    {
        MessageBoxAnswer close(QStringLiteral("关闭"));
        QTest::keyClick(panel, Qt::Key_Escape);
        QTRY_VERIFY(close.answered);
        QCOMPARE(close.text, QStringLiteral("有未保存的视频，是否关闭面板？"));
    }
    QTRY_VERIFY(!alive);
}

int main(int argc, char **argv)
{
    return runQuestionDeskTest<TestRecordingTool>(argc, argv);
}

#include "tst_recordingtool.moc"
