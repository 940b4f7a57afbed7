// The player window: time texts, the letter-boxed surface, playback and the
// error boxes for a missing file, a 404 URL, a damaged or cut-short file and
// a download cut half-way; the window closed by the window system or by
// Escape.

#include "AVPlayerForm.h"
#include "DemoServer.h"
#include "DemoTroubleRequest.h"
#include "MessageBoxAnswer.h"
#include "TestClips.h"
#include "VideoSurface_Opengl.h"
#include "WindowManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QLabel>
#include <QPushButton>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <httplib.h>

#include <thread>


namespace {
// four seconds: red for the first two, blue for the last two
QString halvesClip(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("halves.mp4"));
    if (QFileInfo(path).size() > 0)
        return path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:size=320x240:rate=25:duration=2", "-f",
                  "lavfi", "-i", "color=c=blue:size=320x240:rate=25:duration=2", "-filter_complex",
                  "[0:v][1:v]concat=n=2:v=1:a=0", "-c:v", "libx264", "-preset", "ultrafast", "-g", "10",
                  "-pix_fmt", "yuv420p", path});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return QString();
    return path;
}

bool isBlue(const QColor &c)
{
    return c.blue() > 180 && c.red() < 80 && c.green() < 80;
}

bool isRed(const QColor &c)
{
    return c.red() > 180 && c.blue() < 80 && c.green() < 80;
}

// The player window at 640 x 480 with a clip, its controls at hand.
struct ClipWindow
{
    explicit ClipWindow(const QString &clip)
    {
        form.setUrl(clip);
        form.resize(640, 480);
        form.show();
    }
    // the colour in the middle of the picture on show
    QColor shown() const
    {
        const QImage frame = surface->grabFramebuffer();
        return frame.pixelColor(frame.width() / 2, frame.height() / 2);
    }
    // The halves clip played until its length is known and its first (red)
    // picture is on show; paused there when asked. The caller returns when
    // QTest::currentTestFailed().
    void playHalves(bool paused)
    {
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.play());
        QTRY_COMPARE(surface->textureSize(), QSize(320, 240));
        QTRY_COMPARE(slider->maximum(), 4);
        QTRY_VERIFY2(isRed(shown()), qPrintable(shown().name()));
        if (paused) {
            play->click();
            QTRY_COMPARE(status->text(), QString("已暂停"));
            QVERIFY2(isRed(shown()), qPrintable(shown().name()));
        }
    }

    AVPlayerForm form;
    QLabel *status = form.findChild<QLabel *>("labelStatus");
    QLabel *time = form.findChild<QLabel *>("labelPlayTime");
    QSlider *slider = form.findChild<QSlider *>("sliderPlayProgress");
    QPushButton *play = form.findChild<QPushButton *>("btnPlay");
    VideoSurface_Opengl *surface = form.findChild<VideoSurface_Opengl *>("widgetSurface");
};
}

class TestAVPlayerForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void timeText_data();
    void timeText();
    void surfaceLetterboxes();
    void playsInTheWindow();
    void seekWhilePausedShowsAndResumesThere();
    void endKeyShowsTheLastPicture_data();
    void endKeyShowsTheLastPicture();
    void keysSeekAtFullSpeed();
    void seeksReadSeeking_data();
    void seeksReadSeeking();
    void handleDraggedByTheMouse();
    void titles_data();
    void titles();
    void errorsReachTheUser_data();
    void errorsReachTheUser();
    void oneFrameVideoPlays();
    void nextPlayingStartsEmpty_data();
    void nextPlayingStartsEmpty();
    void closedByTheWindowSystem_data();
    void closedByTheWindowSystem();
    void spacePausesFromTheStart();
    void closedBeforeItsHostConnected();
    void loadsUntilPicturesCome();
    void closedWhileItLoadsOrSeeks_data();
    void closedWhileItLoadsOrSeeks();
    void schoolInTrouble_data();
    void schoolInTrouble();

private:
    QTemporaryDir m_dir;
    QString m_clip;
    QString m_streamedClip;
    QString m_halves;
};

