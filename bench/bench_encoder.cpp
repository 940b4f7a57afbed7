// Encoder benchmark.
//
//   bench_encoder [--cpus N] [--rounds N] [--finish-rounds N] [--short-take S] [--long-take S] [--take S]
//
// The process (and the ffmpeg it starts) is pinned to N CPUs (default 2), so
// x264 picks the same thread count for both.
// 1. Speed: 60 s of 1024x576 RGBA frames at 15 fps (a photographed question
//    sheet being annotated: static noisy background, a growing pen stroke, a
//    moving pointer) with 44.1 kHz stereo PCM, pushed into AVEncoder as fast
//    as it takes them, against ffmpeg encoding the same raw input with the
//    same x264 and AAC settings. Min/median/max of the rounds (default 3),
//    the ratio of the medians and the speed in times real time. A failed
//    ffmpeg run is reported and left out of the figures.
// 2. The end of a take, for a short and a long take (--short-take, default
//    20 s; --long-take, default 120 s), fed two ways: paced as the capture
//    sends it (frames at 15 a second, the sound in 20 ms chunks at real
//    time, nobody waiting for the encoder, so a backlog forms if the
//    encoder falls behind) and in a burst (as fast as the queue takes it:
//    the queue at its limit), each also with the picture 4 % short; stopped
//    right after the last data. The time from the stop until the file is
//    finished, the A/V offset at the end, the queue's peak (frames and ms
//    of sound waiting) and the frames waiting at the stop and dropped;
//    min/median/max of --finish-rounds rounds (default 3). The short take
//    is the reference: the ratio of the medians shows whether the end
//    grows with the take.
// 3. A take fed at real time (--take SECONDS, default 0: skipped): frames at
//    exactly 15 a second, PCM in 20 ms chunks; frames dropped at the queue
//    limit, the offset between the audio and the video end in the file and
//    the time the encoder took to finish after the stop.

#include "AVEncoder.h"
#include "MediaProbe.h"
#include "TakeMuxer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

namespace {

constexpr int Width = 1024;
constexpr int Height = 576;
constexpr int Fps = 15;
constexpr int LoopFrames = 60;              // 4 s of distinct frames, cycled
int Seconds = 60;                           // --seconds
constexpr int PcmPerFrame = 44100 / Fps * 4;
constexpr int VideoBitRate = 1000000;
constexpr int AudioBitRate = 64000;

// CPU seconds (user + system) of this process, or of its reaped children
double cpuSeconds(int who)
{
    struct rusage usage = {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int pinCpus(int wanted)
{
    cpu_set_t current;
    CPU_ZERO(&current);
    sched_getaffinity(0, sizeof current, &current);
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    int n = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && n < wanted; ++cpu) {
        if (CPU_ISSET(cpu, &current)) {
            CPU_SET(cpu, &pinned);
            ++n;
        }
    }
    sched_setaffinity(0, sizeof pinned, &pinned);
    return n;
}

QVector<QByteArray> makeFrames()
{
    QImage sheet(Width, Height, QImage::Format_RGBA8888);
    quint32 seed = 12345;
    for (int y = 0; y < Height; ++y) {
        uchar *row = sheet.scanLine(y);
        for (int x = 0; x < Width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 29) - 4;
            const int shade = 235 - (x + y) / 40 + noise;
            row[4 * x] = uchar(qBound(0, shade, 255));
            row[4 * x + 1] = uchar(qBound(0, shade - 3, 255));
            row[4 * x + 2] = uchar(qBound(0, shade - 10, 255));
            row[4 * x + 3] = 255;
        }
    }
    {
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(40, 40, 50), 2));
        // printed lines of a question
        for (int line = 0; line < 9; ++line) {
            const int y = 60 + line * 50;
            for (int x = 40; x < Width - 80; x += 14 + (line * 7 + x) % 9)
                p.drawLine(x, y - (x * 13 + line) % 12, x + 8, y);
        }
    }
    QVector<QByteArray> frames;
    QPainterPath stroke;
    stroke.moveTo(100, 420);
    for (int i = 0; i < LoopFrames; ++i) {
        const double t = i / double(LoopFrames);
        stroke.lineTo(100 + 800 * t, 420 + 60 * std::sin(t * 25));
        QImage frame = sheet.copy();
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::red, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(stroke);
        p.setBrush(Qt::black);
        p.drawEllipse(stroke.currentPosition(), 6, 6);
        p.end();
        frames.append(QByteArray(reinterpret_cast<const char *>(frame.constBits()), int(frame.sizeInBytes())));
    }
    return frames;
}

