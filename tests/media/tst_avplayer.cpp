// AVPlayer: the host's output lines as the player reads them (with a stand-in
// host that prints prepared output), and real playback through kivavp.

#include "AVPlayer.h"
#include "TestClips.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(AVPlayer::PlayStatus)

namespace {

// The bytes a process has written to its standard output that the reader
// (the player) has not taken yet, or -1 when that cannot be seen.
int unreadOutput(qint64 pid)
{
    const int fd = ::open(qPrintable(QStringLiteral("/proc/%1/fd/1").arg(pid)), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int bytes = -1;
    if (::ioctl(fd, FIONREAD, &bytes) < 0)
        bytes = -1;
    ::close(fd);
    return bytes;
}

} // namespace

class TestAVPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void playNeedsUrlAndIdlePlayer();
    void playersMadeAtOnceHaveNamesOfTheirOwn();
    void outputLines_data();
    void outputLines();
    void pauseRequestOutlivesPositionLines();
    void startsWithPictureOrPosition_data();
    void startsWithPictureOrPosition();
    void playbackThroughHost();
    void nextSessionSurvivesPreviousHost();
    void missingFileHundredTimes();
    void stuckHostNeverHoldsThePlayer_data();
    void stuckHostNeverHoldsThePlayer();

private:
    QString writeOutput(const QByteArray &output, bool exitEarly);

    QTemporaryDir m_dir;
    QString m_clip;
    QString m_fakeHost;
    int m_outputs = 0;
};

void TestAVPlayer::initTestCase()
{
    qRegisterMetaType<AVPlayer::PlayStatus>();
    m_clip = TestClips::make(m_dir.path(), "clip.mp4", QSize(320, 240), 3.0);
    QVERIFY(!m_clip.isEmpty());
    // prints the file named by the URL argument and marks it printed (".written"),
    // then stays (or ends with 13, or prints the file's ".repeat" companion
    // every 0.1 s)
    m_fakeHost = m_dir.filePath("fakehost");
    QFile script(m_fakeHost);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ncat \"$3\"\n: > \"$3.written\"\nif [ -e \"$3.exit\" ]; then exit 13; fi\n"
                 "if [ -e \"$3.repeat\" ]; then while :; do cat \"$3.repeat\"; sleep 0.1; done; fi\nsleep 10\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
}

QString TestAVPlayer::writeOutput(const QByteArray &output, bool exitEarly)
{
    const QString path = m_dir.filePath(QStringLiteral("out%1.txt").arg(++m_outputs));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(output);
    if (exitEarly) {
        QFile e(path + ".exit");
        e.open(QIODevice::WriteOnly);
    }
    return path;
}

void TestAVPlayer::playNeedsUrlAndIdlePlayer()
{
    AVPlayer::setHostProgram(m_fakeHost);
    AVPlayer player;
    QCOMPARE(player.status(), AVPlayer::PlayStatus_Ready);
    QVERIFY(!player.play());
    QCOMPARE(player.status(), AVPlayer::PlayStatus_Ready);

    QVERIFY(player.setUrl(writeOutput("", false)));
    QVERIFY(player.play());
    QCOMPARE(player.status(), AVPlayer::PlayStatus_Playing);
    const QString name = player.controlSocketName();
    QVERIFY(!player.play());
    QVERIFY(!player.setUrl("other"));
    QCOMPARE(player.controlSocketName(), name);
}

// Players made and started in the same moment (the desk's and a page's, or
// those of two programs) each listen on their own socket and give their
// host a frame segment of their own.
void TestAVPlayer::playersMadeAtOnceHaveNamesOfTheirOwn()
{
    AVPlayer::setHostProgram(m_fakeHost);
    const QString clip = writeOutput("", false);
    std::vector<std::unique_ptr<AVPlayer>> players;
    for (int i = 0; i < 3; ++i)
        players.push_back(std::make_unique<AVPlayer>());
    QSet<QString> names;
    for (const auto &player : players) {
        QVERIFY(player->setUrl(clip));
        QVERIFY(player->play());
        const QStringList args = player->hostProcess()->arguments();
        QCOMPARE(args.size(), 5);
        // the control socket's name and the segment's key
        names << args.at(3) << args.at(4);
        QCOMPARE(args.at(3), player->controlSocketName());
    }
    QCOMPARE(names.size(), 6);
    for (const QString &name : qAsConst(names))
        QVERIFY2(name.contains(QString::number(QCoreApplication::applicationPid())), qPrintable(name));
}

