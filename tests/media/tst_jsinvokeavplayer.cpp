// Videos that a page asks for with "open_video_play_box": the demo school's
// video list in a real browser page plays in the player window, a second
// request while one plays asks the teacher first, and bad requests or a
// failed start are handled.

#include "AVPlayerForm.h"
#include "AppRouter.h"
#include "CefJSQueryHandler.h"
#include "DemoServer.h"
#include "Engine.h"
#include "EngineBrowser.h"
#include "EngineView.h"
#include "JSInvokeAVPlayer.h"
#include "MessageBoxAnswer.h"
#include "SimpleHandler.h"
#include "TestClips.h"
#include "VideoSurface_Opengl.h"
#include "VideoListPage.h"
#include "WebView.h"

#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const char kHost[] = "oa.kiv.test";
}

class TestJSInvokeAVPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pagePicturesComeFromTheBundle();
    void pagePlaysInThePlayerWindow();
    void refusedRequests_data();
    void refusedRequests();
    void failedStartIsReported();
    void cancelForgetsOnlyTheKeptQuery();

private:
    QVariant js(const QString &script);
    AVPlayerForm *playerWindow() const;
    QString label(const char *name) const;
    void clickVideo(int index);

    QTemporaryDir m_dir;
    QString m_longClip;
    DemoServer *m_server = nullptr;
    VideoListPage m_page;
};

QVariant TestJSInvokeAVPlayer::js(const QString &script)
{
    return m_page.js(script);
}

AVPlayerForm *TestJSInvokeAVPlayer::playerWindow() const
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *form = qobject_cast<AVPlayerForm *>(w))
            return form;
    }
    return nullptr;
}

QString TestJSInvokeAVPlayer::label(const char *name) const
{
    AVPlayerForm *form = playerWindow();
    return form ? form->findChild<QLabel *>(name)->text() : QString();
}

void TestJSInvokeAVPlayer::clickVideo(int index)
{
    js(QStringLiteral("document.querySelectorAll('#video-list button.play')[%1].click(); 0").arg(index));
}

void TestJSInvokeAVPlayer::initTestCase()
{
    AVPlayer::setHostProgram(KIV_APP_DIR "/kivavp");
    m_longClip = TestClips::make(m_dir.path(), "long.mp4", QSize(160, 120), 30.0);
    QVERIFY(!m_longClip.isEmpty());
    m_server = new DemoServer;
    QVERIFY(m_server->isRunning());

    QVERIFY(m_page.start(this, kHost, m_server->baseUrl()));
    // what the application does at start-up
    JSInvokeAVPlayer::registerHandler();
    QVERIFY(m_page.show(kHost));
}

void TestJSInvokeAVPlayer::cleanupTestCase()
{
    // the player's sockets go with the pages, though no event loop runs now
    const AVPlayerForm *form = playerWindow();
    QVERIFY(form);
    const QString socketFile = QDir(QDir::tempPath()).filePath(form->player()->controlSocketName() + "_audio");
    QVERIFY(QFile::exists(socketFile));
    m_page.close();
    QVERIFY(!playerWindow());
    QVERIFY(!QFile::exists(socketFile));
    delete m_server;
}

void TestJSInvokeAVPlayer::pagePicturesComeFromTheBundle()
{
    // the page's origin serves the bundle and the API only: its picture and
    // its downloads must be files of the bundle
    QTRY_VERIFY_WITH_TIMEOUT(js("document.getElementById('demo-picture').complete").toBool(), 15000);
    QVERIFY(js("document.getElementById('demo-picture').naturalWidth").toInt() > 0);
    js("fetch(document.getElementById('demo-download-picture').href).then(r => r.headers.get('content-type'))"
       ".then(t => window.pictureType = t); 0");
    QTRY_COMPARE_WITH_TIMEOUT(js("window.pictureType").toString(), QStringLiteral("image/png"), 15000);
}