void TestAVPlayerForm::initTestCase()
{
    AVPlayer::setHostProgram(KIV_APP_DIR "/kivavp");
    m_clip = TestClips::make(m_dir.path(), "clip.mp4", QSize(320, 240), 3.0);
    QVERIFY(!m_clip.isEmpty());
    m_halves = halvesClip(m_dir.path());
    QVERIFY(!m_halves.isEmpty());
    // the clip as a server streams it: its index first
    m_streamedClip = m_dir.filePath("streamed.mp4");
    QCOMPARE(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-i", m_clip, "-c", "copy", "-movflags", "+faststart",
                                          m_streamedClip}),
             0);
    QFile clip(m_clip);
    QVERIFY(clip.open(QIODevice::ReadOnly));
    const QByteArray bytes = clip.readAll();
    QFile cut(m_dir.filePath("cut.mp4"));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 3));
    QByteArray noise(64 * 1024, '\0');
    quint32 x = 2463534242u;
    for (char &c : noise) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    QFile damaged(m_dir.filePath("damaged.mp4"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(noise);
    // pictures under a video's name
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(m_dir.filePath("picture.mp4"), "PNG"));
    QVERIFY(picture.save(m_dir.filePath("photo.mp4"), "JPG"));
}

void TestAVPlayerForm::timeText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00:00";
    QTest::newRow("under an hour") << 3599 << "59:59";
    QTest::newRow("one hour") << 3600 << "1:00:00";
    QTest::newRow("hours, minutes, seconds") << 3723 << "1:02:03";
    QTest::newRow("ten hours") << 36000 << "10:00:00";
}

void TestAVPlayerForm::timeText()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(AVPlayerForm::timeText(seconds), text);
}

void TestAVPlayerForm::surfaceLetterboxes()
{
    VideoSurface_Opengl surface;
    surface.resize(1280, 720);
    surface.show();
    QVERIFY(QTest::qWaitForWindowExposed(&surface));
    QByteArray pixels(640 * 480 * 3, '\x40');
    surface.updateFrame(reinterpret_cast<const uchar *>(pixels.constData()), 640, 480);
    QCOMPARE(surface.textureSize(), QSize(640, 480));
    QCOMPARE(surface.scaleX() * 1280, 960.0f); // 960 x 720, centred
    QCOMPARE(surface.scaleY(), 1.0f);
    QByteArray wide(800 * 200 * 3, '\x40');
    surface.updateFrame(reinterpret_cast<const uchar *>(wide.constData()), 800, 200);
    QCOMPARE(surface.scaleX(), 1.0f);
    QCOMPARE(surface.scaleY() * 720, 320.0f);
}

void TestAVPlayerForm::playsInTheWindow()
{
    AVPlayerForm form;
    QSignalSpy finished(&form, &AVPlayerForm::playFinished);
    form.setUrl(m_clip);
    QCOMPARE(form.findChild<QLabel *>("labelUrl")->text(), QString("clip.mp4"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.play());
    // until the first picture is on show
    QCOMPARE(form.findChild<QLabel *>("labelStatus")->text(), QString("正在加载"));
    QVERIFY(form.findChild<QPushButton *>("btnPlay")->isChecked());
    QTRY_COMPARE(form.findChild<QLabel *>("labelStatus")->text(), QString("正在播放"));

    auto *surface = form.findChild<VideoSurface_Opengl *>("widgetSurface");
    QTRY_COMPARE(surface->textureSize(), QSize(320, 240));
    QTRY_COMPARE(form.findChild<QLabel *>("labelPlayTime")->text(), QString("00:01/00:03"));
    QCOMPARE(form.findChild<QSlider *>("sliderPlayProgress")->maximum(), 3);

    // pause and resume through the play button
    form.findChild<QPushButton *>("btnPlay")->click();
    QTRY_COMPARE(form.findChild<QLabel *>("labelStatus")->text(), QString("已暂停"));
    form.findChild<QPushButton *>("btnPlay")->click();
    QTRY_COMPARE(form.findChild<QLabel *>("labelStatus")->text(), QString("正在播放"));

    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 6000);
    QCOMPARE(finished.first().at(0).toBool(), true);
    QCOMPARE(form.findChild<QLabel *>("labelStatus")->text(), QString("已停止"));
    // the window keeps showing where the video ended
    QCOMPARE(form.findChild<QLabel *>("labelPlayTime")->text(), QString("00:03/00:03"));
    QCOMPARE(form.findChild<QSlider *>("sliderPlayProgress")->value(), 3);

    // played again and stopped by the teacher: back at the start
    QVERIFY(form.play());
    QTRY_COMPARE(form.findChild<QLabel *>("labelPlayTime")->text(), QString("00:01/00:03"));
    form.findChild<QPushButton *>("btnStop")->click();
    QCOMPARE(form.findChild<QLabel *>("labelStatus")->text(), QString("已停止"));
    QCOMPARE(form.findChild<QLabel *>("labelPlayTime")->text(), QString("00:00/00:00"));
}

