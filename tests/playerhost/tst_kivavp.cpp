// The player host kivavp with our player library: exit codes, the control
// channel, the frame segment, the audio socket and the library's output lines.

#include "FrameSegment.h"
#include "TestClips.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSharedMemory>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <httplib.h>

#include <csignal>
#include <thread>

namespace {

// Passed to the host after "-af", so the audio comes as 16-bit stereo at 44100 Hz, which is 4
// bytes per sample frame (used in framesAndSound).
const QString kAudioFormat = QStringLiteral("aformat=sample_fmts=s16:sample_rates=44100:channel_layouts=stereo");

// The process id and a running count, so every HostRun in this process and in any test process
// beside it gets names of its own.
QString uniqueSuffix()
{
    static int counter = 0;
    return QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

// The four qint32 fields that start the frame segment, in the order the segment stores them.
struct Frame {
    int width, height, serial, length;
    QByteArray centre; // the middle pixel
};

// Plays the part of the main program for one host process.
class HostRun : public QObject
{
public:
    // The host refuses names without these MP_ prefixes (see exitCodes, code 254).
    QString name = QStringLiteral("MP_SERVER_tst") + uniqueSuffix();
    QString key = QStringLiteral("MP_MEMORY_tst") + uniqueSuffix();
    // The audio server listens under the control name plus "_audio".
    QLocalServer control, audio;
    QLocalSocket *ctl = nullptr;
    QLocalSocket *aud = nullptr;
    QProcess process;
    // Output not yet ended by "\r\n"; it waits here until the rest of the line arrives.
    QByteArray outTail;
    QStringList lines;   // output lines in arrival order
    QStringList replies; // control lines from the host
    QByteArray replyTail;
    qint64 audioBytes = 0;
    // Started by start(), so the audio times are milliseconds since the host was launched.
    QElapsedTimer clock;
    qint64 firstAudioMs = -1, lastAudioMs = -1;
    QList<Frame> frames;
    QSharedMemory memory;
    QTimer poll;
    bool watchFrames = false;

    // With listen false (the NoListener setup), nothing listens under the name, so the host never
    // gets a connection.
    explicit HostRun(bool listen = true)
    {
        if (listen) {
            // Clears a socket left under the name so that listen can succeed.
            QLocalServer::removeServer(name);
            QLocalServer::removeServer(name + "_audio");
            control.listen(name);
            audio.listen(name + "_audio");
        }
        // Takes the host's control connection; until it comes ctl stays null, so send() and
        // abort() must wait for it (callers use QTRY_VERIFY(run.ctl)).
        connect(&control, &QLocalServer::newConnection, this, [this] {
            ctl = control.nextPendingConnection();
            if (watchFrames) // the host has made its segment by now
                poll.start(4);
            // Splits the host's replies on "\r\n". Each one also goes into lines with a "REPLY "
            // prefix, so its place among the output lines is kept.
            connect(ctl, &QLocalSocket::readyRead, this, [this] {
                replyTail += ctl->readAll();
                int at;
                while ((at = replyTail.indexOf("\r\n")) >= 0) {
                    replies << QString::fromLatin1(replyTail.left(at));
                    lines << QStringLiteral("REPLY ") + replies.last();
                    replyTail.remove(0, at + 2);
                }
            });
        });
        connect(&audio, &QLocalServer::newConnection, this, [this] {
            aud = audio.nextPendingConnection();
            // Keeps only the byte count and the first and last arrival times; the samples
            // themselves are thrown away.
            connect(aud, &QLocalSocket::readyRead, this, [this] {
                qint64 n = aud->readAll().size();
                if (firstAudioMs < 0)
                    firstAudioMs = clock.elapsed();
                lastAudioMs = clock.elapsed();
                audioBytes += n;
            });
        });
        // Splits standard output on "\r\n" and trims each line; a line that is not finished waits
        // in outTail.
        connect(&process, &QProcess::readyReadStandardOutput, this, [this] {
            outTail += process.readAllStandardOutput();
            int at;
            while ((at = outTail.indexOf("\r\n")) >= 0) {
                lines << QString::fromUtf8(outTail.left(at)).trimmed();
                outTail.remove(0, at + 2);
            }
        });
        memory.setKey(key);
        // Every 4 ms: attaches read-only once the segment exists, then copies the header under the
        // segment's lock. A frame is recorded only when its serial is non-zero and differs from
        // the last one recorded, so a frame seen by many polls counts once, and frames replaced
        // between two polls are never seen.
        connect(&poll, &QTimer::timeout, this, [this] {
            if (!memory.isAttached() && !memory.attach(QSharedMemory::ReadOnly))
                return;
            memory.lock();
            Frame f;
            qint32 header[4];
            memcpy(header, memory.constData(), sizeof header);
            f = {header[0], header[1], header[2], header[3], QByteArray()};
            // The product is taken in qint64 so that large width and height cannot overflow int.
            // The centre is read only when the length is exactly width * height * 3, e.g. at
            // 320x240 it is 3 bytes at 16 + (120 * 320 + 160) * 3 = 115696.
            if (f.serial && qint64(f.width) * f.height * 3 == f.length)
                f.centre = QByteArray(static_cast<const char *>(memory.constData()) + 16
                                          + (f.height / 2 * f.width + f.width / 2) * 3, 3);
            memory.unlock();
            if (f.serial != 0 && (frames.isEmpty() || frames.last().serial != f.serial))
                frames << f;
        });
    }
    // Kills a host that is still running and waits up to 3 s, so no host outlives its test.
    ~HostRun() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
        memory.detach();
    }

    // The host's arguments are the audio filter, the media URL, the socket name and the segment
    // key, in that order (exitCodes, argument kind 5).
    void start(const QString &url, bool watchFrames = false)
    {
        clock.start();
        this->watchFrames = watchFrames;
        process.start(QStringLiteral(KIV_APP_DIR "/kivavp"),
                      {QStringLiteral("-af"), kAudioFormat, url, name, key});
    }
    void send(const QByteArray &line) { ctl->write(line); ctl->flush(); }
    // The lines that start with "status", in the order they came.
    QStringList status() const { return lines.filter(QRegularExpression("^status")); }
    // The first line at or after from that starts with prefix, or -1.
    int indexOf(const QString &prefix, int from = 0) const
    {
        for (int i = from; i < lines.size(); ++i)
            if (lines.at(i).startsWith(prefix))
                return i;
        return -1;
    }
    // The number between "status:" and "END"; a line that does not match gives 0.
    static double position(const QString &statusLine)
    {
        QRegularExpressionMatch m = QRegularExpression("status:(.*)END").match(statusLine);
        return m.captured(1).trimmed().toDouble();
    }
    // The host has told of the end of the media: the last position, then a
    // small step back.
    bool ended() const
    {
        const QStringList all = status();
        return all.size() >= 2 && position(all.last()) < position(all.at(all.size() - 2));
    }
    // Polls with qWait so that the event loop keeps reading output and sockets while it waits.
    bool waitForExit(int ms = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (process.state() != QProcess::NotRunning && t.elapsed() < ms)
            QTest::qWait(20);
        return process.state() == QProcess::NotRunning;
    }
};

} // namespace