// x264's settings as it wrote them into the stream (the "options: " of its
// first SEI), empty when none is found
QByteArray x264Options(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray head = file.read(8 << 20);
    const int at = head.indexOf("options: ");
    if (at < 0)
        return QByteArray();
    const int end = head.indexOf('\0', at);
    return head.mid(at + 9, (end < 0 ? head.size() : end) - at - 9).trimmed();
}

// the settings that differ between the two streams, "name ours/theirs"
QByteArray x264Differences(const QByteArray &ours, const QByteArray &theirs)
{
    auto split = [](const QByteArray &options) {
        QMap<QByteArray, QByteArray> map;
        for (const QByteArray &item : options.split(' ')) {
            const int eq = item.indexOf('=');
            if (eq > 0)
                map.insert(item.left(eq), item.mid(eq + 1));
        }
        return map;
    };
    const auto a = split(ours), b = split(theirs);
    QByteArray out;
    QList<QByteArray> keys = a.keys() + b.keys();
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const QByteArray &key : keys)
        if (a.value(key) != b.value(key))
            out += key + ' ' + a.value(key, "-") + '/' + b.value(key, "-") + "  ";
    return out.isEmpty() ? QByteArray("none") : out;
}

QByteArray makePcm(int seconds)
{
    QByteArray pcm(seconds * 44100 * 4, Qt::Uninitialized);
    auto *s = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < seconds * 44100; ++i)
        s[2 * i] = s[2 * i + 1] = qint16(12000 * std::sin(2 * M_PI * 440 * i / 44100.0));
    return pcm;
}

AVEncoder *makeEncoder(const QString &path)
{
    AVEncoder *encoder = AVEncoder::create();
    AudioEncodeParams audio;
    audio.inputSampleFormat = AV_SAMPLE_FMT_S16;
    audio.bitRate = AudioBitRate;
    VideoEncodeParams video;
    video.inputPixelFormat = AV_PIX_FMT_RGBA;
    video.bitRate = VideoBitRate;
    video.width = Width;
    video.height = Height;
    video.fps = Fps;
    video.secondsPerFrame = 1.0 / Fps;
    video.frameBytes = Width * Height * 4;
    encoder->setParams(audio, video);
    encoder->setStreamFlags(AVEncoder::AudioStream | AVEncoder::VideoStream);
    encoder->setFileName(path);
    return encoder;
}

void waitIdle(AVEncoder *encoder)
{
    while (encoder->state() != AVEncoder::Idle) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    QCoreApplication::processEvents();
}

// wall seconds; cpu: CPU seconds of the process meanwhile (the encoder's
// threads and the feeding)
double encoderSeconds(const QVector<QByteArray> &frames, const QByteArray &pcm, const QString &path, double &cpu)
{
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    AVEncoder *encoder = makeEncoder(path);
    QElapsedTimer t;
    t.start();
    encoder->start();
    const int total = Seconds * Fps;
    for (int i = 0; i < total;) {
        if (encoder->pendingFrames() >= AVEncoder::MaxWaitingFrames) {
            QThread::usleep(2000);
            continue;
        }
        encoder->addPcm(pcm.mid(i * PcmPerFrame, PcmPerFrame));
        encoder->addImage(frames[i % frames.size()]);
        ++i;
    }
    encoder->stop();
    waitIdle(encoder);
    const double seconds = t.nsecsElapsed() / 1e9;
    encoder->release();
    cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    return seconds;
}