void TestAVPlayer::outputLines_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("exitEarly");
    QTest::addColumn<double>("duration");
    QTest::addColumn<int>("status");
    // -1: none; 0 of its length as soon as the length is known
    QTest::addColumn<int>("lastProgress");
    QTest::addColumn<int>("errorCode");    // 0: none
    QTest::addColumn<QString>("errorText");

    const QByteArray d10 = "  Duration: 00:00:10.00, start: 0.000000, bitrate: 100 kb/s\r\n";
    QTest::newRow("hours, minutes, seconds") << QByteArray("Duration: 01:02:03.45, start: 0\r\n") << false << 3723.45 << 3 << 0 << 0 << "";
    QTest::newRow("N/A, then a later duration line") << QByteArray("Duration: N/A, start\r\n" + d10) << false << 10.0 << 3 << 0 << 0 << "";
    QTest::newRow("position before any duration") << QByteArray("status: 1.000 END\r\n" + d10) << false << 10.0 << 3 << 0 << 0 << "";
    QTest::newRow("rising positions") << QByteArray(d10 + "status: 1.000 END\r\nstatus: 2.500 END\r\n") << false << 10.0 << 3 << 2 << 0 << "";
    QTest::newRow("0.3 s back: end of media") << QByteArray(d10 + "status: 5.000 END\r\nstatus: 4.700 END\r\n") << false << 10.0 << 8 << 5 << 0 << "";
    QTest::newRow("2 s back: a seek, playing on") << QByteArray(d10 + "status: 5.000 END\r\nstatus: 3.000 END\r\n") << false << 10.0 << 3 << 3 << 0 << "";
    QTest::newRow("no line end at all") << QByteArray("Duration: 00:00:10.00, start") << false << 0.0 << 3 << -1 << 0 << "";
    QTest::newRow("404") << QByteArray(d10 + "http://h/a.mp4: Server returned 404 Not Found\r\n") << false << 10.0 << 8 << 0 << 404 << "找不到文件";
    QTest::newRow("host name") << QByteArray("Failed to resolve hostname h: No address associated with hostname\r\n") << false << 0.0 << 8 << -1 << 600 << "网络异常";
    QTest::newRow("unknown error") << QByteArray("x: Unknown error\r\n") << false << 0.0 << 8 << -1 << 602 << "播放异常";
    QTest::newRow("invalid argument") << QByteArray("x: Invalid argument\r\n") << false << 0.0 << 8 << -1 << 603 << "播放异常";
    QTest::newRow("missing file") << QByteArray("/a.mp4: No such file or directory\r\n") << false << 0.0 << 8 << -1 << 604 << "播放异常";
    QTest::newRow("error, then the host ends: one report") << QByteArray("/a.mp4: No such file or directory\r\n") << true << 0.0 << 8 << -1 << 604 << "播放异常";
    auto corpus = [](const char *name) {
        QFile f(QStringLiteral(KIV_SOURCE_DIR "/fuzz/corpus/host_output/") + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
    };
    // numbers that do not fit: the line is ignored
    QTest::newRow("999999990 minutes") << corpus("avplayer_duration_overflow.txt") << false << 0.0 << 3 << -1 << 0 << "";
    QTest::newRow("position 1e300") << corpus("avplayer_status_1e300.txt") << false << 10.0 << 3 << 0 << 0 << "";
    QTest::newRow("position -1e300, nan, inf") << QByteArray(d10 + "status: -1e300 END\rstatus: nan END\rstatus: inf END\r") << false << 10.0 << 3 << 0 << 0 << "";
    // the fraction of a second is kept; only the host's end marker ends
    QTest::newRow("fraction kept, end shown whole") << QByteArray("  Duration: 00:00:02.99, start: 0\r\nstatus: 1.000 END\r\n"
                                                                "status: 2.990 END\r\nstatus: 2.890 END\r\n")
                                                    << false << 2.99 << 8 << 3 << 0 << "";
    QTest::newRow("past a whole-second duration, playing on") << QByteArray("Duration: 00:00:02.00, start: 0\r\n"
                                                                          "status: 2.250 END\r\nstatus: 2.500 END\r\n")
                                                              << false << 2.0 << 3 << 2 << 0 << "";
    QTest::newRow("end marker without a duration") << QByteArray("Duration: N/A, start\r\nstatus: 1.000 END\r\nstatus: 0.900 END\r\n")
                                                   << false << 0.0 << 8 << -1 << 0 << "";
    // a picture's own format is no video, whatever the name it is served
    // under; video containers play, a one-picture video too
    const QString damaged = QStringLiteral("文件已损坏或不完整，无法播放");
    QTest::newRow("PNG under a video's name") << QByteArray("Input #0, png_pipe, from '/a.mp4':\r\n" + d10) << false << 0.0 << 8 << -1 << 605 << damaged;
    QTest::newRow("JPEG") << QByteArray("Input #0, jpeg_pipe, from 'http://h/a.mp4':\r\n") << false << 0.0 << 8 << -1 << 605 << damaged;
    QTest::newRow("numbered picture files") << QByteArray("Input #0, image2, from '/a%03d.png':\r\n") << false << 0.0 << 8 << -1 << 605 << damaged;
    QTest::newRow("MP4 container") << QByteArray("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/a.mp4':\r\n" + d10) << false << 10.0 << 3 << 0 << 0 << "";
    QTest::newRow("animated GIF") << QByteArray("Input #0, gif, from '/a_pipe.gif':\r\n" + d10) << false << 10.0 << 3 << 0 << 0 << "";
    QTest::newRow("\"_pipe\" in the address only") << QByteArray("Input #0, matroska,webm, from '/x, y_pipe, from ':\r\n" + d10) << false << 10.0 << 3 << 0 << 0 << "";
    QTest::newRow("host ends while playing") << QByteArray(d10 + "status: 1.000 END\r\n") << true << 10.0 << 8 << 1 << 601 << "播放器异常，请稍后重试";
}