class TestKivavp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exitCodes_data();
    void exitCodes();
    void staleSegmentIsRecovered();
    void playbackProtocol();
    void framesAndSound();
    void largeSourceIsScaledToFit();
    void commandLinesSplitAcrossReads();
    void playsOverHttp();
    void mediaErrors_data();
    void mediaErrors();
    void frameSegmentRejectsWhatDoesNotFit();
    void damagedTailEndsPlayback();
    void unplayableSampleRateIsTheFilesError_data();
    void unplayableSampleRateIsTheFilesError();
    void hugeSeekInStreamOfUnknownDuration();
    void foreignSchemesRefused_data();
    void foreignSchemesRefused();
    void overlongControlLineDropsThePeer();

private:
    // Holds the generated clips and, for NoLibrary, the lone copy of the host.
    QTemporaryDir m_dir;
    QString m_clip;
};

void TestKivavp::initTestCase()
{
    QVERIFY(QFile::exists(KIV_APP_DIR "/kivavp"));
    QVERIFY(QFile::exists(KIV_APP_DIR "/libvandil.so"));
    // A 3 s clip at 320x240, shared by most tests.
    m_clip = TestClips::make(m_dir.path(), "clip.mp4", QSize(320, 240), 3.0);
    QVERIFY(!m_clip.isEmpty());
}

