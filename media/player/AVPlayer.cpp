#include "AVPlayer.h"

#include "AudioReadThread.h"
#include "IPCServer.h"
#include "PlayerAudioOutput.h"
#include "PlayerOutputLine.h"
#include "VideoReadThread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QLocalServer>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

const char kAudioFormat[] = "aformat=sample_fmts=s16:sample_rates=44100:channel_layouts=stereo";
constexpr int kMaxTail = 64 * 1024;
// what a file that holds no video to play is reported as
constexpr int kDamagedCode = 605;
constexpr char kDamagedText[] = "文件已损坏或不完整，无法播放";
// a seek the host has not confirmed within this time is taken as lost
constexpr qint64 kSeekAnswerMs = 3000;
// a host that has not ended this long after its connection was dropped (or
// it was asked to end) does not listen: asked to end, then killed
constexpr int kHostEndMs = 2000;

QString &hostProgramPath()
{
    static QString path;
    return path;
}

struct ErrorLine {
    const char *needle;
    const char *alsoNeeded;
    int code;
    const char *text;
};

const ErrorLine kErrorLines[] = {
    {"Server returned 404 Not Found", nullptr, 404, "找不到文件"},
    {"Failed to resolve hostname", "No address associated with hostname", 600, "网络异常"},
    {": Unknown error", nullptr, 602, "播放异常"},
    {": Invalid argument", nullptr, 603, "播放异常"},
    {": No such file or directory", nullptr, 604, "播放异常"},
    // a file that is damaged, cut short or no media at all: trying again
    // later would not help
    {": Invalid data found when processing input", nullptr, kDamagedCode, kDamagedText},
    // the reading stopped half-way: a download cut by the network or the school
    {": Input/output error", nullptr, 606, "视频读取中断，请检查网络后重试"},
};

} // namespace

AVPlayer::AVPlayer(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<uchar *>("uchar*");
    qRegisterMetaType<AVPlayer::PlayStatus>("AVPlayer::PlayStatus");
    newHostProcess();
    m_hostEndTimer = new QTimer(this);
    m_hostEndTimer->setSingleShot(true);
    m_hostEndTimer->setInterval(kHostEndMs);
    connect(m_hostEndTimer, &QTimer::timeout, this, &AVPlayer::endStuckHost);
    m_controlName = makeName(QStringLiteral("MP_SERVER_%1"));
    m_memoryKey = makeName(QStringLiteral("MP_MEMORY_%1"));

    m_audioThread = new QThread(this);
    m_audioReader = new AudioReadThread;
    m_audioOutput = new PlayerAudioOutput(m_audioReader);
    m_audioReader->setDataCallback([output = m_audioOutput](const QByteArray &data) { output->write(data); });
    m_audioReader->moveToThread(m_audioThread);
    m_audioReader->setServerName(m_controlName + QStringLiteral("_audio"));

    newVideoReader();
    m_ipcServer = new IPCServer(this);
    m_ipcServer->setServerName(m_controlName);

    connect(m_ipcServer, &IPCServer::IPCServerReady, this, &AVPlayer::onIPCServerReady);
    connect(m_ipcServer, &IPCServer::ipcCommandChanged, this, &AVPlayer::onIpcCommandChanged);
    connect(m_audioThread, &QThread::started, m_audioReader, &AudioReadThread::start);
    m_seekTimer = new QTimer(this);
    m_seekTimer->setSingleShot(true);
    m_seekTimer->setInterval(int(kSeekAnswerMs));
    connect(m_seekTimer, &QTimer::timeout, this, &AVPlayer::onSeekUnanswered);
    m_audioThread->start(QThread::InheritPriority);
    m_status = PlayStatus_Ready;
}

AVPlayer::~AVPlayer()
{
    retireHost(true);
    stopVideoReader();
    m_ipcServer->stop();
    // The reader and its sound output (a sound server stream, its timers)
    // end in their own thread, before it ends.
    QMetaObject::invokeMethod(
        m_audioReader, [reader = m_audioReader] { delete reader; }, Qt::BlockingQueuedConnection);
    m_audioReader = nullptr;
    m_audioOutput = nullptr;
    m_audioThread->quit();
    m_audioThread->wait();
}