void TestAVPlayer::outputLines()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, exitEarly);
    QFETCH(double, duration);
    QFETCH(int, status);
    QFETCH(int, lastProgress);
    QFETCH(int, errorCode);
    QFETCH(QString, errorText);

    AVPlayer::setHostProgram(m_fakeHost);
    AVPlayer player;
    QSignalSpy progress(&player, &AVPlayer::playProgress);
    QSignalSpy errors(&player, &AVPlayer::playError);
    QSignalSpy states(&player, &AVPlayer::stateChange);
    const QString printed = writeOutput(output, exitEarly);
    QVERIFY(player.setUrl(printed));
    states.clear();
    QVERIFY(player.play());

    // the player has read and acted on all of the stand-in's output: all of
    // it before the stand-in's end, or all it printed while it stays
    QProcess *host = player.hostProcess();
    if (exitEarly) {
        QTRY_COMPARE(host->state(), QProcess::NotRunning);
    } else {
        QTRY_COMPARE(host->state(), QProcess::Running);
        QTRY_VERIFY(QFile::exists(printed + ".written") && unreadOutput(host->processId()) == 0);
    }

    QCOMPARE(player.duration(), duration);
    QCOMPARE(int(player.status()), status);
    QCOMPARE(progress.isEmpty() ? -1 : progress.last().at(0).toInt(), lastProgress);
    QCOMPARE(errors.size(), errorCode ? 1 : 0);
    if (errorCode) {
        QCOMPARE(errors.first().at(1).toInt(), errorCode);
        QCOMPARE(errors.first().at(0).toString(), errorText);
        QVERIFY(states.isEmpty()); // a failure is reported as an error only
    } else if (status == AVPlayer::PlayStatus_Stopped) {
        QCOMPARE(states.last().at(0).value<AVPlayer::PlayStatus>(), AVPlayer::PlayStatus_Stopped);
    }
}