// How exitCodes sets up each row: Plain runs the host as is, HoldSegment keeps a segment under its
// key, NoListener does not listen, DropConnection and Terminate act once the host is playing, and
// NoLibrary runs a copy without the library beside it.
enum Setup { Plain, HoldSegment, NoListener, DropConnection, Terminate, NoLibrary };
Q_DECLARE_METATYPE(Setup)

void TestKivavp::exitCodes_data()
{
    QTest::addColumn<int>("argumentKind");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("exitCode");
    // argumentKind: 0 none, 1 two, 2 key without prefix, 3 name without prefix, 4 lower-case prefix, 5 full
    QTest::newRow("no arguments") << 0 << Plain << 255;
    QTest::newRow("program and two arguments") << 1 << Plain << 255;
    QTest::newRow("memory key without MP_") << 2 << Plain << 254;
    QTest::newRow("socket name without MP_") << 3 << Plain << 254;
    QTest::newRow("prefix is case-sensitive") << 4 << Plain << 254;
    QTest::newRow("segment held by a live process") << 5 << HoldSegment << 253;
    QTest::newRow("main program never listens") << 5 << NoListener << 12;
    QTest::newRow("control connection dropped") << 5 << DropConnection << 11;
    QTest::newRow("terminated") << 5 << Terminate << 0;
    QTest::newRow("player library missing") << 5 << NoLibrary << 252;
}

void TestKivavp::exitCodes()
{
    QFETCH(int, argumentKind);
    QFETCH(Setup, setup);
    QFETCH(int, exitCode);

    // Only NoListener leaves the servers unopened.
    HostRun run(setup != NoListener);
    QStringList args;
    switch (argumentKind) {
    case 0: break;
    case 1: args = QStringList{m_clip, run.name}; break;
    case 2: args = QStringList{"-af", kAudioFormat, m_clip, run.name, "MEMORY_x"}; break;
    case 3: args = QStringList{"-af", kAudioFormat, m_clip, "SERVER_x", run.key}; break;
    case 4: args = QStringList{"-af", kAudioFormat, m_clip, "mp_server_x", run.key}; break;
    default: args = QStringList{"-af", kAudioFormat, m_clip, run.name, run.key}; break;
    }
    // Makes a segment only for HoldSegment; in every other row this object stays unattached.
    QSharedMemory holder(run.key);
    if (setup == HoldSegment)
        QVERIFY(holder.create(4096));

    QString program = QStringLiteral(KIV_APP_DIR "/kivavp");
    // The copy is made once and reused by later runs, since m_dir lives for the whole test.
    if (setup == NoLibrary) { // the program alone, without the library beside it
        program = m_dir.filePath("alone/kivavp");
        QDir().mkpath(m_dir.filePath("alone"));
        QVERIFY(QFile::exists(program) || QFile::copy(KIV_APP_DIR "/kivavp", program));
    }
    run.clock.start();
    run.process.start(program, args);
    QVERIFY(run.process.waitForStarted());
    // Waits for the first status line, so the host is playing when its connection is dropped or it
    // is terminated.
    if (setup == DropConnection || setup == Terminate) {
        QTRY_VERIFY(run.ctl);
        QTRY_VERIFY(!run.status().isEmpty());
        if (setup == DropConnection)
            run.ctl->abort();
        else
            run.process.terminate();
    }
    // NoListener needs longer: the host keeps trying for at least 9.5 s before it gives up with
    // 12.
    QVERIFY(run.waitForExit(setup == NoListener ? 20000 : 10000));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), exitCode);
    if (setup == NoListener)
        QVERIFY(run.clock.elapsed() >= 9500);
    // create succeeds only if no segment is left under the key.
    if (setup == DropConnection || setup == Terminate) {
        // the segment went with the host: a new one can be made under the key
        QSharedMemory again(run.key);
        QVERIFY2(again.create(4096), qPrintable(again.errorString()));
    }
}