void TestAVPlayerForm::seekWhilePausedShowsAndResumesThere()
{
    ClipWindow window(m_halves);
    window.playHalves(true);
    if (QTest::currentTestFailed())
        return;
    QLabel *status = window.status, *time = window.time;
    QSlider *slider = window.slider;
    const auto shown = [&window] { return window.shown(); };

    // a click at three quarters of the bar: the picture of the blue half,
    // the time of the new place, still paused
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() * 3 / 4, slider->height() / 2));
    QTRY_COMPARE(time->text(), QString("00:03/00:04"));
    QTRY_VERIFY2(isBlue(shown()), qPrintable(shown().name()));
    QTRY_COMPARE(status->text(), QString("已暂停"));
    QCOMPARE(slider->value(), 3);

    // by keys on the bar the same: back to the start (red), on to 3 s (blue)
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    QTRY_COMPARE(time->text(), QString("00:00/00:04"));
    QTRY_VERIFY2(isRed(shown()), qPrintable(shown().name()));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(slider, Qt::Key_Right);
    QTRY_COMPARE(time->text(), QString("00:03/00:04"));
    QTRY_VERIFY2(isBlue(shown()), qPrintable(shown().name()));
    QTRY_COMPARE(status->text(), QString("已暂停"));

    // resumed: on from there, not from where it was paused
    QSignalSpy progress(&window.form, &AVPlayerForm::playProgress);
    window.play->click();
    QTRY_COMPARE(status->text(), QString("正在播放"));
    QTRY_VERIFY(!progress.isEmpty());
    QVERIFY2(progress.first().at(0).toInt() >= 3, qPrintable(progress.first().at(0).toString()));
    QVERIFY(isBlue(shown()));
}

void TestAVPlayerForm::endKeyShowsTheLastPicture_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("playing") << false;
    QTest::newRow("paused") << true;
}

// End on the bar goes to the end: the last picture of the video is on show
// (not the one of the place it left), paused it stays paused there, playing
// it stops there.
void TestAVPlayerForm::endKeyShowsTheLastPicture()
{
    QFETCH(bool, paused);
    ClipWindow window(m_halves);
    QSignalSpy finished(&window.form, &AVPlayerForm::playFinished);
    window.playHalves(paused);
    if (QTest::currentTestFailed())
        return;
    QLabel *status = window.status;
    const auto shown = [&window] { return window.shown(); };
    window.slider->setFocus();
    QTest::keyClick(window.slider, Qt::Key_End);
    QTRY_COMPARE(window.time->text(), QString("00:04/00:04"));
    if (paused) {
        QTRY_VERIFY2(isBlue(shown()), qPrintable(shown().name()));
        QTRY_COMPARE(status->text(), QString("已暂停"));
        QCOMPARE(finished.size(), 0);
    } else {
        QTRY_COMPARE(finished.size(), 1);
        QTRY_VERIFY2(isBlue(shown()), qPrintable(shown().name()));
        QCOMPARE(status->text(), QString("已停止"));
    }
}