void TestAVPlayer::startsWithPictureOrPosition_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("started");
    const QByteArray d10 = "  Duration: 00:00:10.00, start: 0.000000, bitrate: 100 kb/s\r\n";
    const QByteArray video = "    Stream #0:0: Video: h264, 320x240\r\n";
    const QByteArray audio = "    Stream #0:1: Audio: aac, 48000 Hz\r\n";
    const QByteArray position = "status: 1.000 END\r\n";
    QTest::newRow("opened, nothing played yet") << QByteArray(d10 + video + audio) << false;
    // the sound may begin a moment before the first picture
    QTest::newRow("video: a position is not enough") << QByteArray(d10 + video + audio + position) << false;
    QTest::newRow("sound alone: its first position") << QByteArray(d10 + audio + position) << true;
    QTest::newRow("no stream named: its first position") << QByteArray(d10 + position) << true;
    QTest::newRow("a video line is only one at its line's start")
        << QByteArray(d10 + "x: Stream #0:0: Video: h264\r\n" + position) << true;
}

// Until its media begins to show, a playing is still loading: media with
// pictures begin with the first picture (none come from the stand-in),
// others with their first position.
void TestAVPlayer::startsWithPictureOrPosition()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, started);
    AVPlayer::setHostProgram(m_fakeHost);
    AVPlayer player;
    QSignalSpy starts(&player, &AVPlayer::mediaStarted);
    const QString printed = writeOutput(output, false);
    QVERIFY(player.setUrl(printed));
    QVERIFY(player.play());
    QProcess *host = player.hostProcess();
    QTRY_COMPARE(host->state(), QProcess::Running);
    QTRY_VERIFY(QFile::exists(printed + ".written") && unreadOutput(host->processId()) == 0);
    QCOMPARE(starts.size(), started ? 1 : 0);
    QCOMPARE(player.status(), AVPlayer::PlayStatus_Playing);
}

void TestAVPlayer::pauseRequestOutlivesPositionLines()
{
    // Position lines that the host wrote before it took the pause must not
    // turn the player back to playing: the host's "030" settles the pause.
    AVPlayer::setHostProgram(m_fakeHost);
    AVPlayer player;
    const QString output = writeOutput("Duration: 00:00:10.00, start: 0\r\n", false);
    QFile repeat(output + ".repeat");
    QVERIFY(repeat.open(QIODevice::WriteOnly));
    repeat.write("status: 1.000 END\r\n");
    repeat.close();
    QSignalSpy progress(&player, &AVPlayer::playProgress);
    QVERIFY(player.setUrl(output));
    QVERIFY(player.play());
    QTRY_VERIFY(!progress.isEmpty());
    player.pauseOrResume(true);
    QCOMPARE(player.status(), AVPlayer::PlayStatus_Pausing);
    progress.clear();
    QTRY_VERIFY(progress.size() >= 2);
    QCOMPARE(player.status(), AVPlayer::PlayStatus_Pausing);
}

void TestAVPlayer::playbackThroughHost()
{
    AVPlayer::setHostProgram(KIV_APP_DIR "/kivavp");
    AVPlayer player;
    QSignalSpy frames(&player, &AVPlayer::imageAvailable);
    QSignalSpy progress(&player, &AVPlayer::playProgress);
    QSignalSpy errors(&player, &AVPlayer::playError);
    QSignalSpy starts(&player, &AVPlayer::mediaStarted);
    QVERIFY(player.setUrl(m_clip));
    QVERIFY(player.play());
    const QString firstName = player.controlSocketName();

    QTRY_VERIFY(!frames.isEmpty());
    QCOMPARE(starts.size(), 1);
    QCOMPARE(frames.first().at(1).toInt(), 320);
    QCOMPARE(frames.first().at(2).toInt(), 240);
    QTRY_VERIFY(!progress.isEmpty());
    QVERIFY(qAbs(player.duration() - 3) < 0.1);

    player.pauseOrResume(true);
    QCOMPARE(player.status(), AVPlayer::PlayStatus_Pausing);
    QTRY_COMPARE(player.status(), AVPlayer::PlayStatus_Paused);
    const int progressWhilePaused = progress.size();
    QTest::qWait(500);
    QCOMPARE(progress.size(), progressWhilePaused);
    player.pauseOrResume(false);
    QTRY_COMPARE(player.status(), AVPlayer::PlayStatus_Playing);

    player.seek(0.5f);
    QCOMPARE(player.status(), AVPlayer::PlayStatus_Seeking);
    QTRY_COMPARE(player.status(), AVPlayer::PlayStatus_Playing);
    QTRY_VERIFY(player.position() >= 1.4f);

    QTRY_COMPARE_WITH_TIMEOUT(player.status(), AVPlayer::PlayStatus_Stopped, 5000);
    QVERIFY(errors.isEmpty());

    // again: a new control socket, the same frame memory
    frames.clear();
    QVERIFY(player.play());
    QVERIFY(player.controlSocketName() != firstName);
    QTRY_VERIFY(!frames.isEmpty());
    player.stop();
    QVERIFY(player.hostProcess()->waitForFinished(3000));
    QCOMPARE(player.hostProcess()->exitCode(), 11);
    QTest::qWait(100);
    QVERIFY(errors.isEmpty());
}