// A second host given the first one's key must still make its segment and deliver 320-pixel
// frames.
void TestKivavp::staleSegmentIsRecovered()
{
    HostRun first;
    first.start(m_clip);
    QTRY_VERIFY(first.ctl);
    QTRY_VERIFY(!first.status().isEmpty());
    first.process.kill(); // leaves its System V segment behind
    QVERIFY(first.waitForExit());

    HostRun second;
    // The key is set twice because the constructor already gave memory the old key.
    second.key = first.key;
    second.memory.setKey(first.key);
    second.start(m_clip, true);
    QTRY_VERIFY(second.ctl);
    QTRY_VERIFY(!second.frames.isEmpty());
    QCOMPARE(second.frames.first().width, 320);
}

// Checks the output order and the commands: duration, the video stream, the audio stream, then
// rising positions; pause and resume; a seek; and the end of the media.
void TestKivavp::playbackProtocol()
{
    HostRun run;
    run.start(m_clip);
    QTRY_VERIFY(run.ctl);

    QTRY_VERIFY(run.indexOf("Duration: ") >= 0);
    QVERIFY2(run.lines.at(run.indexOf("Duration: ")).contains(QRegularExpression("^Duration: 00:00:03\\.0\\d, ")),
             qPrintable(run.lines.join('|')));
    // the streams that play, after the duration and before any position
    QTRY_VERIFY(!run.status().isEmpty());
    const int duration = run.indexOf("Duration: ");
    const int video = run.indexOf("Stream #0:");
    QVERIFY2(video > duration && run.lines.at(video).contains(QRegularExpression("^Stream #0:\\d: Video: h264, 320x240$")),
             qPrintable(run.lines.join('|')));
    const int audio = run.indexOf("Stream #0:", video + 1);
    QVERIFY2(audio > video && run.lines.at(audio).contains(QRegularExpression("^Stream #0:\\d: Audio: aac, 48000 Hz$")),
             qPrintable(run.lines.join('|')));
    QVERIFY(run.indexOf("status") > audio);

    // status lines rise while playing
    QTRY_VERIFY(run.status().size() >= 2 && HostRun::position(run.status().last()) >= 0.5);
    const QStringList before = run.status();
    for (int i = 1; i < before.size(); ++i)
        QVERIFY(HostRun::position(before[i]) > HostRun::position(before[i - 1]));

    // pause: answered by "030"; no status line while paused
    run.send("002 dumy_value\r\n");
    QTRY_VERIFY(run.replies.size() == 1);
    QVERIFY(run.replies.first().startsWith("030"));
    // No new line at all in 700 ms, so the paused host prints neither status nor anything else.
    const int pausedAt = run.lines.size();
    const double pausedPosition = HostRun::position(run.status().last());
    QTest::qWait(700);
    QCOMPARE(run.lines.size(), pausedAt);

    run.send("002 dumy_value\r\n");
    QTRY_VERIFY(run.replies.size() == 2);
    QVERIFY(run.replies.last().startsWith("030"));
    QTRY_VERIFY(run.status().size() > before.size());
    QVERIFY(HostRun::position(run.status().last()) >= pausedPosition);
    // Resumes from where it paused, less than a second later.
    QVERIFY(HostRun::position(run.status().last()) < pausedPosition + 1.0);

    // seek to 2 s of 3 s: the confirmation and the next position within 1 %
    const int seekFrom = run.lines.size();
    // Seeks to 2 s of a 3 s clip, so the confirmation must say about 66.67 %.
    run.send("001 2 3\r\n");
    QTRY_VERIFY(run.indexOf("Seek to", seekFrom) >= 0);
    const int seekLine = run.indexOf("Seek to", seekFrom);
    // Inverted greediness makes the capture stop at the first "%".
    const double percent = QRegularExpression("Seek to (.*)%", QRegularExpression::InvertedGreedinessOption)
                               .match(run.lines.at(seekLine)).captured(1).trimmed().toDouble();
    QVERIFY(qAbs(percent - 200.0 / 3) < 1.0);
    QTRY_VERIFY(run.indexOf("status", seekLine) >= 0);
    const double afterSeek = HostRun::position(run.lines.at(run.indexOf("status", seekLine)));
    QVERIFY2(afterSeek >= 2.0 - 0.03 && afterSeek < 2.0 + 0.5, qPrintable(QString::number(afterSeek)));

    // end of media: the last position, then a small step back
    QTRY_VERIFY_WITH_TIMEOUT(run.ended(), 5000);
    const QStringList all = run.status();
    const double last = HostRun::position(all.at(all.size() - 2));
    QVERIFY(qAbs(last - 3.0) < 0.1);
    QVERIFY(last - HostRun::position(all.last()) < 0.5);
    // After the end the host stays up; dropping the control connection ends it with 11, as in
    // exitCodes.
    QCOMPARE(run.process.state(), QProcess::Running); // waits for the main program to hang up
    run.ctl->abort();
    QVERIFY(run.waitForExit());
    QCOMPARE(run.process.exitCode(), 11);
}

