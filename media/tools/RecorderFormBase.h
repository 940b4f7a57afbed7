#ifndef RECORDERFORMBASE_H
#define RECORDERFORMBASE_H

#include "AudioSource.h"
#include "RecordingClock.h"
#include "WidgetImgSource.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

class AVEncoder;
class RecorderButtons;
class QAbstractButton;
class QLabel;
class QProgressBar;
namespace Ui {
class RecorderFormBase;
}

// The recorder bar that both recorders are made of: the recording tool's
// (ToolAudioRecordForm) and the question desk's (QuestionRecordForm). It
// drives the microphone (and for a video the widget grabber) into the
// encoder, keeps the recording state, and sets the buttons of every state
// from one table (updateUiState, RecorderButtons). Its clock, the reminder and the limit go
// by the time really recorded (RecordingClock), never by what the encoder
// has written: on a busy machine the encoder falls behind, and a take must
// still end at its limit with what was recorded up to it. Subclasses bring their designer form, the
// limits and texts that differ, and what happens to a finished file.
class RecorderFormBase : public QWidget
{
    Q_OBJECT

public:
    enum State {
        StateIdle = 0,
        StateStarting = 1,
        StateRecording = 2,
        StatePaused = 3,
        StateStopping = 4,
        StateRecorded = 5,
        StatePlaying = 6,
        StatePlayEnded = 7,
        StateLocked = 8,
    };
    enum Type { TypeAudio = 0, TypeVideo = 1 };

    // How often a busy encoder is asked again, and for how many seconds.
    static constexpr int StartRetrySeconds = 10;
    // How long a send or a playback waits for the encoder to finish the file.
    static constexpr int SendWaitSeconds = 60;
    // How long a stopped take waits at most for the microphone's sound from
    // before the stop (a stalled microphone must not hold the file open).
    static constexpr int TailWaitMs = 1000;

    ~RecorderFormBase() override;

    int state() const { return m_state; }
    int type() const { return m_type; }
    QString filePath() const { return m_filePath; }
    // The take's length in whole seconds as the bar shows it: the time
    // really recorded (since the take's first sound or frame came, less its
    // pauses), not what the encoder has made of it so far.
    int recordedSeconds() const { return m_seconds; }
    // the recording clock itself, in milliseconds
    qint64 recordedMs() const { return m_clock.elapsedMs(); }
    AVEncoder *encoder() const { return m_encoder; }
    AudioSource *audioSource() const { return m_audio; }
    WidgetImgSource *imageSource() const { return m_image; }
    // true while a start waits for the encoder
    bool isStarting() const { return m_starting; }
    // true while a stopped take still takes the microphone's sound from
    // before its stop (at most TailWaitMs), before the encoder ends the file
    bool isTakingTail() const { return m_takingTail; }
    // the user pointer that the encoder's callbacks carry
    void *callbackToken() const { return m_token; }

    // Whether the panel around the bar may close: asked while a take or a
    // playback runs, naming what would be lost ("有正在录制的视频，是否关闭
    // 面板？", "关闭" / "取消"); only "关闭" goes on.
    bool confirmClose();
    // A take or a playback runs: what confirmClose() asks for.
    bool closeLosesTake() const;
    // A take runs, or a finished one was neither sent nor given up (every
    // state but ready and locked); a finished take on its way to the school
    // is not at risk here (its sender names it).
    bool takeAtRisk() const;
    // The host sends the finished take the bar holds (true) until the send
    // went or failed (false); the bar forgets it by itself once it holds no
    // finished take or another one.
    void setTakeGoing(bool going);
    bool isTakeGoing() const;
    // What the teacher would lose with the take, for the questions asked
    // before it goes: "正在录制的语音", "未发送的视频"...; empty when the
    // take is not at risk.
    QString takeAtRiskText() const;
    // true while a send waits for the encoder to finish the file
    bool isWaitingToSend() const { return m_sending; }
    // true while a playback waits for the encoder to finish the file
    bool isWaitingToPlay() const { return m_playWaiting; }

    // Every recorder bar alive, in the order they were made (GUI thread).
    static QList<RecorderFormBase *> recorders();
    // Whether the program may quit: while any bar's take is at risk, or an
    // editor holds a drawing, the teacher is asked, with each take that
    // would be lost and the drawing ("有未发送的语音，
    // 是否关闭？", "关闭" / "取消"); only "关闭" goes on.
    static bool confirmQuit(QWidget *parent = nullptr);
    // Ends every running take so that its file is complete (the program is
    // about to quit).
    static void endAllTakes();
    // The teacher's text for a file that could not be written, from the
    // encoder's error code: "录制失败：磁盘空间不足" for a full disk, else
    // the reason in Chinese where known, else the system's own text.
    static QString writeFailureText(int code);