void AVPlayer::newHostProcess()
{
    m_process = new QProcess(this);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &AVPlayer::onReadStandardOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &AVPlayer::onReadStandardError);
    connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &AVPlayer::onPlayerFinished);
    connect(m_process, &QProcess::errorOccurred, this, &AVPlayer::onProcessError);
}

void AVPlayer::armHostEnd()
{
    m_hostAskedToEnd = false;
    if (m_process->state() != QProcess::NotRunning)
        m_hostEndTimer->start();
}

void AVPlayer::endStuckHost()
{
    // a new session has its own host; the stopped one's has ended
    if (m_status != PlayStatus_Stopped || m_process->state() == QProcess::NotRunning)
        return;
    if (m_hostAskedToEnd) {
        qDebug() << "player host did not end when asked: killed";
        m_process->kill();
        return;
    }
    qDebug() << "player host did not end with its session: asked to end";
    m_hostAskedToEnd = true;
    m_process->terminate();
    m_hostEndTimer->start();
}

bool AVPlayer::retireHost(bool leaving)
{
    m_hostEndTimer->stop();
    if (m_process->state() == QProcess::NotRunning)
        return false;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->closingDown() || (leaving && thread()->loopLevel() == 0)) {
        // no event loop left to see it end (the program's exit): it is
        // given its time to end cleanly here
        endHost();
        return false;
    }
    // The host ends on its own time, never waited for here: it reports to
    // no one, is asked to end, is killed when it does not, and goes once it
    // has ended (the application takes it down at the latest).
    QProcess *host = m_process;
    host->disconnect(this);
    host->setParent(app);
    connect(host, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), host, &QObject::deleteLater);
    host->terminate();
    QTimer::singleShot(kHostEndMs, host, [host] {
        if (host->state() != QProcess::NotRunning)
            host->kill();
    });
    newHostProcess();
    return true;
}

void AVPlayer::newVideoReader()
{
    m_videoReader = new VideoReadThread(m_memoryKey, this);
    connect(m_videoReader, &VideoReadThread::updateGL, this, &AVPlayer::onFrameRead);
}

void AVPlayer::stopVideoReader()
{
    if (m_videoReader->stop())
        return;
    // still waiting for the segment's lock, held by a host that does not let
    // go: that reader ends by itself later, a fresh one serves from now on
    qDebug() << "frame reader did not stop in time: retired";
    m_videoReader->deleteWhenFinished();
    newVideoReader();
}

QString AVPlayer::makeName(const QString &pattern)
{
    // Names are the machine's: the program's id and a count of its own make
    // them unique (the time alone was shared by players of two programs
    // started in the same millisecond, and each took the other's socket);
    // the time keeps them apart from those a killed program left.
    static std::atomic<quint32> count{0};
    return pattern.arg(QStringLiteral("%1_%2_%3")
                           .arg(QCoreApplication::applicationPid())
                           .arg(++count)
                           .arg(QDateTime::currentMSecsSinceEpoch()));
}

QString AVPlayer::hostProgram()
{
    if (!hostProgramPath().isEmpty())
        return hostProgramPath();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/kivavp");
}

void AVPlayer::setHostProgram(const QString &path)
{
    hostProgramPath() = path;
}

bool AVPlayer::setUrl(const QString &url)
{
    if (m_status != PlayStatus_None && m_status != PlayStatus_Ready && m_status != PlayStatus_Stopped)
        return false;
    m_url = url;
    m_status = PlayStatus_Ready;
    m_reachedEnd = false;
    emit stateChange(m_status);
    return true;
}

