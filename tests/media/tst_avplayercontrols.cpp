// The player window's controls: seeks by the bar's keys and the mouse (the
// picture, the time and the state they show, at full speed too), Space on
// 播放/暂停 and on the bar, Escape (only a full-size window changes), and the
// window closed by × or the window system while it loads, plays or seeks.

#include "AVPlayerFormFixture.h"
#include "DemoServer.h"
#include "DemoTroubleRequest.h"
#include "TestClips.h"
#include "WindowManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestAVPlayerControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void seekWhilePausedShowsAndResumesThere();
    void endKeyShowsTheLastPicture_data();
    void endKeyShowsTheLastPicture();
    void keysSeekAtFullSpeed();
    void seeksReadSeeking_data();
    void seeksReadSeeking();
    void handleDraggedByTheMouse();
    void closedByTheWindowSystem_data();
    void closedByTheWindowSystem();
    void escapeKeepsThePlaying_data();
    void escapeKeepsThePlaying();
    void spaceOnTheBarPausesAndPlays();
    void spacePausesFromTheStart();
    void closedBeforeItsHostConnected();
    void closedWhileItLoadsOrSeeks_data();
    void closedWhileItLoadsOrSeeks();
    void spaceWhileItLoads_data();
    void spaceWhileItLoads();
    void spaceAtTheEndPlaysFromTheStart_data();
    void spaceAtTheEndPlaysFromTheStart();

private:
    QTemporaryDir m_dir;
    QString m_clip;
    QString m_halves;
};

void TestAVPlayerControls::initTestCase()
{
    AVPlayer::setHostProgram(KIV_APP_DIR "/kivavp");
    m_clip = TestClips::make(m_dir.path(), "clip.mp4", QSize(320, 240), 3.0);
    QVERIFY(!m_clip.isEmpty());
    m_halves = halvesClip(m_dir.path());
    QVERIFY(!m_halves.isEmpty());
}

void TestAVPlayerControls::seekWhilePausedShowsAndResumesThere()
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

void TestAVPlayerControls::endKeyShowsTheLastPicture_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("playing") << false;
    QTest::newRow("paused") << true;
}

// End on the bar goes to the end: the last picture of the video is on show
// (not the one of the place it left), paused it stays paused there, playing
// it stops there.
void TestAVPlayerControls::endKeyShowsTheLastPicture()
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
void TestAVPlayerControls::keysSeekAtFullSpeed()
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

void TestAVPlayerControls::seeksReadSeeking_data()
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
void TestAVPlayerControls::seeksReadSeeking()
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
void TestAVPlayerControls::handleDraggedByTheMouse()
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

void TestAVPlayerControls::closedByTheWindowSystem_data()
{
    QTest::addColumn<bool>("playing");
    QTest::newRow("Alt+F4 while it loads") << false;
    QTest::newRow("Alt+F4 while it plays") << true;
}

// Alt+F4 on the player window ends the playback and its host as the
// window's 关闭 does: no sound goes on from a window that is gone.
void TestAVPlayerControls::closedByTheWindowSystem()
{
    QFETCH(bool, playing);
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
    WindowManager::closeAsWindowManager(&form);
    QTRY_VERIFY(!form.isVisible());
    QCOMPARE(form.player()->status(), AVPlayer::PlayStatus_Stopped);
    QCOMPARE(finished.size(), 1);
    QTRY_COMPARE(host->state(), QProcess::NotRunning);
}

// Opened as the page's 播放 opens it, the window has the keyboard on
// 播放/暂停, also when it is opened again after the keyboard was left on ×:
// Space pauses the playing, it does not close the window.
void TestAVPlayerControls::spacePausesFromTheStart()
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
void TestAVPlayerControls::closedBeforeItsHostConnected()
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

void TestAVPlayerControls::closedWhileItLoadsOrSeeks_data()
{
    QTest::addColumn<bool>("seeking");
    QTest::addColumn<QString>("how");
    for (bool seeking : {false, true}) {
        const char *when = seeking ? "while it seeks" : "while it loads";
        QTest::addRow("× %s", when) << seeking << "×";
        QTest::addRow("Alt+F4 %s", when) << seeking << "Alt+F4";
    }
}

// Closed while the school still sends the video slowly, or in the middle of
// a seek: the window goes, the playing ends as at its 关闭 (no error, no
// second report) and its host with it.
void TestAVPlayerControls::closedWhileItLoadsOrSeeks()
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