// inputOnly: the same command that only reads its input (-c copy to the
// null muxer): the process start, the probing and the reading of 2.4 MB a
// frame from the file, which AVEncoder, fed from memory, never pays
QStringList ffmpegArgs(const QString &framesFile, const QString &pcmFile, const QString &path, bool inputOnly = false)
{
    if (inputOnly)
        return {"-v", "error", "-y",
                "-f", "rawvideo", "-pix_fmt", "rgba", "-s", QStringLiteral("%1x%2").arg(Width).arg(Height),
                "-framerate", QString::number(Fps), "-stream_loop", QString::number(Seconds * Fps / LoopFrames - 1),
                "-i", framesFile,
                "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", pcmFile,
                "-map", "0:v", "-map", "1:a", "-c", "copy", "-f", "null", "-"};
    return {
        "-v", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "rgba", "-s", QStringLiteral("%1x%2").arg(Width).arg(Height),
        "-framerate", QString::number(Fps), "-stream_loop", QString::number(Seconds * Fps / LoopFrames - 1),
        "-i", framesFile,
        "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", pcmFile,
        "-map", "0:v", "-map", "1:a",
        "-c:v", "libx264", "-pix_fmt", "yuv420p", "-profile:v", "main",
        "-preset", AVEncoder::VideoPreset, "-tune", AVEncoder::VideoTune, "-qp", AVEncoder::VideoQp,
        "-g", QString::number(AVEncoder::VideoGop), "-bf", "0",
        "-b:v", QString::number(VideoBitRate), "-minrate", QString::number(VideoBitRate * 8 / 10),
        "-maxrate", QString::number(VideoBitRate * 12 / 10), "-bufsize", QString::number(VideoBitRate),
        "-c:a", "aac", "-b:a", QString::number(AudioBitRate),
        path};
}

// wall seconds from the start of the process to its end; cpu: its CPU seconds
double ffmpegSeconds(const QString &framesFile, const QString &pcmFile, const QString &path, double &cpu,
                     bool inputOnly = false)
{
    const QStringList args = ffmpegArgs(framesFile, pcmFile, path, inputOnly);
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    ffmpeg.start("ffmpeg", args);
    const bool ran = ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit;
    if (!ran || ffmpeg.exitCode() != 0) {
        std::printf("  ffmpeg failed (%s, exit code %d): this run is left out\n",
                    ran ? "ran" : qPrintable(ffmpeg.errorString()), ffmpeg.exitCode());
        return -1;
    }
    cpu = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    return t.nsecsElapsed() / 1e9;
}

struct TakeEnd
{
    double finishSeconds = 0;
    double offsetMs = 0;
    int frames = 0;
    int peakFrames = 0;      // most frames waiting at once
    double peakPcmMs = 0;    // most PCM waiting at once, in ms of sound
    int framesAtStop = 0;    // frames waiting when stop() was called
    int dropped = 0;         // frames turned away at the queue limit
};

// the ends of the two streams in the file
double streamEnd(const QJsonObject &info, const char *type)
{
    const QJsonArray s = MediaProbe::streams(info, type);
    if (s.isEmpty())
        return -1;
    return MediaProbe::number(s[0].toObject(), "start_time") + MediaProbe::number(s[0].toObject(), "duration");
}

// How a take's data comes to the encoder.
enum class Feed {
    // as the capture sends it: frame k at k / 15 s, the sound in 20 ms
    // chunks as its time passes; nobody waits for the encoder
    Paced,
    // as fast as the encoder's queue takes it: whenever a frame fits under
    // the queue's limit, the next frame and its sound come at once (a
    // producer far ahead of the encoder); the queue stays at its limit
    Burst,
};

constexpr int PcmChunk = 44100 / 50 * 4; // 20 ms of 44.1 kHz stereo s16