// Runs until the end of the media, then waits 100 ms so the last audio data is read.
void TestKivavp::framesAndSound()
{
    HostRun run;
    run.start(m_clip, true);
    QTRY_VERIFY_WITH_TIMEOUT(run.status().size() >= 2
                                 && HostRun::position(run.status().last())
                                     < HostRun::position(run.status().at(run.status().size() - 2)),
                             8000);
    QTest::qWait(100);

    // 75 frames in 3 s; the reader polls and a busy machine drops late ones
    QVERIFY2(run.frames.size() >= 45, qPrintable(QString::number(run.frames.size())));
    for (int i = 0; i < run.frames.size(); ++i) {
        const Frame &f = run.frames.at(i);
        QCOMPARE(f.width, 320);
        QCOMPARE(f.height, 240);
        QCOMPARE(f.length, 320 * 240 * 3);
        if (i > 0)
            QVERIFY(f.serial > run.frames.at(i - 1).serial);
    }
    // The host numbers its frames from 1, so a 3 s clip at 75 frames gives no serial above 75.
    QVERIFY(run.frames.last().serial <= 75);

    // 3 s of 16-bit stereo at 44100 Hz, delivered over the playing time
    const double expected = 3.0 * 44100 * 4;
    QVERIFY2(qAbs(run.audioBytes - expected) < expected * 0.03, qPrintable(QString::number(run.audioBytes)));
    // Only whole stereo 16-bit frames.
    QCOMPARE(run.audioBytes % 4, 0);
    // Spread over more than 2 s, so the sound is paced with playback and not sent all at once.
    QVERIFY(run.lastAudioMs - run.firstAudioMs > 2000);
}

// A 3840x2160 source must be scaled down to fit kMaxPayload, keep 16:9 within 0.01 and stay wider
// than 2000. Its flat colour 0x2040c0, found at the centre within 8 per channel, shows the byte
// order and row placement.
void TestKivavp::largeSourceIsScaledToFit()
{
    const QString big = TestClips::make(m_dir.path(), "big.mp4", QSize(3840, 2160), 0.4, false,
                                        QStringLiteral("color=c=0x2040c0"));
    QVERIFY(!big.isEmpty());
    HostRun run;
    run.start(big, true);
    QTRY_VERIFY(!run.frames.isEmpty());
    const Frame f = run.frames.first();
    QVERIFY(f.length <= FrameSegment::kMaxPayload);
    QCOMPARE(f.length, f.width * f.height * 3);
    QVERIFY(f.width > 2000);
    QVERIFY(qAbs(double(f.width) / f.height - 16.0 / 9) < 0.01);
    // RGB in that order, rows where they belong
    QCOMPARE(f.centre.size(), 3);
    QVERIFY2(qAbs(uchar(f.centre[0]) - 0x20) < 8 && qAbs(uchar(f.centre[1]) - 0x40) < 8
                 && qAbs(uchar(f.centre[2]) - 0xc0) < 8,
             f.centre.toHex().constData());
}

