// Player frame pipeline benchmark.
//
//   bench_player_frames [clip]
//
// 1. Decode-to-shared-memory: the player library decodes a 1080p clip as fast
//    as it can (no presentation clock) and every frame is written into the
//    host's frame segment; frames per second against
//    "ffmpeg -i clip -f null -" on the same file.
// 2. Hand-off: the cost of writing one 1920x1080 RGB frame into the segment
//    (lock, header, copy, unlock) against a plain memcpy of the same bytes.
// Without a clip argument a 10 s 1080p test clip is made with ffmpeg. Each
// figure is the best of three rounds.

#include "FrameSegment.h"
#include "VandilPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

FrameSegment *g_segment = nullptr;
std::atomic<int> g_frames{0};

bool onVideo(int width, int height, const void *data, int length)
{
    g_frames++;
    return g_segment->write(width, height, data, length);
}

QString makeClip(const QString &dir)
{
    const QString path = QDir(dir).filePath("bench1080p.mp4");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=10",
                            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=10",
                            "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                            "-shortest", path});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0)
        return QString();
    return path;
}

double ffmpegFps(const QString &clip, int &frames)
{
    QProcess ffmpeg;
    QElapsedTimer t;
    t.start();
    ffmpeg.start("ffmpeg", {"-hide_banner", "-nostats", "-i", clip, "-f", "null", "-"});
    ffmpeg.waitForFinished(600000);
    const double seconds = t.nsecsElapsed() / 1e9;
    // "frame=  250 fps=..." in the final report
    const QString report = QString::fromUtf8(ffmpeg.readAllStandardError());
    QRegularExpressionMatchIterator it = QRegularExpression("frame=\\s*(\\d+)").globalMatch(report);
    frames = 0;
    while (it.hasNext())
        frames = it.next().captured(1).toInt();
    return frames / seconds;
}

double playerFps(const QString &clip, int &frames)
{
    FrameSegment segment(QStringLiteral("MP_MEMORY_bench_%1").arg(QCoreApplication::applicationPid()));
    if (!segment.create())
        return 0;
    g_segment = &segment;
    VandilPlayer::videoCallback = onVideo;
    VandilPlayer::Options options;
    options.url = clip.toStdString();
    options.paced = false;
    g_frames = 0;
    QElapsedTimer t;
    t.start();
    {
        VandilPlayer player(options);
        if (player.run() < 0)
            return 0;
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    frames = g_frames;
    g_segment = nullptr;
    return frames / seconds;
}

void handOff(double &segmentNs, double &memcpyNs)
{
    const int w = 1920, h = 1080, len = w * h * 3, rounds = 400;
    std::vector<unsigned char> frame(static_cast<size_t>(len), 0x5a);
    std::vector<unsigned char> target(static_cast<size_t>(len));
    FrameSegment segment(QStringLiteral("MP_MEMORY_bench_copy_%1").arg(QCoreApplication::applicationPid()));
    if (!segment.create())
        return;
    for (int i = 0; i < 20; ++i) { // warm both paths
        segment.write(w, h, frame.data(), len);
        std::memcpy(target.data(), frame.data(), size_t(len));
    }
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i) {
        frame[size_t(i)] = static_cast<unsigned char>(i);
        segment.write(w, h, frame.data(), len);
    }
    segmentNs = double(t.nsecsElapsed()) / rounds;
    t.restart();
    for (int i = 0; i < rounds; ++i) {
        frame[size_t(i)] = static_cast<unsigned char>(i);
        std::memcpy(target.data(), frame.data(), size_t(len));
        __asm__ __volatile__("" : : "r"(target.data()) : "memory");
    }
    memcpyNs = double(t.nsecsElapsed()) / rounds;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QString clip = argc > 1 ? QString::fromLocal8Bit(argv[1]) : makeClip(dir.path());
    if (clip.isEmpty()) {
        std::fprintf(stderr, "no clip\n");
        return 1;
    }

    // the best of a few rounds: the machine may be busy with other work
    const int rounds = 3;
    int ffFrames = 0, ourFrames = 0;
    double ff = 0, ours = 0, segmentNs = 0, memcpyNs = 0;
    for (int i = 0; i < rounds; ++i) {
        ff = std::max(ff, ffmpegFps(clip, ffFrames));
        ours = std::max(ours, playerFps(clip, ourFrames));
        double s = 0, m = 0;
        handOff(s, m);
        segmentNs = i == 0 ? s : std::min(segmentNs, s);
        memcpyNs = i == 0 ? m : std::min(memcpyNs, m);
    }

    std::printf("\nclip: %s\n", qPrintable(clip));
    std::printf("ffmpeg -f null:              %6d frames  %8.1f fps\n", ffFrames, ff);
    std::printf("decode to shared memory:     %6d frames  %8.1f fps\n", ourFrames, ours);
    std::printf("ratio (ours / ffmpeg):       %8.2f\n", ff > 0 ? ours / ff : 0.0);
    std::printf("hand-off per 1080p frame:    %8.1f us (segment)  %8.1f us (memcpy)\n", segmentNs / 1000,
                memcpyNs / 1000);
    std::printf("ratio (segment / memcpy):    %8.2f\n", memcpyNs > 0 ? segmentNs / memcpyNs : 0.0);
    return 0;
}