void TestJSInvokeAVPlayer::pagePlaysInThePlayerWindow()
{
    const QByteArray name = JSInvokeAVPlayer::kMessageName;
    QCOMPARE(m_page.handler->queryHandler()->delegateCount(name), 0);

    // the first video of the list: the handler is made and plays it
    clickVideo(0);
    QTRY_VERIFY_WITH_TIMEOUT(playerWindow() && playerWindow()->isVisible(), 15000);
    QCOMPARE(m_page.handler->queryHandler()->delegateCount(name), 1);
    AVPlayerForm *form = playerWindow();
    AVPlayer *player = form->player();
    QCOMPARE(player->url(), m_server->url("/media/lesson01.mp4").toString());
    // the title the teacher gave it, as the page's list shows it
    QCOMPARE(label("labelUrl"), QStringLiteral("一元二次方程的配方法"));
    // playing once its first picture is on show
    QTRY_COMPARE_WITH_TIMEOUT(label("labelStatus"), QStringLiteral("正在播放"), 15000);
    auto *surface = form->findChild<VideoSurface_Opengl *>("widgetSurface");
    QTRY_COMPARE_WITH_TIMEOUT(surface->textureSize(), QSize(320, 240), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(label("labelPlayTime").endsWith("/00:04"), 15000);
    // played to its end: the window is free again
    QSignalSpy finished(form, &AVPlayerForm::playFinished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
    QCOMPARE(finished.first().at(0).toBool(), true);
    QCOMPARE(label("labelStatus"), QStringLiteral("已停止"));
    QCOMPARE(label("labelPlayTime"), QStringLiteral("00:04/00:04")); // where it ended

    // nothing plays: the next request starts at once, in the same window
    js(QStringLiteral("demo.query('open_video_play_box', {url: '%1'}); 0").arg(m_longClip));
    QTRY_COMPARE_WITH_TIMEOUT(label("labelUrl"), QStringLiteral("long.mp4"), 15000);
    QCOMPARE(playerWindow(), form);
    QCOMPARE(m_page.handler->queryHandler()->delegateCount(name), 1);
    QTRY_VERIFY_WITH_TIMEOUT(label("labelPlayTime").endsWith("/00:30"), 15000);
    const qint64 longHost = player->hostProcess()->processId();

    // while it plays, another video asks first; "取消" keeps the current one
    {
        MessageBoxAnswer answer(QStringLiteral("取消"));
        clickVideo(1);
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 15000);
        QCOMPARE(answer.title, QStringLiteral("提示"));
        QCOMPARE(answer.text, QStringLiteral("正在播放数据，是否继续？"));
        QCOMPARE(answer.buttons, QStringList({QStringLiteral("继续"), QStringLiteral("取消")}));
    }
    QTest::qWait(300);
    QCOMPARE(player->status(), AVPlayer::PlayStatus_Playing);
    QCOMPARE(player->hostProcess()->processId(), longHost);
    QCOMPARE(label("labelUrl"), QStringLiteral("long.mp4"));

    // "继续": the current video stops and the new one plays
    {
        MessageBoxAnswer answer(QStringLiteral("继续"));
        clickVideo(1);
        QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 15000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(label("labelUrl"), QStringLiteral("浮力与阿基米德原理"), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(label("labelStatus"), QStringLiteral("正在播放"), 15000);
    QVERIFY(player->hostProcess()->processId() != longHost);
    QTRY_VERIFY_WITH_TIMEOUT(label("labelPlayTime").endsWith("/00:03"), 15000);
    form->findChild<QPushButton *>("btnClose")->click();
    QVERIFY(!form->isVisible());
    QCOMPARE(player->status(), AVPlayer::PlayStatus_Stopped);
}

void TestJSInvokeAVPlayer::refusedRequests_data()
{
    QTest::addColumn<QJsonObject>("data");
    QTest::newRow("no data") << QJsonObject();
    QTest::newRow("no url") << QJsonObject{{"video", "/a.mp4"}};
    QTest::newRow("empty url") << QJsonObject{{"url", ""}};
    QTest::newRow("url not a text") << QJsonObject{{"url", 5}};
}

void TestJSInvokeAVPlayer::refusedRequests()
{
    QFETCH(QJsonObject, data);
    JSInvokeAVPlayer handler;
    QVERIFY(!handler.onQuery(nullptr, 3, JSInvokeAVPlayer::kMessageName, data, {}));
    QTest::qWait(100);
    QVERIFY(!handler.playerForm()->isVisible());
    QCOMPARE(handler.playerForm()->player()->status(), AVPlayer::PlayStatus_Ready);
    QVERIFY(!handler.isBusy());
}

void TestJSInvokeAVPlayer::failedStartIsReported()
{
    JSInvokeAVPlayer handler;
    // a surface that could not start (it reports when first shown)
    handler.playerForm()->show();
    QVERIFY(QTest::qWaitForWindowExposed(handler.playerForm()));
    handler.playerForm()->onOpenGLInitFinished(false);
    MessageBoxAnswer answer(QStringLiteral("知道了"));
    QVERIFY(handler.onQuery(nullptr, 4, JSInvokeAVPlayer::kMessageName, QJsonObject{{"url", m_longClip}}, {}));
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 15000);
    QCOMPARE(answer.title, QStringLiteral("错误"));
    QCOMPARE(answer.text, QStringLiteral("播放失败，请稍后重试"));
    QCOMPARE(answer.buttons, QStringList {QStringLiteral("知道了")});
    QVERIFY(!handler.isBusy());
    QVERIFY(handler.playerForm()->player()->hostProcess()->state() == QProcess::NotRunning);

    // the next request is not taken for one that plays
    handler.playerForm()->onOpenGLInitFinished(true);
    QVERIFY(handler.onQuery(nullptr, 5, JSInvokeAVPlayer::kMessageName, QJsonObject{{"url", m_longClip}}, {}));
    QTRY_VERIFY(handler.isBusy());
    QCOMPARE(handler.playerForm()->player()->status(), AVPlayer::PlayStatus_Playing);
}

void TestJSInvokeAVPlayer::cancelForgetsOnlyTheKeptQuery()
{
    JSInvokeAVPlayer handler;
    handler.onQuery(nullptr, 7, JSInvokeAVPlayer::kMessageName, QJsonObject(), {});
    QCOMPARE(handler.queryId(), qint64(7));
    handler.onQueryCanceled(8);
    QCOMPARE(handler.queryId(), qint64(7));
    handler.onQueryCanceled(7);
    QCOMPARE(handler.queryId(), qint64(-1));
}

QTEST_MAIN(TestJSInvokeAVPlayer)
#include "tst_jsinvokeavplayer.moc"