void TestKivavp::commandLinesSplitAcrossReads()
{
    HostRun run;
    run.start(m_clip);
    QTRY_VERIFY(run.ctl);
    QTRY_VERIFY(!run.status().isEmpty());
    // two commands in one write: both are carried out
    run.send("002 dumy_value\r\n002 dumy_value\r\n");
    QTRY_COMPARE(run.replies.size(), 2);
    // one command in two writes: carried out once, when its line is whole
    run.send("00");
    QTest::qWait(200);
    QCOMPARE(run.replies.size(), 2);
    // Joined with the earlier "00" this makes "002 dumy_value extra"; the extra word does not stop
    // the command.
    run.send("2 dumy_value extra\r\n");
    QTRY_COMPARE(run.replies.size(), 3);
    // A further 200 ms with no new reply shows that the split command ran only once.
    QTest::qWait(200);
    QCOMPARE(run.replies.size(), 3);
}

void TestKivavp::playsOverHttp()
{
    QFile file(m_clip);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::string body = file.readAll().toStdString();
    httplib::Server http; // answers Range requests
    http.Get("/video/clip.mp4", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(body, "video/mp4");
    });
    const int port = http.bind_to_any_port("127.0.0.1");
    std::thread server([&] { http.listen_after_bind(); });

    HostRun run;
    run.start(QStringLiteral("http://127.0.0.1:%1/video/clip.mp4").arg(port), true);
    QTRY_VERIFY(run.status().size() >= 2
                && HostRun::position(run.status().last())
                    < HostRun::position(run.status().at(run.status().size() - 2)));
    // stop() must come before join(), or listen_after_bind() never returns.
    http.stop();
    server.join();
    QVERIFY(run.indexOf("Duration: 00:00:03") >= 0);
    QVERIFY(run.frames.size() >= 45);
    // At least 90 % of the 3 s of sound, a looser bound than in framesAndSound.
    QVERIFY(run.audioBytes > 3 * 44100 * 4 * 9 / 10);
}

void TestKivavp::mediaErrors_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/clip.mp4") << QStringLiteral(": No such file or directory");
    // "%1" is replaced by the port of the server in mediaErrors.
    QTest::newRow("404") << QStringLiteral("http://127.0.0.1:%1/missing.mp4") << QStringLiteral("Server returned 404 Not Found");
}

void TestKivavp::mediaErrors()
{
    QFETCH(QString, url);
    QFETCH(QString, text);
    httplib::Server http;
    // Every path is answered with 404.
    http.Get(".*", [](const httplib::Request &, httplib::Response &res) {
        res.status = 404;
        res.set_content("not found", "text/plain");
    });
    const int port = http.bind_to_any_port("127.0.0.1");
    std::thread server([&] { http.listen_after_bind(); });
    if (url.contains("%1"))
        url = url.arg(port);

    HostRun run;
    run.start(url);
    QVERIFY(run.waitForExit());
    http.stop();
    server.join();
    // Each media error ends the host with 13, prints its text exactly once and plays nothing.
    QCOMPARE(run.process.exitCode(), 13);
    QVERIFY2(run.lines.filter(text).size() == 1, qPrintable(run.lines.join('|')));
    QVERIFY(run.status().isEmpty());
}