// Right pressed five times in a row while the video plays, faster than the
// host answers: the time shows the new place at once, every press counts,
// and the positions the host sends from the place it left never pull the
// bar back.
void TestAVPlayerForm::keysSeekAtFullSpeed()
{
    const QString clip = TestClips::make(m_dir.path(), "long.mp4", QSize(160, 120), 20.0, false);
    QVERIFY(!clip.isEmpty());
    AVPlayerForm form;
    form.setUrl(clip);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *status = form.findChild<QLabel *>("labelStatus");
    auto *time = form.findChild<QLabel *>("labelPlayTime");
    auto *slider = form.findChild<QSlider *>("sliderPlayProgress");
    QVERIFY(form.play());
    QTRY_COMPARE(time->text(), QString("00:01/00:20"));
    slider->setFocus();
    const int from = slider->value();
    QSignalSpy progress(&form, &AVPlayerForm::playProgress);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(time->text(), AVPlayerForm::timeText(from + 5) + QStringLiteral("/00:20"));
    QCOMPARE(slider->value(), from + 5);
    progress.clear();
    QTRY_VERIFY(progress.size() >= 4);
    for (const QList<QVariant> &shown : qAsConst(progress))
        QVERIFY2(shown.at(0).toInt() >= from + 5, qPrintable(QString("%1 after seeking to %2")
                                                                 .arg(shown.at(0).toInt()).arg(from + 5)));
    QCOMPARE(status->text(), QString("正在播放"));
}

void TestAVPlayerForm::seeksReadSeeking_data()
{
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QString>("how");
    for (bool paused : {false, true}) {
        const char *state = paused ? "paused" : "playing";
        QTest::addRow("%s, Right", state) << paused << "Right";
        QTest::addRow("%s, Home", state) << paused << "Home";
        QTest::addRow("%s, click", state) << paused << "click";
        QTest::addRow("%s, drag", state) << paused << "drag";
    }
}

// A seek by keys or mouse reads 跳转中 from the moment it is asked until the
// host has taken it, then the state it was in again (playing or paused).
void TestAVPlayerForm::seeksReadSeeking()
{
    QFETCH(bool, paused);
    QFETCH(QString, how);
    ClipWindow window(m_halves);
    window.playHalves(paused);
    if (QTest::currentTestFailed())
        return;
    QLabel *status = window.status;
    QSlider *slider = window.slider;
    const QString before = paused ? QStringLiteral("已暂停") : QStringLiteral("正在播放");
    QTRY_COMPARE(status->text(), before);
    // what the label reads after each change of state the player reports
    QStringList read;
    connect(window.form.player(), &AVPlayer::stateChange, slider, [&read, status] { read << status->text(); });
    const auto mouse = [slider](QEvent::Type type, int x) {
        const QPoint at(x, slider->height() / 2);
        QMouseEvent event(type, at, slider->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    };
    slider->setFocus();
    if (how == QLatin1String("Home")) {
        // from a place past the start
        QTest::keyClick(slider, Qt::Key_Right);
        QTRY_COMPARE(status->text(), before);
        read.clear();
    }
    if (how == QLatin1String("Right")) {
        QTest::keyClick(slider, Qt::Key_Right);
    } else if (how == QLatin1String("Home")) {
        QTest::keyClick(slider, Qt::Key_Home);
    } else if (how == QLatin1String("click")) {
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() / 2, slider->height() / 2));
    } else {
        mouse(QEvent::MouseButtonPress, slider->width() / 4);
        QCOMPARE(status->text(), QString("跳转中"));
        mouse(QEvent::MouseMove, slider->width() * 5 / 8);
        mouse(QEvent::MouseButtonRelease, slider->width() * 5 / 8);
    }
    // asked, not yet taken: the host's answer comes through the event loop
    QCOMPARE(status->text(), QString("跳转中"));
    QTRY_COMPARE(status->text(), before);
    QVERIFY2(read.contains(QStringLiteral("跳转中")), qPrintable(read.join(',')));
    QCOMPARE(read.last(), before);
    QVERIFY(!window.form.player()->seekInFlight());
    QCOMPARE(window.play->isChecked(), !paused);
}