    // Sets every button of the bar from the state (states 1 and 4 change
    // nothing).
    void updateUiState();

    // "mm:ss"
    static QString formatClockText(int seconds);
    // The recordings folder: application directory + "/temp/questionRecord/"
    // (TakeFolder).
    static QString recordDir();
    // A new file in the recordings folder named after the local time
    // ("yyyyMMddhhmmss") with "aac" (audio) or "mp4" (video); a name that is
    // taken gets "_1", "_2", ... so an earlier take is never overwritten.
    static QString makeOutputPath(int type);

signals:
    void error(QString text);
    // each whole second of the take's recording clock
    void progressUpdated(int seconds);
    void askStartRecord(bool &ok);
    void askStartPlay(bool &ok);
    void startPlay(bool isAudio, QString path);
    void endPlay();
    // The take's file could not be written (message for the teacher); kept:
    // what was written before is in the file.
    void writeFailed(QString message, bool kept);

public slots:
    void on_btnRetake_clicked();
    void on_btnStart_clicked();
    void on_btnPause_clicked();
    void on_btnSave_clicked();
    void on_btnPlay_clicked();
    void on_btnPlayStop_clicked();
    void on_btnSend_clicked();
    void onAudioVolumeChanged(int value, uint maximum);
    void onDeviceErrored(AudioSource::DeviceError error);
    // a chunk of the microphone, read at readAtNs (AudioSource::clockNs();
    // 0: unstamped, kept whole)
    void onAudioSourceAdded(const QByteArray &pcm, qint64 readAtNs = 0);
    void onVideoSourceAdded(const QByteArray &frame);
    void onError(const QString &text);
    void onWriteFailed(const QString &message, bool kept);
    void onProgressUpdated(int seconds);

protected:
    explicit RecorderFormBase(QWidget *parent = nullptr);

    Ui::RecorderFormBase *form() const { return ui; }
    void setType(int type);
    void setSources(AudioSource *audio, WidgetImgSource *image);

    void setState(int state) { enterState(state); }
    // The start sequence: sources connected, encoder set up and started
    // (waiting up to StartRetrySeconds for a previous take to end). On
    // failure everything is stopped and disconnected again and the failure
    // box is shown.
    bool startRecording();
    // State 1, the start sequence, then 2 (true) or 0 (false).
    bool beginTake();
    // Stops the grabber, lets go of the microphone and ends the take.
    void stopSources();
    // From recording or paused: the take ends (state 5). The microphone's
    // sound recorded before the stop (or the pause) that is still on its way
    // goes on into the file, until a chunk read at that moment has come or
    // TailWaitMs have passed; then the encoder ends the file on its own
    // thread. Nothing here waits.
    void finishRecording();
    // The duration label's big red look.
    void setReminding(bool on);
    // Duration label "00:00", reminder off, state 0, buttons.
    void resetDisplay();
    // A finished take the bar let go of comes back to it as it was after
    // recording (state 5, its length on the label), to be sent again.
    void holdRecordedTake(const QString &path, int seconds);
    // A finished audio take ".aac" becomes ".mp3" on disk; the kept path
    // follows only when the rename succeeded.
    void renameAudioForSending();
    // The take is on its way to the school: it is kept at start until the
    // bar lets go of it (TakeFolder).
    void markSent();

