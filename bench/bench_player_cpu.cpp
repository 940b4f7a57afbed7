// Player CPU at real time.
//
//   bench_player_cpu [clip] [rounds]
//
// Pin it with taskset (the host and ffmpeg inherit the CPUs), e.g.
//   taskset -c 4,5 build/bench/bench_player_cpu "" 5
// (see bench/README.md).
//
// The player host kivavp plays a 1080p clip at its own pace, connected to a
// control and a sound server in this process, while a VideoReadThread here
// polls its frame segment as the main program does (each frame it hands out
// is released at once). Measured per round: the host's CPU seconds for the
// whole clip, the frame reader thread's CPU seconds, and the CPU seconds of
// "ffmpeg -re -i clip -f null -" and of
// "ffmpeg -re -i clip -pix_fmt rgb24 -f rawvideo -y /dev/null" (the same
// RGB24 conversion), each as a child process over the same clip.
// The host skips a picture that is already late (the clock does not wait
// for a busy machine) and does not convert it: the frames it wrote into its
// segment are counted (the segment's last serial) against the clip's, and
// besides the plain CPU ratios the CPU per frame shown is compared with
// ffmpeg's per frame, which converts every one.
// Without a clip argument a 20 s 1080p test clip is made with ffmpeg.
// min/median/max over the rounds (default 3); ratios are of the medians.

#include "VideoReadThread.h"

#include "BenchPlayerClip.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSharedMemory>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <vector>