void TestAVPlayer::nextSessionSurvivesPreviousHost()
{
    AVPlayer::setHostProgram(KIV_APP_DIR "/kivavp");
    AVPlayer player;
    QSignalSpy progress(&player, &AVPlayer::playProgress);
    QSignalSpy errors(&player, &AVPlayer::playError);
    QVERIFY(player.setUrl(m_clip));
    QVERIFY(player.play());
    QTRY_VERIFY(!progress.isEmpty());
    // stop and start at once: the old host is still ending
    player.stop();
    QVERIFY(player.play());
    progress.clear();
    QTRY_VERIFY(progress.size() >= 3);
    QCOMPARE(player.status(), AVPlayer::PlayStatus_Playing);
    QVERIFY(errors.isEmpty());
}

void TestAVPlayer::missingFileHundredTimes()
{
    // each round: the host reports the missing file, the player stops its
    // session (frame reader included) from the error branch and is ready again
    AVPlayer::setHostProgram(KIV_APP_DIR "/kivavp");
    AVPlayer player;
    QSignalSpy errors(&player, &AVPlayer::playError);
    for (int round = 0; round < 100; ++round) {
        QVERIFY(player.setUrl(m_dir.filePath(QStringLiteral("missing%1.mp4").arg(round))));
        QVERIFY2(player.play(), qPrintable(QString::number(round)));
        QTRY_VERIFY2_WITH_TIMEOUT(errors.size() == round + 1, qPrintable(QString::number(round)), 20000);
        QCOMPARE(errors.last().at(1).toInt(), 604);
        QCOMPARE(player.status(), AVPlayer::PlayStatus_Stopped);
    }
}

void TestAVPlayer::stuckHostNeverHoldsThePlayer_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("stopped and left") << "left";
    QTest::newRow("stopped and played again") << "played again";
    QTest::newRow("player deleted") << "deleted";
}

// A host that has stopped answering (frozen by the system here) while it
// plays: a stop ends it within seconds, a new playing starts at once without
// waiting for it, and a player deleted from the event loop goes at once; the
// host never stays behind.
void TestAVPlayer::stuckHostNeverHoldsThePlayer()
{
    QFETCH(QString, then);
    AVPlayer::setHostProgram(KIV_APP_DIR "/kivavp");
    auto *player = new AVPlayer;
    QSignalSpy progress(player, &AVPlayer::playProgress);
    QVERIFY(player->setUrl(m_clip));
    QVERIFY(player->play());
    QTRY_VERIFY(!progress.isEmpty());
    const qint64 pid = player->hostProcess()->processId();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    QElapsedTimer clock;
    qint64 took = -1;
    if (then == QLatin1String("deleted")) {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            clock.start();
            delete player;
            took = clock.elapsed();
            loop.quit();
        });
        loop.exec();
        player = nullptr;
    } else {
        player->stop();
        if (then == QLatin1String("played again")) {
            clock.start();
            QVERIFY(player->play());
            took = clock.elapsed();
            progress.clear();
            QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 15000);
        }
    }
    if (took >= 0)
        QVERIFY2(took < 1000, qPrintable(QString("the player waited %1 ms for its stuck host").arg(took)));
    // gone, and reaped
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, 15000);
    delete player;
}

QTEST_GUILESS_MAIN(TestAVPlayer)
#include "tst_avplayer.moc"