// The bar's handle dragged by the mouse follows it, the time with it, and
// the video goes where it is let go (paused, it stays paused there).
void TestAVPlayerForm::handleDraggedByTheMouse()
{
    ClipWindow window(m_halves);
    window.playHalves(true);
    if (QTest::currentTestFailed())
        return;
    QLabel *status = window.status, *time = window.time;
    QSlider *slider = window.slider;
    const auto shown = [&window] { return window.shown(); };
    const auto mouse = [slider](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        const QPoint at(x, slider->height() / 2);
        QMouseEvent event(type, at, slider->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    };
    mouse(QEvent::MouseButtonPress, 2, Qt::LeftButton);
    QTRY_COMPARE(time->text(), QString("00:00/00:04"));
    for (int x = 2; x <= slider->width() * 4 / 5; x += 7)
        mouse(QEvent::MouseMove, x, Qt::LeftButton);
    QCOMPARE(slider->value(), 3);
    QCOMPARE(time->text(), QString("00:03/00:04"));
    mouse(QEvent::MouseButtonRelease, slider->width() * 4 / 5, Qt::NoButton);
    QTRY_VERIFY2(isBlue(shown()), qPrintable(shown().name()));
    QCOMPARE(time->text(), QString("00:03/00:04"));
    QTRY_COMPARE(status->text(), QString("已暂停"));
}

void TestAVPlayerForm::titles_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("server's name") << "https://h/video/10086/1797129796205_20261213091500.mp4" << ""
                                   << "20261213091500.mp4";
    QTest::newRow("title given") << "https://h/video/10086/1797129796205_take.mp4" << "三角形的面积" << "三角形的面积";
    QTest::newRow("blank title") << "https://h/video/10086/1797129796205_take.mp4" << "  " << "take.mp4";
    QTest::newRow("query and fragment") << "https://h/v/1797129796205-a.mp4?sign=1#t=2" << "" << "a.mp4";
    QTest::newRow("short number is part of the name") << "https://h/v/2024_review.mp4" << "" << "2024_review.mp4";
    QTest::newRow("local file") << "/tmp/questionRecord/20261213091500.mp4" << "" << "20261213091500.mp4";
    QTest::newRow("markup in the title") << "https://h/v/a.mp4" << "<b>课</b>" << "<b>课</b>";
}

void TestAVPlayerForm::titles()
{
    QFETCH(QString, url);
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QCOMPARE(AVPlayerForm::displayTitle(url, title), shown);
    AVPlayerForm form;
    form.setUrl(url, title);
    auto *label = form.findChild<QLabel *>("labelUrl");
    QCOMPARE(label->text(), shown);
    QCOMPARE(label->textFormat(), Qt::PlainText);
}

void TestAVPlayerForm::errorsReachTheUser_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/video.mp4")
                                  << QStringLiteral("播放过程中发生错误: 播放异常\n错误码:604") << QStringLiteral("播放异常");
    QTest::newRow("404") << QStringLiteral("http://127.0.0.1:%1/video/missing.mp4")
                         << QStringLiteral("播放过程中发生错误: 找不到文件\n错误码:404") << QStringLiteral("找不到文件");
    // on disk: no media at all, and a clip whose download stopped at a third
    const QString damaged = QStringLiteral("播放过程中发生错误: 文件已损坏或不完整，无法播放\n错误码:605");
    QTest::newRow("damaged file") << m_dir.filePath("damaged.mp4") << damaged
                                  << QStringLiteral("文件已损坏或不完整，无法播放");
    QTest::newRow("file cut short") << m_dir.filePath("cut.mp4") << damaged
                                    << QStringLiteral("文件已损坏或不完整，无法播放");
    // a picture shows no video: it is not left on show at 0 s without a word
    QTest::newRow("PNG picture") << m_dir.filePath("picture.mp4") << damaged
                                 << QStringLiteral("文件已损坏或不完整，无法播放");
    QTest::newRow("JPEG picture") << m_dir.filePath("photo.mp4") << damaged
                                  << QStringLiteral("文件已损坏或不完整，无法播放");
    // the school's connection cut half-way through the video
    QTest::newRow("download cut") << QStringLiteral("http://127.0.0.1:%1/video/cut.mp4")
                                  << QStringLiteral("播放过程中发生错误: 视频读取中断，请检查网络后重试\n错误码:606")
                                  << QStringLiteral("视频读取中断，请检查网络后重试");
}

