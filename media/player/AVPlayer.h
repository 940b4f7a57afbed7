#ifndef AVPLAYER_H
#define AVPLAYER_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QVariant>

class IPCServer;
class QThread;
class QTimer;
class VideoReadThread;
class AudioReadThread;
class PlayerAudioOutput;

// Plays one media URL through the player host kivavp: starts the host, steers
// it over the control socket, reads its progress and errors from its output,
// receives frames through shared memory and sound over the audio socket.
class AVPlayer : public QObject
{
    Q_OBJECT
public:
    enum PlayStatus {
        PlayStatus_None = 0,
        PlayStatus_Ready = 1,
        PlayStatus_Starting = 2,
        PlayStatus_Playing = 3,
        PlayStatus_Pausing = 4,
        PlayStatus_Paused = 5,
        PlayStatus_Resuming = 6,
        PlayStatus_Seeking = 7,
        PlayStatus_Stopped = 8,
    };
    Q_ENUM(PlayStatus)

    explicit AVPlayer(QObject *parent = nullptr);
    ~AVPlayer() override;

    bool setUrl(const QString &url);
    bool play();
    // drops the control connection (the host then ends itself) and stops
    // reading frames; emits nothing
    void stop();
    // After a stop: a host that has not connected its control socket yet
    // would never hear of it, and would play on unseen until its own wait
    // for the connection ran out; it is asked to end (SIGTERM).
    void endWaitingHost();
    void seek(float fraction);
    // a seek sent that the host has not confirmed yet
    bool seekInFlight() const { return m_seeksInFlight > 0; }
    void pauseOrResume(bool pause);
    PlayStatus status() const { return m_status; }

    QString url() const { return m_url; }
    // seconds with their fraction; 0 while not known
    double duration() const { return m_duration; }
    double position() const { return m_position; }
    QString controlSocketName() const { return m_controlName; }
    QString frameMemoryKey() const { return m_memoryKey; }
    QProcess *hostProcess() const { return m_process; }

    // the host program; by default kivavp in the application directory
    static QString hostProgram();
    static void setHostProgram(const QString &path);

signals:
    void playError(const QString &text, int code);
    void playProgress(int position, int duration);
    void stateChange(AVPlayer::PlayStatus status);
    void imageAvailable(uchar *data, int width, int height);
    // The media of this playing has begun to show: its first picture came,
    // or, for media without pictures, its first position. Until then the
    // host is still opening it (a slow download).
    void mediaStarted();

public slots:
    void onReadStandardError();
    void onReadStandardOutput();
    void onPlayerFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onIPCServerReady();
    void onIpcCommandChanged(const QString &code, const QVariant &value);

private slots:
    void onFrameRead(uchar *data, int width, int height);
    void onProcessError(QProcess::ProcessError error);
    void onSeekUnanswered();

private:
    void parseOutput(QByteArray &tail, const QByteArray &chunk);
    // false when the rest of this read is to be dropped
    bool parseLine(const QString &line);
    // ends the host at once, waiting for it (only when no event loop is left
    // to reap it)
    void endHost();
    void newHostProcess();
    // The running host is left to end by itself, asked and then made to,
    // without waiting for it; a fresh process takes its place. Leaving (the
    // player's end) with no event loop left to see it end, it is waited for.
    // True when a host was left ending.
    bool retireHost(bool leaving);
    // from a stop on: the stopped session's host is given time to end by
    // itself, then asked to, then killed
    void armHostEnd();
    void endStuckHost();
    // the host reached the end of the media: as stop(), but the sound already
    // handed to the output device plays out
    void finishMedia();
    void newVideoReader();
    // stops the frame reader within a bounded time, retiring one that cannot
    void stopVideoReader();
    void reportHostFailure();
    void markStarted();
    // the host's pause and resume ("002", answered by "030")
    void sendPauseToggle();
    // every seek sent is taken (or given up): seeking ends, and the state
    // is reported again
    void settleSeeks();
    static QString makeName(const QString &pattern);

    QString m_url;
    PlayStatus m_status = PlayStatus_None;
    double m_duration = 0;
    float m_seekTarget = 0;
    double m_position = 0;
    bool m_positionKnown = false;
    QProcess *m_process = nullptr;
    QString m_controlName;
    QString m_memoryKey;
    IPCServer *m_ipcServer = nullptr;
    VideoReadThread *m_videoReader = nullptr;
    AudioReadThread *m_audioReader = nullptr;
    PlayerAudioOutput *m_audioOutput = nullptr;
    QThread *m_audioThread = nullptr;
    QByteArray m_outTail;
    QByteArray m_errTail;
    bool m_endingHost = false;
    // seeks sent whose "Seek to" line has not come yet: until it comes, the
    // host's positions are those of the place it is leaving
    int m_seeksInFlight = 0;
    QElapsedTimer m_lastSeek;
    QTimer *m_seekTimer = nullptr;
    // runs from a stop until the stopped session's host has ended
    QTimer *m_hostEndTimer = nullptr;
    bool m_hostAskedToEnd = false;
    // the host's last position from before the seek it has not yet taken
    double m_stalePosition = 0;
    bool m_stalePositionKnown = false;
    // the host of this session has connected its control socket
    bool m_hostConnected = false;
    // a pause or resume asked for before the host connected, sent as it does
    bool m_toggleUnsent = false;
    // the host named a video stream: the media starts with its first picture
    bool m_hasVideo = false;
    bool m_started = false;
    // stopped at the end of the media: its last pictures are still shown
    bool m_reachedEnd = false;
};

#endif // AVPLAYER_H
