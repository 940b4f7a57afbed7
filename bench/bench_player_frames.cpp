// Player frame pipeline benchmark.
//
//   bench_player_frames [clip] [rounds]
//
// 1. Decode-to-shared-memory, steady state: the player library decodes a
//    1080p clip as fast as it can (no presentation clock), converting every
//    frame to RGB24 straight into the host's frame segment as kivavp has it
//    do (and, beside it, through a picture of its own copied into the
//    segment, as before), timed in this process (no process start). Against
//    ffmpeg's own -benchmark real time (its process start and probing are
//    not counted) for "ffmpeg -i clip -f null -" (decode only) and for
//    "ffmpeg -i clip -pix_fmt rgb24 -f null -" (the same RGB24 conversion).
// 2. Hand-off: the cost of writing one 1920x1080 RGB frame into the segment
//    (lock, header, copy, unlock) against a plain memcpy of the same bytes.
// Without a clip argument a 30 s 1080p test clip is made with ffmpeg.
// min/median/max over the rounds (default 4; the two ways of the player take
// turns at running first) are printed; ratios are of the medians (frames per
// second, ours / ffmpeg).

#include "FrameSegment.h"
#include "VandilPlayer.h"

#include "BenchPlayerClip.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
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

void *onVideoBegin(int width, int height, int length)
{
    return g_segment->beginWrite(width, height, length);
}

bool onVideoEnd(bool written)
{
    if (written)
        g_frames++;
    return g_segment->endWrite(written);
}

// Frames per second of ffmpeg's transcoding loop, from its -benchmark real
// time; extra arguments go before the output.
double ffmpegFps(const QString &clip, const QStringList &extra, int &frames)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-benchmark", "-i", clip} + extra + QStringList{"-f", "null", "-"});
    ffmpeg.waitForFinished(600000);
    const QString report = QString::fromUtf8(ffmpeg.readAllStandardError());
    QRegularExpressionMatchIterator it = QRegularExpression("frame=\\s*(\\d+)").globalMatch(report);
    frames = 0;
    while (it.hasNext())
        frames = it.next().captured(1).toInt();
    const QRegularExpressionMatch rtime = QRegularExpression("rtime=([0-9.]+)s").match(report);
    const double seconds = rtime.hasMatch() ? rtime.captured(1).toDouble() : 0;
    return seconds > 0 ? frames / seconds : 0;
}

double playerFps(const QString &clip, int &frames, bool inPlace)
{
    FrameSegment segment(QStringLiteral("MP_MEMORY_bench_%1").arg(QCoreApplication::applicationPid()));
    if (!segment.create())
        return 0;
    g_segment = &segment;
    VandilPlayer::videoCallback = onVideo;
    if (inPlace)
        VandilPlayer::setVideoBufferCallbacks(onVideoBegin, onVideoEnd);
    else
        VandilPlayer::setVideoBufferCallbacks(nullptr, nullptr);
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
    QString clip = argc > 1 && argv[1][0] ? QString::fromLocal8Bit(argv[1]) : benchMakePlayerClip(dir.path(), 30);
    if (clip.isEmpty()) {
        std::fprintf(stderr, "no clip\n");
        return 1;
    }
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 4;
    std::printf("load average at the start: %s\n", benchLoadAverage().constData());

    int ffFrames = 0, rgbFrames = 0, ourFrames = 0, copiedFrames = 0;
    BenchFigure ff, rgb, ours, copied, segment, copy;
    for (int i = 0; i < rounds; ++i) {
        ff.values.push_back(ffmpegFps(clip, {}, ffFrames));
        rgb.values.push_back(ffmpegFps(clip, {"-pix_fmt", "rgb24"}, rgbFrames));
        // the player run right after ffmpeg's comes out slower whichever
        // it is: the two take turns at being first
        if (i % 2 == 0) {
            ours.values.push_back(playerFps(clip, ourFrames, true));
            copied.values.push_back(playerFps(clip, copiedFrames, false));
        } else {
            copied.values.push_back(playerFps(clip, copiedFrames, false));
            ours.values.push_back(playerFps(clip, ourFrames, true));
        }
        double s = 0, m = 0;
        handOff(s, m);
        segment.values.push_back(s / 1000);
        copy.values.push_back(m / 1000);
        std::printf("round %d: ffmpeg %.1f fps, ffmpeg rgb24 %.1f fps, ours in place %.1f fps, ours copied %.1f fps\n",
                    i + 1, ff.values.back(), rgb.values.back(), ours.values.back(), copied.values.back());
        std::fflush(stdout);
    }

    auto line = [](const char *what, int frames, const BenchFigure &f, const char *unit) {
        std::printf("%-34s %6d frames  min %8.1f  median %8.1f  max %8.1f %s\n", what, frames, f.min(), f.median(),
                    f.max(), unit);
    };
    std::printf("\nclip: %s, %d rounds (machine load shows in the spread)\n", qPrintable(clip), rounds);
    line("ffmpeg -f null (decode only):", ffFrames, ff, "fps");
    line("ffmpeg -pix_fmt rgb24 -f null:", rgbFrames, rgb, "fps");
    line("decode to shared memory, in place:", ourFrames, ours, "fps");
    line("  the same through a copy:", copiedFrames, copied, "fps");
    std::printf("ratio ours / ffmpeg decode only:    %6.2f\n", ours.median() / ff.median());
    std::printf("ratio ours / ffmpeg rgb24:          %6.2f\n", ours.median() / rgb.median());
    std::printf("ratio copied / ffmpeg rgb24:        %6.2f\n", copied.median() / rgb.median());
    line("hand-off per 1080p frame, segment:", 0, segment, "us");
    line("hand-off per 1080p frame, memcpy:", 0, copy, "us");
    std::printf("ratio segment / memcpy:             %6.2f\n", segment.median() / copy.median());
    std::printf("load average at the end: %s\n", benchLoadAverage().constData());
    return 0;
}