void TestAVPlayerForm::errorsReachTheUser()
{
    QFETCH(QString, url);
    QFETCH(QString, message);
    QFETCH(QString, text);
    httplib::Server http;
    // the whole clip announced, its first half sent, then the connection cut
    QFile streamed(m_streamedClip);
    QVERIFY(streamed.open(QIODevice::ReadOnly));
    const QByteArray whole = streamed.readAll();
    http.Get("/video/cut.mp4", [whole](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(size_t(whole.size()), "video/mp4",
                                 [whole](size_t offset, size_t length, httplib::DataSink &sink) {
                                     const size_t half = size_t(whole.size()) / 2;
                                     if (offset >= half)
                                         return false;
                                     return sink.write(whole.constData() + offset, std::min(length, half - offset));
                                 });
    });
    http.Get(".*", [](const httplib::Request &, httplib::Response &res) { res.status = 404; });
    const int port = http.bind_to_any_port("127.0.0.1");
    std::thread server([&] { http.listen_after_bind(); });
    if (url.contains("%1"))
        url = url.arg(port);

    AVPlayerForm form;
    QSignalSpy finished(&form, &AVPlayerForm::playFinished);
    form.setUrl(url);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    MessageBoxAnswer answer(QStringLiteral("好的"));
    QVERIFY(form.play());
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 10000);
    http.stop();
    server.join();
    QCOMPARE(answer.text, message);
    QCOMPARE(answer.buttons, QStringList {"好的"});
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(finished.first().at(1).toString(), text);
    QCOMPARE(form.findChild<QLabel *>("labelStatus")->text(), QString("已停止"));
    QTest::qWait(300);
    QCOMPARE(finished.size(), 1); // the host's own exit adds nothing
}

// A video of a single picture is a video: it shows and ends as any other.
void TestAVPlayerForm::oneFrameVideoPlays()
{
    const QString clip = m_dir.filePath("one.mp4");
    QCOMPARE(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:size=160x120:d=1",
                                          "-frames:v", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip}),
             0);
    ClipWindow window(clip);
    QSignalSpy finished(&window.form, &AVPlayerForm::playFinished);
    QSignalSpy errors(window.form.player(), &AVPlayer::playError);
    QVERIFY(QTest::qWaitForWindowExposed(&window.form));
    QVERIFY(window.form.play());
    QTRY_COMPARE(window.surface->textureSize(), QSize(160, 120));
    QTRY_VERIFY2(isBlue(window.shown()), qPrintable(window.shown().name()));
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toBool(), true);
    QVERIFY(errors.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestAVPlayerForm::nextPlayingStartsEmpty_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("played again by 播放") << true;
    QTest::newRow("another video") << false;
}

// The next playing (the same video again or another one) shows an empty
// picture until its own first picture comes, never the last picture of the
// video before.
void TestAVPlayerForm::nextPlayingStartsEmpty()
{
    QFETCH(bool, byButton);
    ClipWindow window(m_halves);
    window.playHalves(true);
    if (QTest::currentTestFailed())
        return;
    window.form.stop();
    QVERIFY(isRed(window.shown()));
    if (byButton) {
        window.play->click();
    } else {
        window.form.setUrl(m_clip);
        QVERIFY(window.form.play());
    }
    QCOMPARE(window.status->text(), QString("正在加载"));
    const QColor empty = window.shown();
    QVERIFY2(qMax(empty.red(), qMax(empty.green(), empty.blue())) < 40, qPrintable(empty.name()));
    QTRY_COMPARE(window.status->text(), QString("正在播放"));
    window.form.stop();
}

void TestAVPlayerForm::closedByTheWindowSystem_data()
{
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Alt+F4 while it loads") << false << false;
    QTest::newRow("Alt+F4 while it plays") << true << false;
    QTest::newRow("Escape while it loads") << false << true;
    QTest::newRow("Escape while it plays") << true << true;
}

