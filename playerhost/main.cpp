// kivavp: the player host. Started by the main program once per playback with
//   kivavp -af <audio format> <media URL> <control socket name> <frame memory key>
// It loads libvandil.so from its own directory, plays the URL through it and
// relays: commands from the control socket to the library, the library's
// replies back, video frames into the shared-memory segment and sound to the
// audio socket (control socket name + "_audio").

#include "AudioWriteThread.h"
#include "FrameSegment.h"
#include "LocalServer.h"
#include "PlayerExitCode.h"
#include "PlayerThread.h"
#include "QuitSignals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>
#include <unistd.h>

namespace {

using SetAudioCallback = void (*)(void (*)(const char *, int));
using SetVideoCallback = void (*)(bool (*)(int, int, const void *, int));
using SetSendCmdCallback = void (*)(void (*)(const char *, const char *));
using WriteCmd = void (*)(const char *, const char *);
using SetVideoBuffer = void (*)(void *(*)(int, int, int), bool (*)(bool));

FrameSegment *g_segment = nullptr;
AudioWriteThread *g_audio = nullptr;
LocalServer *g_server = nullptr;

void onAudio(const char *data, int length)
{
    if (g_audio)
        g_audio->append(data, length);
}

bool onVideo(int width, int height, const void *data, int length)
{
    return g_segment && g_segment->write(width, height, data, length);
}

// a frame written by the library straight into the segment
void *onVideoBegin(int width, int height, int length)
{
    return g_segment ? g_segment->beginWrite(width, height, length) : nullptr;
}

bool onVideoEnd(bool written)
{
    return g_segment && g_segment->endWrite(written);
}

void onSendCmd(const char *name, const char *value)
{
    if (g_server)
        g_server->reply(name, value);
}

QString libraryPath()
{
    // the library sits beside the program, wherever that was started from
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(exe).absolutePath() + QStringLiteral("/libvandil.so");
}

// Ends the process: the segment is detached first so that no stale System V
// segment stays behind. The library's threads cannot be stopped from outside,
// so the process leaves without running static destructors under them.
[[noreturn]] void finish(int code)
{
    if (g_segment)
        g_segment->close();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}

} // namespace

int main(int argc, char *argv[])
{
    QLibrary library(libraryPath());
    auto initPlayer = reinterpret_cast<PlayerThread::InitPlayer>(library.resolve("init_player"));
    auto setAudio = reinterpret_cast<SetAudioCallback>(library.resolve("set_audio_callback"));
    auto setVideo = reinterpret_cast<SetVideoCallback>(library.resolve("set_video_callback"));
    auto writeCmd = reinterpret_cast<WriteCmd>(library.resolve("write_cmd"));
    auto setSendCmd = reinterpret_cast<SetSendCmdCallback>(library.resolve("set_send_cmd_callback"));
    if (!initPlayer || !setAudio || !setVideo || !writeCmd || !setSendCmd) {
        qDebug().noquote() << "player library not usable:" << library.errorString();
        return PlayerExit_Library;
    }
    setAudio(onAudio);
    setVideo(onVideo);
    setSendCmd(onSendCmd);
    // a library that can write frames in place saves a copy of each
    if (auto setBuffer = reinterpret_cast<SetVideoBuffer>(library.resolve("set_video_buffer_callbacks")))
        setBuffer(onVideoBegin, onVideoEnd);

    if (argc <= 3)
        return PlayerExit_Arguments;
    const QString serverName = QString::fromLocal8Bit(argv[argc - 2]);
    const QString memoryKey = QString::fromLocal8Bit(argv[argc - 1]);
    if (!serverName.startsWith(QLatin1String("MP_")) || !memoryKey.startsWith(QLatin1String("MP_")))
        return PlayerExit_Names;

    FrameSegment segment(memoryKey);
    if (!segment.create()) {
        qDebug().noquote() << "create shared memory failed:" << segment.errorString();
        return PlayerExit_SharedMemory;
    }
    g_segment = &segment;

    QCoreApplication app(argc, argv);

    // SIGTERM (QProcess::terminate), SIGINT and SIGHUP end the host cleanly
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app,
                     [] { QCoreApplication::exit(PlayerExit_Terminated); });

    LocalServer server(writeCmd);
    g_server = &server;
    server.connectToMain(serverName);

    AudioWriteThread audio(serverName + QStringLiteral("_audio"));
    g_audio = &audio;
    audio.start();

    PlayerThread player(initPlayer, argc, argv);
    QObject::connect(&player, &PlayerThread::playerEnded, &app, [](int result) {
        // after the end of the media the host waits for the main program to
        // hang up; after an error it ends at once
        if (result < 0)
            QCoreApplication::exit(PlayerExit_PlaybackFailed);
    }, Qt::QueuedConnection);
    player.start();

    finish(app.exec());
}