    // --- what the two recorders do differently ---
    // Whether askStartRecord allows a start unless a listener says otherwise.
    virtual bool startAllowedByDefault() const = 0;
    // Seconds at which the reminder goes on and the take is ended; -1 none.
    virtual int reminderSecond() const = 0;
    virtual int limitSecond() const = 0;
    virtual void showLimitReached() = 0;
    // The start failed: the box, and whatever the host is told.
    virtual void showStartFailure() = 0;
    // The encoder failed mid-take (state is 0 again): log the encoder's
    // text, show the box with the teacher's text, tell the host.
    virtual void reportEncoderFailure(const QString &text, const QString &boxText) = 0;
    // A new take is about to start from 0, 5 or 7; false keeps the old one.
    virtual bool confirmNewTake() { return true; }
    // A finished take not yet handed on: "未发送的语音" / "未发送的视频".
    virtual QString keptTakeText() const;
    // The take could not be started from the start button.
    virtual void startAbandoned() {}
    // The take's file is complete (state 5).
    virtual void recordingFinished() {}
    // Send from state 5 or 7.
    virtual void sendRecording() = 0;

private slots:
    // a send or a playback waiting for the file: done once it is complete
    void onTakeWaitTick();
    // the recording clock's whole second: shown, and the reminder and the
    // limit applied
    void onClockTick();

private:
    // Every change of state goes through here: the recording clock runs
    // while the state is recording (once the take's data has begun to
    // come), and only then.
    void enterState(int state);
    // the take's first sound or frame starts its clock
    void dataCame();
    // The chunk read at readAtNs without the sound of the pauses taken back
    // while it was on its way; pauses that it reaches past are forgotten.
    QByteArray soundOutsidePauses(const QByteArray &pcm, qint64 readAtNs);
    // Past the limit by the recording clock: the part of the sound before
    // the limit (all of it when not past; empty when all of it is after).
    QByteArray soundBeforeLimit(const QByteArray &pcm) const;
    void askAboutDevice();
    void disconnectSources();
    // The take's marker goes: the bar no longer holds the take.
    void letGoOfTake();
    // The take failed: state 0, the host is told, the box shows boxText.
    void failTake(const QString &text, const QString &boxText);
    // Sends once the file is complete.
    void sendFinishedTake();
    // Plays the complete file (state 6) when the host allows it.
    void playTake();
    // The take's file is complete: no sound is still taken for it and the
    // encoder has written its end.
    bool takeWritten() const;
    // The spinner shows and the file is looked at until it is complete (at
    // most SendWaitSeconds); then what waits is done. Nothing here blocks.
    void waitForTake();
    // what waits for the file is given up, the spinner hidden
    void stopWaitingForTake();
    // The stopped take's sound has all come (or will not): the microphone is
    // let go of and the encoder ends the file.
    void endTail();
    // Recording ends (pause, limit, stop): the moment up to which the
    // microphone's sound still belongs to the take.
    void markSoundEnd();

    Ui::RecorderFormBase *ui;
    RecorderButtons *m_buttons;
    int m_state = StateIdle;
    int m_type = TypeAudio;
    QString m_filePath;
    int m_seconds = 0;
    QPointer<AudioSource> m_audio;
    QPointer<WidgetImgSource> m_image;
    AVEncoder *m_encoder = nullptr;
    void *m_token = nullptr;
    bool m_starting = false;
    bool m_sending = false;
    bool m_playWaiting = false;
    bool m_askingDevice = false;
    // a write failure was reported for the current take
    bool m_writeFailed = false;
    // ...and was known already when the waiting send was asked for
    bool m_sendKnewOfFailure = false;
    QString m_sentPath;
    // the file of the finished take the host is sending (empty: none)
    QString m_goingPath;
    // the take's recorded time, and the timer of its next whole second
    RecordingClock m_clock;
    QTimer m_clockTimer;
    // a take started, its first data not yet come
    bool m_clockWaitsForData = false;
    // the microphone's bytes a second in this take (0 without sound), and
    // of one sample of all its channels
    int m_pcmBytesPerSecond = 0;
    int m_pcmFrameBytes = 1;
    // AudioSource::clockNs() when the take was started or last resumed
    // (once the sound up to the pause had all come): a chunk read late holds
    // sound from before it, which is no part of the take
    qint64 m_soundSinceNs = 0;
    // AudioSource::clockNs() up to which sound still on its way belongs to
    // the take once recording stopped (paused, at the limit, stopped); 0
    // while recording, or once a chunk read at or after it has come
    qint64 m_soundUntilNs = 0;
    // when the newest chunk taken was read
    qint64 m_lastReadAtNs = 0;
    // Pauses taken back before the chunk read at their start had come, as
    // AudioSource::clockNs() spans [paused, resumed): the chunks still to
    // come hold the sound from before each pause, which is the take's, and
    // the pause's own, which is not.
    QVector<QPair<qint64, qint64>> m_pausesOnTheirWay;
    // a stopped take waits for its last sound (m_tailTimer bounds the wait)
    bool m_takingTail = false;
    QTimer m_tailTimer;
    // a send or a playback waits for the take's file: looked at each 50 ms
    QTimer m_takeWaitTimer;
    QElapsedTimer m_takeWaitClock;
};

#endif // RECORDERFORMBASE_H