// Writes to a FrameSegment directly: a 4x2 frame is accepted and numbered 1, while a length that
// is not width * height * 3 and a payload larger than kMaxPayload are both refused without
// changing the serial. A raw read shows the header of the accepted frame, and after close every
// write is refused.
void TestKivavp::frameSegmentRejectsWhatDoesNotFit()
{
    const QString key = QStringLiteral("MP_MEMORY_unit") + uniqueSuffix();
    FrameSegment segment(key);
    QVERIFY(segment.create());
    QByteArray pixels(4 * 2 * 3, '\x7f');
    QVERIFY(segment.write(4, 2, pixels.constData(), pixels.size()));
    QCOMPARE(segment.serial(), 1);
    QVERIFY(!segment.write(4, 3, pixels.constData(), pixels.size())); // length is not w*h*3
    QByteArray huge(FrameSegment::kMaxPayload + 3, '\0');
    QVERIFY(!segment.write((FrameSegment::kMaxPayload + 3) / 3, 1, huge.constData(), huge.size()));
    QCOMPARE(segment.serial(), 1);

    QSharedMemory reader(key);
    QVERIFY(reader.attach(QSharedMemory::ReadOnly));
    qint32 header[4];
    memcpy(header, reader.constData(), sizeof header);
    QCOMPARE(header[0], 4);
    QCOMPARE(header[1], 2);
    QCOMPARE(header[2], 1);
    QCOMPARE(header[3], 24);
    reader.detach();
    segment.close();
    QVERIFY(!segment.write(4, 2, pixels.constData(), pixels.size()));
}

// A file from the fuzz corpus of media files in the source tree.
static QString hostileInput(const char *name)
{
    return QStringLiteral(KIV_SOURCE_DIR "/fuzz/corpus/media/") + QLatin1String(name);
}

void TestKivavp::damagedTailEndsPlayback()
{
    // the decoder's flush ends with an error instead of end of file: the
    // stream still ends. Whether pictures come before the damage depends on
    // how many threads the decoder runs (the machine's processors): with
    // none, the file's error ends the host; with some, the media ends as any
    // other, and the host waits for the main program to hang up.
    HostRun run;
    run.start(hostileInput("vandil_drain_hang_simple.mp4"));
    QTRY_VERIFY2_WITH_TIMEOUT(run.process.state() == QProcess::NotRunning || run.ended(),
                              qPrintable(run.lines.join('|')), 20000);
    // The host ended by itself: this must be the file's error, printed once.
    if (run.process.state() == QProcess::NotRunning) {
        QCOMPARE(run.process.exitCode(), 13);
        QVERIFY2(run.lines.filter(": Invalid data found when processing input").size() == 1,
                 qPrintable(run.lines.join('|')));
        return;
    }
    QVERIFY2(run.lines.filter(": Invalid data found when processing input").isEmpty(),
             qPrintable(run.lines.join('|')));
    run.ctl->abort();
    QVERIFY(run.waitForExit());
    QCOMPARE(run.process.exitCode(), 11);
}

void TestKivavp::unplayableSampleRateIsTheFilesError_data()
{
    // a small WAV whose header declares another rate; 0 is the file as it is
    QTest::addColumn<quint32>("rate");
    QTest::addColumn<bool>("plays");
    QTest::newRow("as recorded (8 kHz)") << quint32(0) << true;
    QTest::newRow("lowest a device plays") << quint32(1000) << true;
    QTest::newRow("highest a device plays") << quint32(768000) << true;
    QTest::newRow("below a device") << quint32(999) << false;
    QTest::newRow("above a device") << quint32(768001) << false;
    QTest::newRow("found by the fuzzer") << quint32(324542272) << false;
    QTest::newRow("a thousand million") << quint32(1000000000) << false;
}