void AVPlayer::endHost()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    // the ending host belongs to an earlier session: its exit reports nothing
    m_endingHost = true;
    if (m_process->state() == QProcess::Starting)
        m_process->waitForStarted(3000);
    m_process->terminate();
    if (!m_process->waitForFinished(3000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
    m_endingHost = false;
}

bool AVPlayer::play()
{
    if ((m_status != PlayStatus_Ready && m_status != PlayStatus_Stopped) || m_url.isEmpty())
        return false;

    // the previous host and its channels end before the new ones open (the
    // host itself in its own time)
    const bool previousHostEnding = retireHost(false);
    m_ipcServer->stop();
    stopVideoReader();
    if (previousHostEnding) {
        // the ending host still holds its frame segment: the new one makes
        // its own under a new key
        m_memoryKey = makeName(QStringLiteral("MP_MEMORY_%1"));
        m_videoReader->setKey(m_memoryKey);
    }

    m_status = PlayStatus_Starting;
    m_hostConnected = false;
    m_toggleUnsent = false;
    m_hasVideo = false;
    m_started = false;
    m_reachedEnd = false;
    m_duration = 0;
    m_seekTarget = 0;
    m_position = 0;
    m_positionKnown = false;
    m_seeksInFlight = 0;
    m_seekTimer->stop();
    m_outTail.clear();
    m_errTail.clear();
    m_audioThread->start(QThread::InheritPriority);

    m_controlName = makeName(QStringLiteral("MP_SERVER_%1"));
    QLocalServer::removeServer(m_controlName); // a socket file left by a killed program
    m_ipcServer->setServerName(m_controlName);
    if (!m_ipcServer->start()) {
        qDebug() << "control socket listen failed:" << m_controlName;
        m_status = PlayStatus_Stopped;
        return false;
    }
    QMetaObject::invokeMethod(m_audioOutput, &PlayerAudioOutput::reset, Qt::QueuedConnection);
    QMetaObject::invokeMethod(m_audioReader, "restart", Qt::QueuedConnection,
                              Q_ARG(QString, m_controlName + QStringLiteral("_audio")));

    qDebug().noquote() << "start play: " + m_url;
    m_process->start(hostProgram(),
                     {QStringLiteral("-af"), QString::fromLatin1(kAudioFormat), m_url, m_controlName, m_memoryKey},
                     QIODevice::ReadWrite);
    m_status = PlayStatus_Playing;
    return true;
}

void AVPlayer::stop()
{
    if (m_status == PlayStatus_None || m_status == PlayStatus_Ready)
        return;
    m_ipcServer->stop();
    stopVideoReader();
    QMetaObject::invokeMethod(m_audioOutput, &PlayerAudioOutput::reset, Qt::QueuedConnection);
    m_status = PlayStatus_Stopped;
    m_reachedEnd = false;
    m_seeksInFlight = 0;
    m_seekTimer->stop();
    // the host ends itself without its connection; one that does not is
    // made to
    armHostEnd();
    qDebug() << "m_status is PlayStatus_Stopped";
}

void AVPlayer::endWaitingHost()
{
    if (m_status == PlayStatus_Stopped && !m_hostConnected && m_process->state() != QProcess::NotRunning)
        m_process->terminate();
}

void AVPlayer::finishMedia()
{
    m_ipcServer->stop();
    // The host wrote its last picture before the end line: the reader may
    // not have read it yet. It looks once more and ends by itself.
    m_videoReader->finishReading();
    m_status = PlayStatus_Stopped;
    m_reachedEnd = true;
    m_seeksInFlight = 0;
    m_seekTimer->stop();
    armHostEnd();
    qDebug() << "end of media: m_status is PlayStatus_Stopped";
}

void AVPlayer::seek(float fraction)
{
    // a seek while one is under way takes over from it
    if (m_status != PlayStatus_Playing && m_status != PlayStatus_Paused && m_status != PlayStatus_Seeking)
        return;
    // paused, the player stays paused: the host shows the picture at the
    // new place and a resume goes on from there
    const bool paused = m_status == PlayStatus_Paused;
    if (!paused)
        m_status = PlayStatus_Seeking;
    m_seekTarget = fraction;
    const float seconds = float(m_duration) * fraction;
    ++m_seeksInFlight;
    m_stalePositionKnown = false;
    m_lastSeek.start();
    m_seekTimer->start();
    m_ipcServer->sendCommand(QStringLiteral("%1 %2 %3\r\n")
                                 .arg(QStringLiteral("001"))
                                 .arg(double(seconds))
                                 .arg(qRound(m_duration)));
    // the time shown goes with the bar at once, not with the host's next
    // position from the place it leaves
    if (m_duration > 0) {
        m_position = double(seconds);
        emit playProgress(qMin(int(seconds), qRound(m_duration)), qRound(m_duration));
    }
    // seeking (paused: paused and seeking) until the host has taken it
    emit stateChange(m_status);
}

void AVPlayer::settleSeeks()
{
    m_seeksInFlight = 0;
    m_seekTimer->stop();
    if (m_status == PlayStatus_Seeking)
        m_status = PlayStatus_Playing;
    // a paused player is no longer seeking either
    if (m_status == PlayStatus_Playing || m_status == PlayStatus_Paused)
        emit stateChange(m_status);
}

void AVPlayer::onSeekUnanswered()
{
    // a host that takes no seek for so long will not: the window no longer
    // waits for it (a paused host writes no line that would tell)
    if (m_seeksInFlight > 0)
        settleSeeks();
}

void AVPlayer::pauseOrResume(bool pause)
{
    if (m_status == PlayStatus_Playing && pause)
        m_status = PlayStatus_Pausing;
    else if (m_status == PlayStatus_Paused && !pause)
        m_status = PlayStatus_Resuming;
    else
        return;
    // pressed before the host has connected (the window has just begun to
    // play): the host is told as it connects, or the state would wait for
    // its answer for ever
    if (!m_hostConnected) {
        m_toggleUnsent = true;
        return;
    }
    sendPauseToggle();
}

void AVPlayer::sendPauseToggle()
{
    m_ipcServer->sendCommand(QStringLiteral("%1 %2\r\n").arg(QStringLiteral("002"), QStringLiteral("dumy_value")));
}

void AVPlayer::onIPCServerReady()
{
    m_hostConnected = true;
    if (m_status == PlayStatus_Stopped)
        return;
    m_videoReader->startReading();
    if (m_toggleUnsent) {
        m_toggleUnsent = false;
        sendPauseToggle();
    }
}

void AVPlayer::onFrameRead(uchar *data, int width, int height)
{
    // Frames of the playing on (seeking, pausing and resuming included), and
    // the last ones of media played to its end; those still on their way
    // from a playing the teacher stopped are not shown.
    const bool shown = m_status == PlayStatus_Stopped ? m_reachedEnd
                                                      : m_status != PlayStatus_None && m_status != PlayStatus_Ready;
    if (shown) {
        markStarted();
        emit imageAvailable(data, width, height);
    }
    m_videoReader->frameConsumed();
}

void AVPlayer::markStarted()
{
    if (m_started)
        return;
    m_started = true;
    emit mediaStarted();
}

void AVPlayer::onIpcCommandChanged(const QString &code, const QVariant &value)
{
    Q_UNUSED(value)
    if (code != QLatin1String("030"))
        return;
    if (m_status == PlayStatus_Pausing)
        m_status = PlayStatus_Paused;
    else if (m_status == PlayStatus_Resuming)
        m_status = PlayStatus_Playing;
    emit stateChange(m_status);
}

void AVPlayer::onReadStandardOutput()
{
    parseOutput(m_outTail, m_process->readAllStandardOutput());
}

void AVPlayer::onReadStandardError()
{
    parseOutput(m_errTail, m_process->readAllStandardError());
}

void AVPlayer::parseOutput(QByteArray &tail, const QByteArray &chunk)
{
    qDebug() << "player output read on thread" << QThread::currentThreadId();
    tail += chunk;
    int cut;
    while ((cut = tail.indexOf('\r')) >= 0) {
        const QByteArray raw = tail.left(cut).trimmed();
        tail.remove(0, cut + 1);
        const QString line = QString::fromLocal8Bit(raw);
        qDebug().noquote() << line;
        if (!parseLine(line)) {
            tail.clear();
            return;
        }
    }
    // a line's end may come with the next read; a stream without line ends
    // is not kept for ever
    if (tail.size() > kMaxTail)
        tail.clear();
}

bool AVPlayer::parseLine(const QString &line)
{
    // output of a stopped session is not acted on
    if (m_status == PlayStatus_Stopped)
        return true;

    if (PlayerOutputLine::stillPicture(line)) {
        // a picture under a video's name would show and stop at 0 s without
        // a word: it is no video the teacher can watch
        stop();
        emit playError(QString::fromUtf8(kDamagedText), kDamagedCode);
        return false;
    }

    double seconds = 0;
    if (m_duration <= 0 && PlayerOutputLine::duration(line, &seconds) && seconds > 0) {
        m_duration = seconds;
        // the bar takes seeks from now on, also when paused before the
        // host's first position
        emit playProgress(0, qRound(m_duration));
    }
    if (PlayerOutputLine::videoStream(line))
        m_hasVideo = true;

    double percent = 0;
    if (PlayerOutputLine::seekPercent(line, &percent)) {
        m_seeksInFlight = qMax(0, m_seeksInFlight - 1);
        m_positionKnown = false;
        m_stalePositionKnown = false;
        // the last seek sent is under way: its place is shown from now on
        if (m_seeksInFlight == 0)
            settleSeeks();
    }

    // a position written before the host took the last seek is of the old
    // place: the bar would jump back to it for a moment. Only the end of the
    // media is taken from such lines (a seek sent after the end is never
    // answered).
    if (m_seeksInFlight > 0 && m_lastSeek.hasExpired(kSeekAnswerMs))
        m_seeksInFlight = 0;
    double now = 0;
    if (PlayerOutputLine::status(line, &now)) {
        // media without pictures has begun with its first position
        if (!m_hasVideo)
            markStarted();
        const bool stale = m_seeksInFlight > 0;
        double &last = stale ? m_stalePosition : m_position;
        bool &known = stale ? m_stalePositionKnown : m_positionKnown;
        // The host marks the end of the media with a small step back after
        // its last position. Only that ends playback: a duration from the
        // container is rounded and may be shorter than the sound.
        if (known && last > now && last - now < 0.5) {
            // the last position is where the media ends: shown whole
            if (m_duration > 0)
                emit playProgress(qMin(qRound(last), qRound(m_duration)), qRound(m_duration));
            finishMedia();
            emit stateChange(m_status);
            return false;
        }
        last = now;
        known = true;
        // positions are shown once the duration is known
        if (!stale && m_duration > 0) {
            // a pause or resume in flight is settled by its "030", not
            // by a position line written before the host took it
            if (m_status == PlayStatus_Starting || m_status == PlayStatus_Seeking) {
                m_status = PlayStatus_Playing;
                emit stateChange(m_status);
            }
            emit playProgress(qMin(int(now), qRound(m_duration)), qRound(m_duration));
        }
    }

    for (const ErrorLine &e : kErrorLines) {
        if (line.contains(QLatin1String(e.needle))
            && (!e.alsoNeeded || line.contains(QLatin1String(e.alsoNeeded)))) {
            stop();
            emit playError(QString::fromUtf8(e.text), e.code);
            return false;
        }
    }
    return true;
}

void AVPlayer::reportHostFailure()
{
    stop();
    emit playError(QStringLiteral("播放器异常，请稍后重试"), 601);
}

void AVPlayer::onPlayerFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    qDebug() << "player host finished:" << exitCode << exitStatus;
    // a host ended on purpose, or after its session was stopped, reports nothing
    if (m_endingHost || m_status == PlayStatus_Stopped || m_status == PlayStatus_None
        || m_status == PlayStatus_Ready)
        return;
    reportHostFailure();
}

void AVPlayer::onProcessError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart || m_endingHost || m_status == PlayStatus_Stopped)
        return;
    qDebug() << "player host failed to start:" << m_process->errorString();
    reportHostFailure();
}