void TestAVPlayerControls::escapeKeepsThePlaying_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("maximised");
    QTest::newRow("while it loads") << "loads" << false;
    QTest::newRow("while it plays") << "plays" << false;
    QTest::newRow("while it seeks") << "seeks" << false;
    QTest::newRow("while it is paused") << "paused" << false;
    QTest::newRow("full size, while it plays") << "plays" << true;
}

// Escape, from the control with the keyboard, closes nothing and stops
// nothing: the window stays with its video going on as it was (loading,
// playing, seeking or paused), its host with it; a full-size window only
// comes back to its size.
void TestAVPlayerControls::escapeKeepsThePlaying()
{
    QFETCH(QString, when);
    QFETCH(bool, maximised);
    DemoServer school;
    QVERIFY(school.isRunning());
    const bool loading = when == QLatin1String("loads");
    const bool paused = when == QLatin1String("paused");
    QString clip = m_halves;
    if (loading) {
        QVERIFY(demoTrouble(&school, kLesson, QStringLiteral("slow"), 0, 60000));
        clip = school.url(kLesson).toString();
    } else if (!paused) {
        // long enough not to end while it is watched
        clip = TestClips::make(m_dir.path(), "long.mp4", QSize(160, 120), 20.0, false);
        QVERIFY(!clip.isEmpty());
    }
    ClipWindow window(clip);
    AVPlayerForm &form = window.form;
    QSignalSpy finished(&form, &AVPlayerForm::playFinished);
    QSignalSpy errors(form.player(), &AVPlayer::playError);
    if (paused) {
        window.playHalves(true);
        if (QTest::currentTestFailed())
            return;
    } else {
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.play());
        if (loading)
            QTRY_VERIFY_WITH_TIMEOUT(!school.requests(kLesson).isEmpty(), 20000);
        else
            QTRY_COMPARE(window.slider->maximum(), 20);
    }
    if (maximised) {
        form.showMaximized();
        QTRY_VERIFY(form.isMaximized());
    }
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const int from = window.slider->value();
    if (when == QLatin1String("seeks")) {
        window.slider->setFocus();
        QTest::keyClick(window.slider, Qt::Key_Right);
        QCOMPARE(form.player()->status(), AVPlayer::PlayStatus_Seeking);
    } else {
        window.play->setFocus();
    }
    const AVPlayer::PlayStatus before = form.player()->status();
    const QString shown = window.status->text();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(form.isVisible());
    QCOMPARE(form.player()->status(), before);
    QCOMPARE(window.status->text(), shown);
    if (maximised)
        QTRY_VERIFY(!form.isMaximized());
    // the video goes on: a seek is taken, a playing moves on
    if (!loading && !paused) {
        QTRY_COMPARE(window.status->text(), QString("正在播放"));
        QTRY_VERIFY(window.slider->value() > from + (when == QLatin1String("seeks") ? 1 : 0));
    }
    QCOMPARE(form.player()->hostProcess()->state(), QProcess::Running);
    QVERIFY(form.isVisible());
    QCOMPARE(finished.size(), 0);
    QVERIFY(errors.isEmpty());
    form.stop();
}

// With the keyboard on the progress bar (reached by Tab to seek by the
// arrows), the bar is framed, and Space pauses and plays on as 播放/暂停
// does.
void TestAVPlayerControls::spaceOnTheBarPausesAndPlays()
{
    ClipWindow window(m_halves);
    window.playHalves(false);
    if (QTest::currentTestFailed())
        return;
    window.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window.form));
    // the frame's colour, found nowhere on the bar else
    const auto framed = [&window] {
        const QImage bar = window.slider->grab().toImage();
        int marked = 0;
        for (int y = 0; y < bar.height(); ++y) {
            for (int x = 0; x < bar.width(); ++x)
                marked += bar.pixelColor(x, y) == QColor(255, 206, 85);
        }
        return marked;
    };
    QCOMPARE(framed(), 0);
    window.play->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 4 && QApplication::focusWidget() != window.slider; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window.slider);
    QVERIFY2(framed() > window.slider->width(), "the bar with the keyboard shows no frame");
    QTest::keyClick(window.slider, Qt::Key_Space);
    QTRY_COMPARE(window.status->text(), QString("已暂停"));
    QVERIFY(!window.play->isChecked());
    QTest::keyClick(window.slider, Qt::Key_Space);
    QTRY_COMPARE(window.status->text(), QString("正在播放"));
    QVERIFY(window.play->isChecked());
    QCOMPARE(QApplication::focusWidget(), window.slider);
    window.form.stop();
}