// shortEvery > 0: every shortEvery-th frame never comes, as from a grabber
// too slow for the frame rate (25: the picture 4 % short of the sound)
TakeEnd simulatedTake(const QVector<QByteArray> &frames, const QByteArray &pcm, int seconds, int shortEvery,
                      Feed feed, const QString &path)
{
    AVEncoder *encoder = makeEncoder(path);
    encoder->start();
    const int total = seconds * Fps;
    TakeEnd end;
    auto sample = [&] {
        end.peakFrames = std::max(end.peakFrames, encoder->pendingFrames());
        end.peakPcmMs = std::max(end.peakPcmMs, encoder->pendingPcmBytes() * 1000.0 / (44100 * 4));
    };
    if (feed == Feed::Paced) {
        const qint64 pcmTotal = qint64(seconds) * 44100 * 4;
        qint64 framesPushed = 0, pcmPushed = 0;
        QElapsedTimer clock;
        clock.start();
        while (framesPushed < total || pcmPushed < pcmTotal) {
            const qint64 now = clock.nsecsElapsed() / 1000; // microseconds
            while (framesPushed < total && framesPushed * 1000000 / Fps <= now) {
                if (shortEvery <= 0 || framesPushed % shortEvery != shortEvery - 1)
                    encoder->addImage(frames[int(framesPushed % frames.size())]);
                ++framesPushed;
            }
            // a 20 ms chunk once its 20 ms have passed
            while (pcmPushed < pcmTotal && (pcmPushed / PcmChunk + 1) * 20000 <= now) {
                encoder->addPcm(pcm.mid(int(pcmPushed % (pcm.size() - PcmChunk)), PcmChunk));
                pcmPushed += PcmChunk;
            }
            sample();
            QThread::usleep(1000);
        }
    } else {
        for (int i = 0; i < total;) {
            sample();
            if (encoder->pendingFrames() >= AVEncoder::MaxWaitingFrames) {
                QThread::usleep(200);
                continue;
            }
            encoder->addPcm(pcm.mid((i * PcmPerFrame) % (pcm.size() - PcmPerFrame), PcmPerFrame));
            if (shortEvery <= 0 || i % shortEvery != shortEvery - 1)
                encoder->addImage(frames[i % frames.size()]);
            ++i;
        }
        sample();
    }
    // the take is stopped right after its last data, whatever still waits
    end.framesAtStop = encoder->pendingFrames();
    QElapsedTimer t;
    t.start();
    encoder->stop();
    waitIdle(encoder);
    end.finishSeconds = t.nsecsElapsed() / 1e9;
    end.dropped = encoder->droppedFrames();
    encoder->release();
    const QJsonObject info = MediaProbe::probe(path, true);
    end.offsetMs = std::fabs(streamEnd(info, "video") - streamEnd(info, "audio")) * 1000;
    const QJsonArray v = MediaProbe::streams(info, "video");
    end.frames = v.isEmpty() ? -1 : int(MediaProbe::number(v[0].toObject(), "nb_read_frames"));
    QFile::remove(path);
    return end;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void takeEnds(const QVector<QByteArray> &frames, const QByteArray &pcm, int rounds, int shortSeconds,
              int longSeconds, const QTemporaryDir &dir)
{
    struct Row
    {
        QByteArray name;
        int seconds;
        int shortEvery;
        Feed feed;
        std::vector<double> finish, offset, peakFrames, peakPcm, atStop, dropped;
    };
    auto label = [](const char *feed, int seconds, const char *extra) {
        return QByteArray(feed) + ", " + QByteArray::number(seconds) + " s" + extra;
    };
    std::vector<Row> rows = {
        {label("paced", shortSeconds, ""), shortSeconds, 0, Feed::Paced, {}, {}, {}, {}, {}, {}},
        {label("paced", longSeconds, ""), longSeconds, 0, Feed::Paced, {}, {}, {}, {}, {}, {}},
        {label("paced", shortSeconds, ", picture 4 % short"), shortSeconds, 25, Feed::Paced, {}, {}, {}, {}, {}, {}},
        {label("burst", shortSeconds, ""), shortSeconds, 0, Feed::Burst, {}, {}, {}, {}, {}, {}},
        {label("burst", longSeconds, ""), longSeconds, 0, Feed::Burst, {}, {}, {}, {}, {}, {}},
        {label("burst", shortSeconds, ", picture 4 % short"), shortSeconds, 25, Feed::Burst, {}, {}, {}, {}, {}, {}},
    };
    std::printf("\nThe end of a take, %d rounds: paced (frames at %d/s, sound in 20 ms chunks at real time, nobody\n"
                "waits for the encoder) and burst (fed as fast as the queue takes it, %d frames at most waiting);\n"
                "stopped right after the last data:\n", rounds, Fps, AVEncoder::MaxWaitingFrames);
    for (int r = 0; r < rounds; ++r) {
        for (Row &row : rows) {
            const TakeEnd end =
                simulatedTake(frames, pcm, row.seconds, row.shortEvery, row.feed, dir.filePath("end.mp4"));
            row.finish.push_back(end.finishSeconds);
            row.offset.push_back(end.offsetMs);
            row.peakFrames.push_back(end.peakFrames);
            row.peakPcm.push_back(end.peakPcmMs);
            row.atStop.push_back(end.framesAtStop);
            row.dropped.push_back(end.dropped);
            std::printf("  round %d, %-30s finished %7.3f s after the stop, A/V offset %5.0f ms, %d frames in the "
                        "file; queue peak %d frames, %.0f ms of sound; %d frames waiting at the stop, %d dropped\n",
                        r + 1, row.name.constData(), end.finishSeconds, end.offsetMs, end.frames, end.peakFrames,
                        end.peakPcmMs, end.framesAtStop, end.dropped);
            std::fflush(stdout);
        }
    }
    auto mmm = [](std::vector<double> v, const char *format) {
        std::sort(v.begin(), v.end());
        return QString::asprintf(format, v.front(), v[v.size() / 2], v.back());
    };
    std::printf("\n  %-30s %-26s %-20s %-20s %-22s %s\n", "take", "finish after stop (s)", "A/V offset (ms)",
                "queue peak (frames)", "queue peak (ms sound)", "waiting at stop / dropped (median)");
    for (Row &row : rows) {
        std::printf("  %-30s %-26s %-20s %-20s %-22s %.0f / %.0f\n", row.name.constData(),
                    qPrintable(mmm(row.finish, "%.3f / %.3f / %.3f")), qPrintable(mmm(row.offset, "%.0f / %.0f / %.0f")),
                    qPrintable(mmm(row.peakFrames, "%.0f / %.0f / %.0f")),
                    qPrintable(mmm(row.peakPcm, "%.0f / %.0f / %.0f")), median(row.atStop), median(row.dropped));
    }
    std::printf("  (min / median / max)\n  ratio of the medians, %d s / %d s: paced %.2fx, burst %.2fx\n", longSeconds,
                shortSeconds, median(rows[1].finish) / median(rows[0].finish),
                median(rows[4].finish) / median(rows[3].finish));
    std::fflush(stdout);
}

int videoFrames(const QString &path)
{
    const QJsonArray v = MediaProbe::streams(MediaProbe::probe(path, true), "video");
    return v.isEmpty() ? -1 : int(MediaProbe::number(v[0].toObject(), "nb_read_frames"));
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?\n");
}

void printRow(const char *name, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("  %-26s min %7.2f s  median %7.2f s  max %7.2f s\n", name, v.front(), v[v.size() / 2], v.back());
}

void realTimeTake(const QVector<QByteArray> &frames, int seconds, const QString &path)
{
    AVEncoder *encoder = makeEncoder(path);
    const QByteArray pcm = makePcm(1);
    encoder->start();
    QElapsedTimer clock;
    clock.start();
    qint64 framesPushed = 0, pcmBytes = 0;
    const qint64 endMs = qint64(seconds) * 1000;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = qMin(clock.elapsed(), endMs);
        // frame k at k / 15 s, PCM in 20 ms chunks as the time passes
        while ((framesPushed + 1) * 1000 / Fps <= now)
            encoder->addImage(frames[int(framesPushed++ % frames.size())]);
        const qint64 due = now / 20 * 20 * 44100 / 1000 * 4;
        while (pcmBytes + 3528 <= due) {
            const int offset = int(pcmBytes % pcm.size());
            encoder->addPcm(pcm.mid(offset, 3528));
            pcmBytes += 3528;
        }
        if (now >= endMs)
            QCoreApplication::quit();
    });
    timer.start(5);
    QCoreApplication::exec();
    timer.stop();
    encoder->stop();
    QElapsedTimer drain;
    drain.start();
    waitIdle(encoder);
    const double drainSeconds = drain.nsecsElapsed() / 1e9;
    const int dropped = encoder->droppedFrames();
    encoder->release();

    const QJsonObject info = MediaProbe::probe(path, true);
    const QJsonObject v = MediaProbe::streams(info, "video").at(0).toObject();
    const QJsonObject a = MediaProbe::streams(info, "audio").at(0).toObject();
    const double videoEnd = MediaProbe::number(v, "start_time") + MediaProbe::number(v, "duration");
    const double audioEnd = MediaProbe::number(a, "start_time") + MediaProbe::number(a, "duration");
    std::printf("\nReal-time take of %d s (frames at 15/s, PCM in 20 ms chunks):\n", seconds);
    std::printf("  frames pushed %lld, in the file %d, dropped at the queue limit %d\n", framesPushed,
                int(MediaProbe::number(v, "nb_read_frames")), dropped);
    std::printf("  video ends at %.3f s, audio at %.3f s: A/V offset at the end %.0f ms\n", videoEnd, audioEnd,
                std::fabs(videoEnd - audioEnd) * 1000);
    std::printf("  encoder finished %.3f s after the stop\n", drainSeconds);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // the encoder's muxer module is beside the program, not beside the bench
    if (qEnvironmentVariableIsEmpty(TakeMuxer::ModuleDirVariable))
        qputenv(TakeMuxer::ModuleDirVariable, KIV_APP_DIR);
    QGuiApplication app(argc, argv);
    int cpus = 2, rounds = 3, finishRounds = 3, take = 0, shortTake = 20, longTake = 120;
    QString inputDir;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--cpus")
            cpus = args[i + 1].toInt();
        else if (args[i] == "--rounds")
            rounds = args[i + 1].toInt();
        else if (args[i] == "--write-input")
            inputDir = args[i + 1];
        else if (args[i] == "--seconds")
            Seconds = qMax(LoopFrames / Fps, args[i + 1].toInt() / (LoopFrames / Fps) * (LoopFrames / Fps));
        else if (args[i] == "--take")
            take = args[i + 1].toInt();
        else if (args[i] == "--finish-rounds")
            finishRounds = args[i + 1].toInt();
        else if (args[i] == "--short-take")
            shortTake = args[i + 1].toInt();
        else if (args[i] == "--long-take")
            longTake = args[i + 1].toInt();
    }
    cpus = pinCpus(cpus);
    QTemporaryDir dir;
    const QVector<QByteArray> frames = makeFrames();
    const QByteArray pcm = makePcm(Seconds);
    // --write-input DIR: the reference's input is left in DIR to run it by hand
    const QDir inputs(inputDir.isEmpty() ? dir.path() : inputDir);
    const QString framesFile = inputs.filePath("frames.rgba");
    const QString pcmFile = inputs.filePath("audio.s16");
    {
        QFile f(framesFile);
        f.open(QIODevice::WriteOnly);
        for (const QByteArray &frame : frames)
            f.write(frame);
        QFile p(pcmFile);
        p.open(QIODevice::WriteOnly);
        p.write(pcm);
    }
    if (!inputDir.isEmpty()) {
        std::printf("ffmpeg %s\n", qPrintable(ffmpegArgs(framesFile, pcmFile, inputs.filePath("out.mp4")).join(' ')));
        return 0;
    }

    std::printf("Encoding %d s of %dx%d RGBA at %d fps with PCM on %d CPUs, x264 preset %s, tune %s, qp %s\n",
                Seconds, Width, Height, Fps, cpus, AVEncoder::VideoPreset, AVEncoder::VideoTune, AVEncoder::VideoQp);
    std::printf("load average: %s  reference: ffmpeg %s\n", loadAverage().trimmed().constData(),
                qPrintable(ffmpegArgs(framesFile, pcmFile, QStringLiteral("out.mp4")).join(' ')));
    std::vector<double> ours, theirs, oursCpu, theirsCpu, netWall, netCpu;
    int failed = 0;
    for (int r = 0; r < rounds; ++r) {
        const QString a = dir.filePath(QStringLiteral("encoder%1.mp4").arg(r));
        const QString b = dir.filePath(QStringLiteral("ffmpeg%1.mp4").arg(r));
        // the two sides take turns in either order
        double reference = -1, referenceCpu = 0, cpu = 0;
        if (r % 2)
            reference = ffmpegSeconds(framesFile, pcmFile, b, referenceCpu);
        ours.push_back(encoderSeconds(frames, pcm, a, cpu));
        oursCpu.push_back(cpu);
        if (r % 2 == 0)
            reference = ffmpegSeconds(framesFile, pcmFile, b, referenceCpu);
        double inputCpu = 0;
        const double input = ffmpegSeconds(framesFile, pcmFile, QString(), inputCpu, true);
        if (reference > 0 && input > 0) {
            theirs.push_back(reference);
            theirsCpu.push_back(referenceCpu);
            netWall.push_back(reference - input);
            netCpu.push_back(referenceCpu - inputCpu);
        } else {
            ++failed;
        }
        std::printf("  round %d: ffmpeg reading its input only: %.2f s, %.2f s CPU\n", r + 1, input, inputCpu);
        std::printf("  round %d: AVEncoder %.2f s, %.2f s CPU (%d frames, %lld bytes), ffmpeg %s, %.2f s CPU (%d "
                    "frames, %lld bytes)\n",
                    r + 1, ours.back(), cpu, videoFrames(a), QFileInfo(a).size(),
                    reference > 0 ? qPrintable(QStringLiteral("%1 s").arg(reference, 0, 'f', 2)) : "failed",
                    referenceCpu, videoFrames(b), QFileInfo(b).size());
        if (r == 0) {
            const QByteArray ourOptions = x264Options(a), theirOptions = x264Options(b);
            std::printf("  x264 as AVEncoder set it: %s\n  x264 as ffmpeg set it:    %s\n  settings that differ "
                        "(AVEncoder/ffmpeg): %s\n",
                        ourOptions.constData(), theirOptions.constData(),
                        x264Differences(ourOptions, theirOptions).constData());
        }
        std::fflush(stdout);
        QFile::remove(a);
        QFile::remove(b);
    }
    if (rounds > 0) {
        printRow("AVEncoder", ours);
        if (theirs.empty()) {
            std::printf("  ffmpeg failed in every round: no reference, no ratio\n");
        } else {
            printRow("ffmpeg", theirs);
            if (failed)
                std::printf("  (%d failed ffmpeg runs left out)\n", failed);
            const double medianOurs = median(ours), medianTheirs = median(theirs);
            std::printf("  ratio AVEncoder / ffmpeg (medians): %.2fx\n", medianOurs / medianTheirs);
            printRow("AVEncoder CPU", oursCpu);
            printRow("ffmpeg CPU", theirsCpu);
            std::printf("  ratio of CPU seconds AVEncoder / ffmpeg (medians): %.2fx\n",
                        median(oursCpu) / median(theirsCpu));
            // like for like: ffmpeg without what only it does (start,
            // probing, reading its input from the file)
            printRow("ffmpeg less input", netWall);
            printRow("ffmpeg less input CPU", netCpu);
            std::printf("  like for like, AVEncoder / (ffmpeg less its input reading), medians: %.2fx wall, %.2fx "
                        "CPU\n",
                        median(ours) / median(netWall), median(oursCpu) / median(netCpu));
            std::vector<double> so = ours;
            std::sort(so.begin(), so.end());
            std::printf("  AVEncoder speed: %.2fx real time (min %.2fx, max %.2fx)\n", Seconds / medianOurs,
                        Seconds / so.back(), Seconds / so.front());
        }
        std::fflush(stdout);
    }

    if (finishRounds > 0)
        takeEnds(frames, pcm, finishRounds, shortTake, longTake, dir);
    if (take > 0)
        realTimeTake(frames, take, dir.filePath("take.mp4"));
    std::printf("\nload average: %s", qPrintable(QString::fromLatin1(loadAverage())));
    return theirs.empty() && rounds > 0 ? 1 : 0;
    return 0;
}
