// The player window: time texts, the letter-boxed surface, playback, the
// title, and the error boxes for a missing file, a 404 URL, a damaged or
// cut-short file, a picture and a download cut half-way or sent slowly by
// the school.

#include "AVPlayerFormFixture.h"
#include "DemoServer.h"
#include "DemoTroubleRequest.h"
#include "MessageBoxAnswer.h"
#include "TestClips.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <httplib.h>

#include <thread>

class TestAVPlayerForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void timeText_data();
    void timeText();
    void surfaceLetterboxes();
    void playsInTheWindow();
    void titles_data();
    void titles();
    void errorsReachTheUser_data();
    void errorsReachTheUser();
    void oneFrameVideoPlays();
    void hostKilledWhilePlaying();
    void nextPlayingStartsEmpty_data();
    void nextPlayingStartsEmpty();
    void loadsUntilPicturesCome();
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
    // the same cut half-way: its index whole, half of its pictures missing
    QFile streamedFile(m_streamedClip);
    QVERIFY(streamedFile.open(QIODevice::ReadOnly));
    const QByteArray streamed = streamedFile.readAll();
    QFile streamedCut(m_dir.filePath("streamed-cut.mp4"));
    QVERIFY(streamedCut.open(QIODevice::WriteOnly));
    streamedCut.write(streamed.left(streamed.size() / 2));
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
    // its index first: it would play its first half and stop there as at
    // its end, on disk and as the school sends it (the half it has)
    QTest::newRow("indexed file cut short") << m_dir.filePath("streamed-cut.mp4") << damaged
                                            << QStringLiteral("文件已损坏或不完整，无法播放");
    QTest::newRow("indexed file sent cut short") << QStringLiteral("http://127.0.0.1:%1/video/short.mp4") << damaged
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
    // the school's copy is cut short: its first half sent as the whole
    http.Get("/video/short.mp4", [whole](const httplib::Request &, httplib::Response &res) {
        res.set_content(whole.constData(), size_t(whole.size() / 2), "video/mp4");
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

// The host killed while it plays (as the system kills a process): a Chinese
// error, the window stops, and the next 播放 plays the video again.
void TestAVPlayerForm::hostKilledWhilePlaying()
{
    const QString clip = TestClips::make(m_dir.path(), "long.mp4", QSize(160, 120), 20.0, false);
    QVERIFY(!clip.isEmpty());
    ClipWindow window(clip);
    QSignalSpy finished(&window.form, &AVPlayerForm::playFinished);
    QVERIFY(QTest::qWaitForWindowExposed(&window.form));
    QVERIFY(window.form.play());
    QTRY_COMPARE(window.time->text(), QString("00:01/00:20"));
    MessageBoxAnswer answer(QStringLiteral("好的"));
    QProcess *host = window.form.player()->hostProcess();
    host->kill();
    QTRY_VERIFY_WITH_TIMEOUT(answer.answered, 10000);
    QCOMPARE(answer.title, QStringLiteral("错误"));
    QCOMPARE(answer.text, QStringLiteral("播放过程中发生错误: 播放器异常，请稍后重试\n错误码:601"));
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(window.status->text(), QString("已停止"));
    QVERIFY(!window.play->isChecked());

    window.play->click();
    QTRY_COMPARE(window.status->text(), QString("正在播放"));
    QTRY_COMPARE(window.time->text(), QString("00:01/00:20"));
    QCOMPARE(window.surface->textureSize(), QSize(160, 120));
    window.form.stop();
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

void TestAVPlayerForm::schoolInTrouble_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message");
    // the connection closed half-way through the video
    QTest::newRow("cut") << "cut" << QStringLiteral("播放过程中发生错误: 视频读取中断，请检查网络后重试\n错误码:606");
    // the first half of the video sent as the whole of it
    QTest::newRow("first half as the whole")
        << "truncated" << QStringLiteral("播放过程中发生错误: 文件已损坏或不完整，无法播放\n错误码:605");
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