void TestKivavp::unplayableSampleRateIsTheFilesError()
{
    QFETCH(quint32, rate);
    QFETCH(bool, plays);
    QFile source(hostileInput("small.wav"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray wav = source.readAll();
    // The file must have the standard WAV layout: "fmt " at byte 12 and a block align of 2 at byte
    // 32.
    QCOMPARE(wav.mid(12, 4), QByteArray("fmt "));
    QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 32), quint16(2)); // block align: mono s16
    if (rate) {
        // The sample rate at byte 24 and the byte rate at 28, which is the rate times the block
        // align of 2.
        const quint32 fields[2] = {qToLittleEndian<quint32>(rate), qToLittleEndian<quint32>(rate * 2)};
        wav.replace(24, int(sizeof fields), reinterpret_cast<const char *>(fields), int(sizeof fields));
    }
    // One file per rate, so the data rows do not overwrite one another.
    const QString path = m_dir.filePath(QStringLiteral("rate-%1.wav").arg(rate));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size());
    file.close();

    HostRun run;
    run.start(path);
    if (plays) {
        QTRY_VERIFY2_WITH_TIMEOUT(run.ended(), qPrintable(run.lines.join('|')), 20000);
        QVERIFY(run.lines.filter(": Invalid data found when processing input").isEmpty());
        return;
    }
    // refused at once, as a damaged file, with nothing played
    QVERIFY2(run.waitForExit(), qPrintable(run.lines.join('|')));
    QCOMPARE(run.process.exitCode(), 13);
    // The error line starts with the path of the file.
    QVERIFY2(run.lines.filter(path + ": Invalid data found when processing input").size() == 1,
             qPrintable(run.lines.join('|')));
    QVERIFY(run.status().isEmpty());
    QCOMPARE(run.audioBytes, 0);
}

// A raw H.264 stream with a seek to 1e300 s: the "Seek to" line must still show a percentage with
// two decimals and a time with three.
void TestKivavp::hugeSeekInStreamOfUnknownDuration()
{
    HostRun run;
    run.start(hostileInput("vandil_seek_target.h264"));
    QTRY_VERIFY(run.ctl);
    QTRY_VERIFY(run.indexOf("Duration: ") >= 0);
    const int from = run.lines.size();
    run.send("001 1e300\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(run.indexOf("Seek to", from) >= 0, 10000);
    const QString seek = run.lines.at(run.indexOf("Seek to", from));
    QVERIFY2(QRegularExpression("^Seek to \\d+\\.\\d\\d% \\(\\d+\\.\\d{3} s\\)$").match(seek).hasMatch(),
             qPrintable(seek));
    // every line the host wrote is plain text
    QTRY_VERIFY_WITH_TIMEOUT(run.process.state() != QProcess::Running || run.status().size() >= 2, 10000);
    for (const QString &line : qAsConst(run.lines)) {
        for (QChar c : line)
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f, qPrintable(line.toUtf8().toHex()));
    }
}

// URL forms that name another protocol than a plain path or HTTP.
void TestKivavp::foreignSchemesRefused_data()
{
    QTest::addColumn<QString>("url");
    const QString clip = m_clip;
    QTest::newRow("concat") << QStringLiteral("concat:%1|%1").arg(clip);
    QTest::newRow("subfile") << QStringLiteral("subfile,,start,0,end,0,,:%1").arg(clip);
    QTest::newRow("file scheme") << QStringLiteral("file:%1").arg(clip);
    QTest::newRow("data") << QStringLiteral("data:video/mp4;base64,AAAA");
    QTest::newRow("tcp") << QStringLiteral("tcp://127.0.0.1:9/");
}

// Each one is refused before the media is opened: exit 13, one "Invalid argument" line and no
// duration.
void TestKivavp::foreignSchemesRefused()
{
    QFETCH(QString, url);
    HostRun run;
    run.start(url);
    QVERIFY(run.waitForExit());
    QCOMPARE(run.process.exitCode(), 13);
    QVERIFY2(run.lines.filter(": Invalid argument").size() == 1, qPrintable(run.lines.join('|')));
    QCOMPARE(run.indexOf("Duration: "), -1);
}

void TestKivavp::overlongControlLineDropsThePeer()
{
    HostRun run;
    run.start(m_clip);
    QTRY_VERIFY(run.ctl);
    QTRY_VERIFY(!run.status().isEmpty());
    // 256 KiB with no line end: the host drops the connection and ends with 11, as when the main
    // program hangs up.
    run.send(QByteArray(256 * 1024, '1'));
    QVERIFY(run.waitForExit());
    QCOMPARE(run.process.exitCode(), 11);
}

QTEST_GUILESS_MAIN(TestKivavp)
#include "tst_kivavp.moc"