// Alt+F4 or Escape on the player window ends the playback and its host as
// the window's 关闭 does: no sound goes on from a window that is gone.
void TestAVPlayerForm::closedByTheWindowSystem()
{
    QFETCH(bool, playing);
    QFETCH(bool, byEscape);
    AVPlayerForm form;
    QSignalSpy finished(&form, &AVPlayerForm::playFinished);
    form.setUrl(m_clip);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.play());
    QProcess *host = form.player()->hostProcess();
    if (playing)
        QTRY_COMPARE(form.findChild<QLabel *>("labelPlayTime")->text(), QString("00:01/00:03"));
    QCOMPARE(finished.size(), 0);
    if (byEscape) {
        // as the keyboard has it: from the control with the focus
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.findChild<QPushButton *>("btnPlay")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
        WindowManager::closeAsWindowManager(&form);
    }
    QTRY_VERIFY(!form.isVisible());
    QCOMPARE(form.player()->status(), AVPlayer::PlayStatus_Stopped);
    QCOMPARE(finished.size(), 1);
    QTRY_COMPARE(host->state(), QProcess::NotRunning);
}

// Opened as the page's 播放 opens it, the window has the keyboard on
// 播放/暂停, also when it is opened again after the keyboard was left on ×:
// Space pauses the playing, it does not close the window.
void TestAVPlayerForm::spacePausesFromTheStart()
{
    AVPlayerForm form;
    form.setUrl(m_clip);
    auto *play = form.findChild<QPushButton *>("btnPlay");
    for (int round = 0; round < 2; ++round) {
        form.hide();
        form.showNormal();
        QVERIFY(form.play());
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // the window's keyboard
        QTRY_COMPARE(form.focusWidget(), play);
        QTRY_COMPARE(form.player()->status(), AVPlayer::PlayStatus_Playing);
        QTRY_VERIFY(form.findChild<QLabel *>("labelPlayTime")->text() != QString("00:00/00:00"));
        QTest::keyClick(form.focusWidget(), Qt::Key_Space);
        QVERIFY(form.isVisible());
        QTRY_COMPARE(form.player()->status(), AVPlayer::PlayStatus_Paused);
        form.stop();
        form.findChild<QPushButton *>("btnClose")->setFocus();
    }
    form.close();
    QTRY_COMPARE(form.player()->hostProcess()->state(), QProcess::NotRunning);
}

// Closed the moment it opened, before its host has connected: the host ends
// with the window, it does not play on unseen until its wait for the
// connection (ten seconds) runs out.
void TestAVPlayerForm::closedBeforeItsHostConnected()
{
    AVPlayerForm form;
    form.setUrl(m_clip);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.play());
    QProcess *host = form.player()->hostProcess();
    QElapsedTimer clock;
    clock.start();
    form.findChild<QPushButton *>("btnClose")->click();
    QVERIFY(!form.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(host->state(), QProcess::NotRunning, 20000);
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QString("the host ended %1 ms after the close").arg(clock.elapsed())));
    QCOMPARE(form.player()->status(), AVPlayer::PlayStatus_Stopped);
}

namespace {
// the demo school's video of a chat message: 3 s, 320 x 240, with sound
const QString kLesson = QStringLiteral("/media/lesson02.mp4");
}