void TestAVPlayerControls::spaceWhileItLoads_data()
{
    QTest::addColumn<bool>("slowly");
    QTest::newRow("before its host connected") << false;
    QTest::newRow("while the school sends it slowly") << true;
}

// Space on 播放/暂停 as the window has just begun to play, before its host
// has connected or while the school still sends the video: the pause is
// taken once the host can take it (the window reads 已暂停, not 正在加载
// for ever with a button that no longer answers), the bar seeks from there
// by its keys, and Space plays on.
void TestAVPlayerControls::spaceWhileItLoads()
{
    QFETCH(bool, slowly);
    DemoServer school;
    QVERIFY(school.isRunning());
    if (slowly)
        QVERIFY(demoTrouble(&school, kLesson, QStringLiteral("slow"), 1, 8000));
    ClipWindow window(slowly ? school.url(kLesson).toString() : m_clip);
    QVERIFY(QTest::qWaitForWindowExposed(&window.form));
    QVERIFY(window.form.play());
    if (slowly)
        QTRY_VERIFY_WITH_TIMEOUT(!school.requests(kLesson).isEmpty(), 20000);
    QCOMPARE(window.status->text(), QString("正在加载"));
    window.play->setFocus();
    QTest::keyClick(window.play, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(window.status->text(), QString("已暂停"), 30000);
    QVERIFY(!window.play->isChecked());
    QCOMPARE(window.play->accessibleName(), QString("播放"));
    // paused before the host's first position: the bar knows the length
    // and takes its keys
    QTRY_COMPARE_WITH_TIMEOUT(window.time->text(), QString("00:00/00:03"), 30000);
    window.slider->setFocus();
    QTest::keyClick(window.slider, Qt::Key_End);
    QCOMPARE(window.time->text(), QString("00:03/00:03"));
    QTRY_COMPARE_WITH_TIMEOUT(window.status->text(), QString("已暂停"), 30000);
    QTest::keyClick(window.slider, Qt::Key_Home);
    QCOMPARE(window.time->text(), QString("00:00/00:03"));
    QTRY_COMPARE_WITH_TIMEOUT(window.status->text(), QString("已暂停"), 30000);
    window.play->setFocus();
    QTest::keyClick(window.play, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(window.status->text(), QString("正在播放"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(window.slider->value() >= 1, 30000);
    QVERIFY(window.play->isChecked());
    window.form.stop();
}

void TestAVPlayerControls::spaceAtTheEndPlaysFromTheStart_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("End while playing") << false;
    QTest::newRow("End while paused") << true;
}

// End on the bar, then Space: paused at the end, the video plays out its
// end and stops there; stopped at its end, it plays again from its start
// (the red half), the time from 00:00.
void TestAVPlayerControls::spaceAtTheEndPlaysFromTheStart()
{
    QFETCH(bool, paused);
    ClipWindow window(m_halves);
    window.playHalves(paused);
    if (QTest::currentTestFailed())
        return;
    QSignalSpy finished(&window.form, &AVPlayerForm::playFinished);
    window.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window.form));
    window.slider->setFocus();
    QTest::keyClick(window.slider, Qt::Key_End);
    QTRY_COMPARE(window.time->text(), QString("00:04/00:04"));
    if (paused) {
        QTRY_COMPARE(window.status->text(), QString("已暂停"));
        QTest::keyClick(window.slider, Qt::Key_Space);
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QTRY_COMPARE(window.status->text(), QString("已停止"));
    QCOMPARE(window.time->text(), QString("00:04/00:04"));
    QCOMPARE(window.form.player()->status(), AVPlayer::PlayStatus_Stopped);
    QTest::keyClick(window.slider, Qt::Key_Space);
    // the bar and the time at the start at once, not at the end until the
    // host's first position
    QCOMPARE(window.slider->value(), 0);
    QCOMPARE(window.time->text(), QString("00:00/00:04"));
    QTRY_COMPARE_WITH_TIMEOUT(window.status->text(), QString("正在播放"), 30000);
    QTRY_VERIFY2(isRed(window.shown()), qPrintable(window.shown().name()));
    QVERIFY2(window.slider->value() <= 1, qPrintable(window.time->text()));
    QVERIFY(window.play->isChecked());
    window.form.stop();
}

QTEST_MAIN(TestAVPlayerControls)
#include "tst_avplayercontrols.moc"