namespace {

double childrenCpu()
{
    struct rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double clockSeconds(clockid_t clock)
{
    struct timespec ts = {};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// CPU seconds of one ffmpeg run (reaped child), wall seconds in wall
double ffmpegCpu(const QStringList &args, double &wall)
{
    const double before = childrenCpu();
    QElapsedTimer t;
    t.start();
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-v", "error"} + args);
    ffmpeg.waitForFinished(600000);
    wall = t.nsecsElapsed() / 1e9;
    return childrenCpu() - before;
}

struct PlayerRound
{
    double hostCpu = 0;
    double readerCpu = 0;
    double wall = 0;
    int framesRead = 0;
    int framesWritten = 0; // by the host into its segment
    bool ok = false;
};

PlayerRound playRound(const QString &clip, int round)
{
    PlayerRound result;
    const QString tag = QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(round);
    const QString serverName = QStringLiteral("MP_benchcpu_") + tag;
    const QString memoryKey = QStringLiteral("MP_MEMORY_benchcpu_") + tag;
    QLocalServer control, sound;
    QLocalServer::removeServer(serverName);
    QLocalServer::removeServer(serverName + "_audio");
    control.listen(serverName);
    sound.listen(serverName + "_audio");
    QObject::connect(&sound, &QLocalServer::newConnection, [&sound] {
        while (QLocalSocket *s = sound.nextPendingConnection())
            QObject::connect(s, &QLocalSocket::readyRead, s, [s] { s->readAll(); });
    });

    VideoReadThread reader(memoryKey);
    std::atomic<bool> haveClock{false};
    clockid_t readerClock = 0;
    QObject::connect(&reader, &QThread::started, &reader, [&] {
        pthread_getcpuclockid(pthread_self(), &readerClock);
        haveClock = true;
    }, Qt::DirectConnection);
    QObject::connect(&reader, &VideoReadThread::updateGL, &reader, [&](uchar *, int, int) {
        result.framesRead++;
        reader.frameConsumed();
    }, Qt::QueuedConnection);
    QObject::connect(&control, &QLocalServer::newConnection, [&] {
        while (control.nextPendingConnection()) {}
        reader.startReading(); // the host made its segment before connecting
    });

    const double before = childrenCpu();
    QElapsedTimer t;
    t.start();
    QProcess host;
    host.setProgram(QStringLiteral(KIV_APP_DIR "/kivavp"));
    host.setArguments({"-af", "aformat=sample_fmts=s16:sample_rates=44100:channel_layouts=stereo", clip,
                       serverName, memoryKey});
    QByteArray output;
    bool ended = false;
    double lastStatus = -1;
    // the end of the media is a status line a small step (under half a
    // second, as the player reads it) behind the last one; a bigger step
    // back is the host's clock following a stalled input
    QObject::connect(&host, &QProcess::readyReadStandardOutput, [&] {
        output += host.readAllStandardOutput();
        int end;
        while ((end = output.indexOf('\n')) >= 0) {
            const QByteArray line = output.left(end).trimmed();
            output.remove(0, end + 1);
            if (line.startsWith("status: ") && line.endsWith(" END")) {
                const double position = line.mid(8, line.size() - 12).toDouble();
                if (position < lastStatus && lastStatus - position < 0.5)
                    ended = true;
                lastStatus = position;
            }
        }
    });
    host.start();
    QElapsedTimer limit;
    limit.start();
    while (!ended && host.state() != QProcess::NotRunning && limit.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    result.wall = t.nsecsElapsed() / 1e9;
    double readerCpu = haveClock ? clockSeconds(readerClock) : 0;
    result.readerCpu = readerCpu;
    {
        // the serial of the segment's last frame: the frames the host wrote
        QSharedMemory segment(memoryKey);
        if (segment.attach(QSharedMemory::ReadOnly)) {
            segment.lock();
            qint32 header[4] = {0, 0, 0, 0};
            std::memcpy(header, segment.constData(), sizeof header);
            segment.unlock();
            segment.detach();
            result.framesWritten = header[2];
        }
    }
    reader.stop(2000);
    host.terminate();
    host.waitForFinished(10000);
    result.hostCpu = childrenCpu() - before;
    result.ok = ended;
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString clip = argc > 1 && argv[1][0] ? QString::fromLocal8Bit(argv[1]) : benchMakePlayerClip(dir.path(), 20);
    if (clip.isEmpty()) {
        std::fprintf(stderr, "no clip\n");
        return 1;
    }
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const int clipFrames = benchClipFrames(clip);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    QStringList cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cpus << QString::number(cpu);
    std::printf("load average at the start: %s; CPUs (host, reader and ffmpeg alike): %s\n",
                benchLoadAverage().constData(), qPrintable(cpus.join(',')));

    BenchFigure host, reader, ff, rgb, written, hostPerFrame, ffPerFrame, rgbPerFrame;
    for (int i = 0; i < rounds; ++i) {
        // the sides take turns in either order: the host first in even
        // rounds, ffmpeg first in odd ones
        double ffWall = 0, rgbWall = 0, ffCpu = 0, rgbCpu = 0;
        const auto reference = [&] {
            ffCpu = ffmpegCpu({"-re", "-i", clip, "-f", "null", "-"}, ffWall);
            rgbCpu = ffmpegCpu({"-re", "-i", clip, "-pix_fmt", "rgb24", "-f", "rawvideo", "-y", "/dev/null"}, rgbWall);
        };
        if (i % 2)
            reference();
        const PlayerRound p = playRound(clip, i);
        if (!p.ok) {
            std::fprintf(stderr, "round %d: the host did not reach the end of the clip\n", i + 1);
            return 1;
        }
        if (i % 2 == 0)
            reference();
        host.values.push_back(p.hostCpu);
        reader.values.push_back(p.readerCpu);
        ff.values.push_back(ffCpu);
        rgb.values.push_back(rgbCpu);
        written.values.push_back(p.framesWritten);
        // ffmpeg outputs every frame of the clip
        hostPerFrame.values.push_back(p.framesWritten > 0 ? p.hostCpu / p.framesWritten * 1000 : 0);
        ffPerFrame.values.push_back(clipFrames > 0 ? ffCpu / clipFrames * 1000 : 0);
        rgbPerFrame.values.push_back(clipFrames > 0 ? rgbCpu / clipFrames * 1000 : 0);
        std::printf("round %d: host %.2f s CPU in %.1f s (%d of %d frames written, %d skipped late; %d read, "
                    "reader %.3f s CPU); ffmpeg null %.2f s in %.1f s; ffmpeg rgb24 %.2f s in %.1f s\n",
                    i + 1, p.hostCpu, p.wall, p.framesWritten, clipFrames, clipFrames - p.framesWritten,
                    p.framesRead, p.readerCpu, ffCpu, ffWall, rgbCpu, rgbWall);
        std::fflush(stdout);
    }
    auto line = [](const char *what, const BenchFigure &f, const char *unit) {
        std::printf("%-40s min %7.3f  median %7.3f  max %7.3f %s\n", what, f.min(), f.median(), f.max(), unit);
    };
    std::printf("\nclip: %s (%d frames), %d rounds, at real time\n", qPrintable(clip), clipFrames, rounds);
    line("frames the host wrote:", written, "frames");
    line("player host kivavp:", host, "s CPU");
    line("main program's frame reader thread:", reader, "s CPU");
    line("ffmpeg -re -f null:", ff, "s CPU");
    line("ffmpeg -re -pix_fmt rgb24 -f rawvideo:", rgb, "s CPU");
    line("host per frame written:", hostPerFrame, "ms CPU");
    line("ffmpeg -f null per frame:", ffPerFrame, "ms CPU");
    line("ffmpeg rgb24 per frame:", rgbPerFrame, "ms CPU");
    std::printf("ratio host / ffmpeg -f null:              %6.2f\n", host.median() / ff.median());
    std::printf("ratio host / ffmpeg rgb24:                %6.2f\n", host.median() / rgb.median());
    std::printf("ratio (host + reader) / ffmpeg rgb24:     %6.2f\n",
                (host.median() + reader.median()) / rgb.median());
    std::printf("ratio per frame, host / ffmpeg rgb24:     %6.2f  (frames skipped late counted against us)\n",
                hostPerFrame.median() / rgbPerFrame.median());
    std::printf("load average at the end: %s\n", benchLoadAverage().constData());
    return 0;
}