// A video the school sends slowly: the window says it loads until the
// first picture is on show, and only then that it plays; the button offers
// the pause all along.
void TestAVPlayerForm::loadsUntilPicturesCome()
{
    DemoServer school;
    QVERIFY(school.isRunning());
    QVERIFY(demoTrouble(&school, kLesson, QStringLiteral("slow"), 0, 6000));
    ClipWindow window(school.url(kLesson).toString());
    QVERIFY(QTest::qWaitForWindowExposed(&window.form));
    QVERIFY(window.form.play());
    QCOMPARE(window.status->text(), QString("正在加载"));
    QVERIFY(window.play->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(window.status->text() != QString("正在加载"), 30000);
    // it turned with the first picture
    QCOMPARE(window.status->text(), QString("正在播放"));
    QCOMPARE(window.surface->textureSize(), QSize(320, 240));
}

void TestAVPlayerForm::closedWhileItLoadsOrSeeks_data()
{
    QTest::addColumn<bool>("seeking");
    QTest::addColumn<QString>("how");
    for (bool seeking : {false, true}) {
        const char *when = seeking ? "while it seeks" : "while it loads";
        QTest::addRow("× %s", when) << seeking << "×";
        QTest::addRow("Escape %s", when) << seeking << "Escape";
        QTest::addRow("Alt+F4 %s", when) << seeking << "Alt+F4";
    }
}

// Closed while the school still sends the video slowly, or in the middle of
// a seek: the window goes, the playing ends as at its 关闭 (no error, no
// second report) and its host with it.
void TestAVPlayerForm::closedWhileItLoadsOrSeeks()
{
    QFETCH(bool, seeking);
    QFETCH(QString, how);
    DemoServer school;
    QVERIFY(school.isRunning());
    QVERIFY(demoTrouble(&school, kLesson, QStringLiteral("slow"), 0, 60000));
    ClipWindow window(seeking ? m_halves : school.url(kLesson).toString());
    AVPlayerForm &form = window.form;
    QSignalSpy finished(&form, &AVPlayerForm::playFinished);
    QSignalSpy errors(form.player(), &AVPlayer::playError);
    if (seeking) {
        window.playHalves(false);
        if (QTest::currentTestFailed())
            return;
    } else {
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.play());
    }
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    if (seeking) {
        window.slider->setFocus();
        QTest::keyClick(window.slider, Qt::Key_Right);
        QCOMPARE(form.player()->status(), AVPlayer::PlayStatus_Seeking);
    } else {
        // the host has asked the school for the video
        QTRY_VERIFY_WITH_TIMEOUT(!school.requests(kLesson).isEmpty(), 20000);
        QCOMPARE(window.status->text(), QString("正在加载"));
    }
    QProcess *host = form.player()->hostProcess();
    if (how == QLatin1String("×"))
        form.findChild<QPushButton *>("btnClose")->click();
    else if (how == QLatin1String("Escape"))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
        WindowManager::closeAsWindowManager(&form);
    QTRY_VERIFY(!form.isVisible());
    QCOMPARE(form.player()->status(), AVPlayer::PlayStatus_Stopped);
    QTRY_COMPARE_WITH_TIMEOUT(host->state(), QProcess::NotRunning, 10000);
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toBool(), true);
    QVERIFY(errors.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestAVPlayerForm::schoolInTrouble_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message");
    // the connection closed half-way through the video
    QTest::newRow("cut") << "cut" << QStringLiteral("播放过程中发生错误: 视频读取中断，请检查网络后重试\n错误码:606");
    // a web page in place of the video
    QTest::newRow("no video") << "garbage"
                              << QStringLiteral("播放过程中发生错误: 文件已损坏或不完整，无法播放\n错误码:605");
    // a picture in place of the video
    QTest::newRow("picture") << "picture"
                             << QStringLiteral("播放过程中发生错误: 文件已损坏或不完整，无法播放\n错误码:605");
}

// The school's trouble with a video reaches the teacher as a Chinese error,
// the window stops; it never stays playing.
void TestAVPlayerForm::schoolInTrouble()
{
    QFETCH(QString, mode);
    QFETCH(QString, message);
    DemoServer school;
    QVERIFY(school.isRunning());
    QVERIFY(demoTrouble(&school, kLesson, mode));
    ClipWindow window(school.url(kLesson).toString());
    QSignalSpy finished(&window.form, &AVPlayerForm::playFinished);
    QVERIFY(QTest::qWaitForWindowExposed(&window.form));
    MessageBoxAnswer answer(QStringLiteral("好的"));
    QVERIFY(window.form.play());
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 30000);
    QCOMPARE(answer.title, QStringLiteral("错误"));
    QCOMPARE(answer.text, message);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(window.status->text(), QString("已停止"));
    QVERIFY(!window.play->isChecked());
}

QTEST_MAIN(TestAVPlayerForm)
#include "tst_avplayerform.moc"
