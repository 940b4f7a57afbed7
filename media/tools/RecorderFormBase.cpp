/*
 * Runs one recorder bar: a state machine over Idle, Starting, Recording, Paused, Stopping,
 * Recorded, Playing, PlayEnded and Locked that feeds an AVEncoder from an audio source, an image
 * grabber or both. Encoder failures and progress come back through EncoderCallbackRelay under this
 * form's token and are turned into the signals error, writeFailed and progressUpdated, handled by
 * slots here. The on-screen clock runs on its own timer and starts only when the first data
 * arrives. After a stop the file is ended only once the take's last sound has come, or after
 * TailWaitMs. A static list of the live bars lets one question at quit cover them all.
 */
#include "RecorderFormBase.h"

#include "AVEncoder.h"
#include "EncoderCallbackRelay.h"
#include "KivApp.h"
#include "KvLog.h"
#include "LoadingDialog.h"
#include "RecorderButtons.h"
#include "EditorPanelForm.h"
#include "StyledMessageBox.h"
#include "TakeFolder.h"
#include "TakeMuxer.h"
#include "WidgetImgSource.h"
#include "ui_RecorderFormBase.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QStyle>
#include <QThread>

#include <cerrno>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

namespace {

const int kAudioBitRate = 48000;
const int kVideoBitRate = 256000;

// every bar alive; touched on the GUI thread only
QList<RecorderFormBase *> &liveRecorders()
{
    // Filled by the constructor and emptied by the destructor, so it holds only forms that still
    // exist.
    static QList<RecorderFormBase *> list;
    return list;
}

} // namespace

RecorderFormBase::RecorderFormBase(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RecorderFormBase)
    , m_encoder(AVEncoder::create())
{
    ui->setupUi(this);
    // ui->btnSave fills the table's stop entry: that button ends a running take
    // (on_btnSave_clicked calls finishRecording).
    m_buttons = new RecorderButtons({ui->btnRetake, ui->btnStart, ui->btnPause, ui->btnSave, ui->btnPlay,
                                     ui->btnPlayStop, ui->btnSend},
                                    this);
    setReminding(false);
    updateUiState();
    // The token is what the encoder's callbacks are registered with (see setErrorCallback below);
    // the destructor detaches it before anything else is torn down.
    m_token = EncoderCallbackRelay::instance()->attach(this);
    // With the default connection, these slots run on this form's thread whichever thread emits
    // the signals.
    connect(this, &RecorderFormBase::error, this, &RecorderFormBase::onError);
    connect(this, &RecorderFormBase::writeFailed, this, &RecorderFormBase::onWriteFailed);
    connect(this, &RecorderFormBase::progressUpdated, this, &RecorderFormBase::onProgressUpdated);
    // Single shot: each tick re-arms it for what is left of the current second of m_clock, so the
    // label changes on whole seconds.
    m_clockTimer.setSingleShot(true);
    m_clockTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_clockTimer, &QTimer::timeout, this, &RecorderFormBase::onClockTick);
    m_takeWaitTimer.setInterval(50);
    connect(&m_takeWaitTimer, &QTimer::timeout, this, &RecorderFormBase::onTakeWaitTick);
    m_tailTimer.setSingleShot(true);
    connect(&m_tailTimer, &QTimer::timeout, this, [this] {
        KV_WARN("take's last sound did not come within %d ms: the file ends without it", TailWaitMs);
        endTail();
    });
    liveRecorders().append(this);
}

RecorderFormBase::~RecorderFormBase()
{
    liveRecorders().removeOne(this);
    if (m_takeWaitTimer.isActive())
        LoadingDialog::hideLoading();
    // No encoder callback reaches this form from here on; a take that is
    // still being written finishes on its own thread.
    EncoderCallbackRelay::instance()->detach(m_token);
    // The range test takes every state numbered from Starting through Paused, the ones in which
    // the grabber is running for a take.
    if (m_image && m_state >= StateStarting && m_state <= StatePaused)
        m_image->stop();
    disconnectSources();
    if (m_encoder) {
        m_encoder->stop();
        m_encoder->release();
        m_encoder = nullptr;
    }
    delete ui;
}

void RecorderFormBase::setType(int type)
{
    m_type = type;
    if (m_type == TypeVideo) {
        // For a sound take the two play buttons are shown in turn by RecorderButtons (their
        // visibility is managed only when sound is true).
        ui->btnPlay->setVisible(false);
        ui->btnPlayStop->setVisible(false);
    }
}

void RecorderFormBase::setSources(AudioSource *audio, WidgetImgSource *image)
{
    // Replacing the audio source cuts every connection from the old one to this form; the volume
    // meter's UniqueConnection keeps repeated calls from connecting it twice.
    if (m_audio && m_audio != audio)
        disconnect(m_audio, nullptr, this, nullptr);
    m_audio = audio;
    m_image = image;
    if (m_audio)
        connect(m_audio, &AudioSource::pcmDataVolumeLevel, this, &RecorderFormBase::onAudioVolumeChanged,
                Qt::UniqueConnection);
}

void RecorderFormBase::updateUiState()
{
    m_buttons->apply(m_state, m_type == TypeAudio);
}

QString RecorderFormBase::formatClockText(int seconds)
{
    // Minutes are not capped: 125 gives "02:05", 3600 gives "60:00", and a negative value gives
    // "00:00".
    seconds = qMax(0, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString RecorderFormBase::recordDir()
{
    return TakeFolder::path();
}

// The ".mp3" name is held back because renameAudioForSending later moves the ".aac" file to it.
QString RecorderFormBase::makeOutputPath(int type)
{
    // an audio take is sent as ".mp3": that name counts as taken too
    if (type == TypeAudio)
        return TakeFolder::newTakePath(QStringLiteral("aac"), {QStringLiteral("mp3")});
    return TakeFolder::newTakePath(QStringLiteral("mp4"));
}

QString RecorderFormBase::writeFailureText(int code)
{
    const QString prefix = QStringLiteral("录制失败：");
    // The code is a negated errno value: -ENOSPC gives the disk-full text, and any code not listed
    // goes to TakeMuxer::errorText as it is.
    switch (-code) {
    case ENOSPC:
    case EDQUOT:
        return prefix + QStringLiteral("磁盘空间不足");
    case EFBIG:
        return prefix + QStringLiteral("文件超过了允许的大小");
    case EACCES:
    case EPERM:
    case EROFS:
        return prefix + QStringLiteral("没有写入录制文件夹的权限");
    case EIO:
        return prefix + QStringLiteral("磁盘读写出错");
    default:
        break;
    }
    return prefix + TakeMuxer::errorText(code);
}

QList<RecorderFormBase *> RecorderFormBase::recorders()
{
    return liveRecorders();
}

bool RecorderFormBase::takeAtRisk() const
{
    // Any take other than Idle or Locked counts, unless a finished take is already going out under
    // its current path.
    return m_state != StateIdle && m_state != StateLocked && !isTakeGoing();
}

void RecorderFormBase::setTakeGoing(bool going)
{
    // The path is remembered as it is now; once a new take changes m_filePath, isTakeGoing turns
    // false again.
    m_goingPath = going ? m_filePath : QString();
}

bool RecorderFormBase::isTakeGoing() const
{
    const bool finished = m_state == StateRecorded || m_state == StatePlaying || m_state == StatePlayEnded;
    return finished && !m_goingPath.isEmpty() && m_goingPath == m_filePath;
}

QString RecorderFormBase::takeAtRiskText() const
{
    const QString noun = m_type == TypeAudio ? QStringLiteral("语音") : QStringLiteral("视频");
    switch (m_state) {
    case StateStarting:
    case StateRecording:
    case StatePaused:
    case StateStopping:
        return QStringLiteral("正在录制的") + noun;
    case StateRecorded:
    case StatePlaying:
    case StatePlayEnded:
        return keptTakeText();
    default:
        return QString();
    }
}

QString RecorderFormBase::keptTakeText() const
{
    return QStringLiteral("未发送的") + (m_type == TypeAudio ? QStringLiteral("语音") : QStringLiteral("视频"));
}

bool RecorderFormBase::confirmQuit(QWidget *parent)
{
    // Texts are collected once each and joined with "和": two video bars recording and a drawing on
    // the board give "有正在录制的视频和画板上的内容，是否关闭？".
    QStringList lost;
    for (const RecorderFormBase *recorder : liveRecorders())
        if (recorder->takeAtRisk() && !lost.contains(recorder->takeAtRiskText()))
            lost << recorder->takeAtRiskText();
    // a drawing in an open panel goes with the program as well
    if (EditorPanelForm::anyHoldsDrawing())
        lost << QStringLiteral("画板上的内容");
    if (lost.isEmpty())
        return true;
    return StyledMessageBox::confirm(QStringLiteral("提示"),
                                     QStringLiteral("有%1，是否关闭？").arg(lost.join(QStringLiteral("和"))),
                                     QStringLiteral("关闭"), QStringLiteral("取消"), parent);
}

void RecorderFormBase::endAllTakes()
{
    for (RecorderFormBase *recorder : liveRecorders()) {
        if (recorder->m_state == StateStarting) {
            // This state change makes the retry loop in startRecording stop at its next pass.
            recorder->enterState(StateIdle); // a start still waiting gives up
        } else {
            // finishRecording does nothing unless the take is recording or paused.
            recorder->finishRecording();
            // the program goes now: no sound is waited for
            if (recorder->m_takingTail)
                recorder->endTail();
        }
    }
}

bool RecorderFormBase::startRecording()
{
    // The loop below processes events, so a second click could otherwise enter this method again;
    // self guards against the form being deleted meanwhile.
    if (m_starting)
        return false;
    m_starting = true;
    const QPointer<RecorderFormBase> self(this);
    // An encoder and at least one source are needed; each later step runs only while ok is still
    // true.
    bool ok = m_encoder && (m_audio || m_image);

    AudioEncodeParams audio;
    if (ok && m_audio) {
        ok = m_audio->hasInputDevice();
        if (ok) {
            connect(m_audio, &AudioSource::pcmDataAvailable, this, &RecorderFormBase::onAudioSourceAdded,
                    Qt::UniqueConnection);
            connect(m_audio, &AudioSource::audioDeviceError, this, &RecorderFormBase::onDeviceErrored,
                    Qt::UniqueConnection);
        }
        const AudioFormatParams *found = ok ? m_audio->format() : nullptr;
        ok = found != nullptr;
        AudioFormatParams format;
        if (ok) {
            format = *found;
            m_audio->setFormat(format);
            ok = m_audio->start() == AudioSource::NoError;
        }
        if (ok) {
            // Only 16-bit signed integer and 32-bit float samples are accepted; any other format
            // fails the start.
            if (format.sampleType == QAudioFormat::SignedInt && format.sampleSize == 16)
                audio.inputSampleFormat = AV_SAMPLE_FMT_S16;
            else if (format.sampleType == QAudioFormat::Float && format.sampleSize == 32)
                audio.inputSampleFormat = AV_SAMPLE_FMT_FLT;
            else
                ok = false;
        }
        if (ok) {
            audio.bitRate = kAudioBitRate;
            audio.channels = quint16(format.channels);
            audio.bitsPerSample = quint16(format.sampleSize);
            audio.sampleRate = format.sampleRate;
            audio.chunkBytes = format.chunkBytes;
            // For 16-bit stereo at 48000 Hz this is 2 × 2 × 48000 = 192000 bytes a second, so a
            // 19200-byte chunk lasts 0.1 s.
            const int bytesPerSecond = format.sampleSize / 8 * format.channels * format.sampleRate;
            audio.secondsPerFrame = bytesPerSecond > 0 ? double(format.chunkBytes) / bytesPerSecond : 0;
        }
    }

    VideoEncodeParams video;
    if (ok && m_image) {
        connect(m_image, &WidgetImgSource::imageAvailable, this, &RecorderFormBase::onVideoSourceAdded,
                Qt::UniqueConnection);
        const ImageFormatParams *found = m_image->format();
        ok = found != nullptr;
        ImageFormatParams format;
        if (ok) {
            format = *found;
            m_image->setFormat(format);
            ok = m_image->start();
        }
        if (ok) {
            int bytesPerPixel = 0;
            if (format.format == QImage::Format_RGB888) {
                video.inputPixelFormat = AV_PIX_FMT_RGB24;
                bytesPerPixel = 3;
            } else if (format.format == QImage::Format_RGBA8888) {
                video.inputPixelFormat = AV_PIX_FMT_RGBA;
                bytesPerPixel = 4;
            } else {
                ok = false;
            }
            video.bitRate = kVideoBitRate;
            video.width = quint16(format.width);
            video.height = quint16(format.height);
            video.fps = format.fps;
            video.secondsPerFrame = format.fps > 0 ? 1.0 / format.fps : 0;
            // For example 1280 × 720 RGBA gives 3686400 bytes a frame.
            video.frameBytes = format.width * format.height * bytesPerPixel;
        }
    }

    if (ok) {
        // An audio take encodes the sound stream only, even when an image source is set.
        const int flags = m_type == TypeVideo ? (AVEncoder::AudioStream | AVEncoder::VideoStream)
                                              : AVEncoder::AudioStream;
        m_filePath = makeOutputPath(m_type);
        m_encoder->setFileName(m_filePath);
        m_encoder->setStreamFlags(flags);
        // The bar's clock is its own (onClockTick): the encoder's progress,
        // seconds encoded, falls behind on a busy machine.
        m_encoder->setErrorCallback(&EncoderCallbackRelay::onError, m_token);
        m_encoder->setParams(audio, video);

        // A take that was just ended may still be writing its file: ask
        // again until the encoder is free, for about ten seconds.
        LoadingDialog::showLoading(500, nullptr);
        ok = m_encoder->start();
        int retries = 0;
        QElapsedTimer clock;
        clock.start();
        // retries counts whole seconds of failed starts: each pass handles events for up to 50 ms,
        // sleeps 10 ms and tries again, giving up after StartRetrySeconds seconds.
        while (!ok && retries < StartRetrySeconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            // The form was deleted while events ran: nothing of it may be touched.
            if (!self) {
                LoadingDialog::hideLoading();
                return false;
            }
            // reset or closed while waiting: give up quietly
            if (m_state != StateStarting)
                break;
            QThread::msleep(10);
            if (clock.elapsed() > 1000) {
                ++retries;
                clock.restart();
            }
            ok = m_encoder->start();
        }
        LoadingDialog::hideLoading();
    }
    m_starting = false;

    // A start that succeeded after the state left Starting (reset or closed) falls through to the
    // clean-up below and stops the encoder again.
    if (ok && m_state == StateStarting) {
        m_seconds = 0;
        m_clock.reset();
        m_clockWaitsForData = true;
        // 16-bit stereo gives 4 bytes a frame and 192000 bytes a second; without a microphone the
        // rate is 0, which keeps finishRecording from waiting for a tail.
        m_pcmFrameBytes = m_audio ? qMax(1, audio.bitsPerSample / 8 * audio.channels) : 1;
        m_pcmBytesPerSecond = m_audio ? m_pcmFrameBytes * audio.sampleRate : 0;
        return true;
    }
    // Nothing may stay connected or running: the next take would get every
    // chunk twice and the grabber would go on grabbing.
    if (m_image)
        m_image->stop();
    disconnectSources();
    if (ok)
        m_encoder->stop();
    // A start that was given up on stays quiet; only a failed start in Starting is reported.
    if (m_state == StateStarting)
        showStartFailure();
    return false;
}

// Only the take's own connections go; the volume meter stays connected.
void RecorderFormBase::disconnectSources()
{
    if (m_image)
        disconnect(m_image, &WidgetImgSource::imageAvailable, this, &RecorderFormBase::onVideoSourceAdded);
    if (m_audio) {
        disconnect(m_audio, &AudioSource::pcmDataAvailable, this, &RecorderFormBase::onAudioSourceAdded);
        disconnect(m_audio, &AudioSource::audioDeviceError, this, &RecorderFormBase::onDeviceErrored);
    }
}

// Used when a take is dropped (retake, failure): sound still on its way is not waited for and the
// encoder stops at once.
void RecorderFormBase::stopSources()
{
    m_takingTail = false;
    m_tailTimer.stop();
    m_soundUntilNs = 0;
    m_pausesOnTheirWay.clear();
    if (m_image)
        m_image->stop();
    // the microphone keeps running: it belongs to the host
    disconnectSources();
    if (m_encoder)
        m_encoder->stop();
}

void RecorderFormBase::finishRecording()
{
    if (m_state != StateRecording && m_state != StatePaused)
        return;
    // Leaving Recording through Stopping lets enterState mark where the take's sound ends.
    enterState(StateStopping);
    if (m_image) {
        m_image->stop();
        disconnect(m_image, &WidgetImgSource::imageAvailable, this, &RecorderFormBase::onVideoSourceAdded);
    }
    // The sound of the take's last moments is still on its way from the
    // microphone (its buffers, the capture's thread, this thread's queue):
    // the encoder ends the file once it has come.
    m_takingTail = m_audio && m_encoder && m_soundUntilNs > 0 && m_pcmBytesPerSecond > 0;
    if (m_takingTail) {
        // A device error no longer pauses anything once the take is over.
        disconnect(m_audio, &AudioSource::audioDeviceError, this, &RecorderFormBase::onDeviceErrored);
        m_tailTimer.start(TailWaitMs);
    } else {
        endTail();
    }
    enterState(StateRecorded);
    updateUiState();
    setReminding(false);
    recordingFinished();
}

void RecorderFormBase::setReminding(bool on)
{
    QLabel *label = ui->labelDurtion;
    if (!label)
        return;
    // The label's look follows this dynamic property in the style sheet; Qt re-applies property
    // selectors only after the widget is unpolished and polished again.
    label->setProperty("isReMinding", on);
    label->style()->unpolish(label);
    label->style()->polish(label);
    label->update();
}

void RecorderFormBase::resetDisplay()
{
    letGoOfTake();
    if (ui->labelDurtion)
        ui->labelDurtion->setText(QStringLiteral("00:00"));
    setReminding(false);
    enterState(StateIdle);
    updateUiState();
}

void RecorderFormBase::holdRecordedTake(const QString &path, int seconds)
{
    // Clears the pending mark of a file sent earlier before another file is taken over.
    letGoOfTake();
    m_goingPath.clear();
    m_filePath = path;
    m_seconds = seconds;
    m_writeFailed = false;
    if (ui->labelDurtion)
        ui->labelDurtion->setText(formatClockText(seconds));
    setReminding(false);
    enterState(StateRecorded);
    updateUiState();
}

void RecorderFormBase::renameAudioForSending()
{
    // For example ".../take.aac" becomes ".../take.mp3"; any other file is left alone.
    if (m_type != TypeAudio || !m_filePath.endsWith(QLatin1String("aac")))
        return;
    const QString renamed = m_filePath.left(m_filePath.lastIndexOf(QLatin1Char('.')) + 1) + QStringLiteral("mp3");
    if (QFile::rename(m_filePath, renamed)) {
        m_filePath = renamed;
        return;
    }
    // sent under its old name rather than not at all
    KV_WARN("recording not renamed: %s -> %s", m_filePath.toUtf8().constData(), renamed.toUtf8().constData());
}

void RecorderFormBase::markSent()
{
    // A new path first clears the pending mark of the one sent before; sending the same file again
    // only marks it once more.
    if (m_sentPath != m_filePath)
        letGoOfTake();
    m_sentPath = m_filePath;
    TakeFolder::markPending(m_sentPath);
}

void RecorderFormBase::letGoOfTake()
{
    if (m_sentPath.isEmpty())
        return;
    TakeFolder::clearPending(m_sentPath);
    m_sentPath.clear();
}

void RecorderFormBase::on_btnStart_clicked()
{
    if (m_starting)
        return;
    // In Paused the button resumes the same take instead of starting a new one.
    if (m_state == StatePaused) {
        enterState(StateRecording);
        updateUiState();
        return;
    }
    if (m_state != StateIdle && m_state != StateRecorded && m_state != StatePlayEnded)
        return;
    if (!confirmNewTake())
        return;
    bool ok = startAllowedByDefault();
    // Receivers may clear ok to refuse the start; a reference argument comes back only through a
    // direct connection.
    emit askStartRecord(ok);
    if (!ok)
        return;
    const QPointer<RecorderFormBase> self(this);
    // startAbandoned runs only if the form outlived the attempt.
    if (!beginTake() && self)
        startAbandoned();
}

void RecorderFormBase::on_btnPause_clicked()
{
    if (m_state != StateRecording)
        return;
    enterState(StatePaused);
    updateUiState();
}

void RecorderFormBase::on_btnRetake_clicked()
{
    // only a running or paused take can be taken again (the button table)
    if (m_starting || (m_state != StateRecording && m_state != StatePaused))
        return;
    // The running take is dropped without waiting for its tail, and a new file is started at once.
    enterState(StateStopping);
    stopSources();
    beginTake();
}

bool RecorderFormBase::beginTake()
{
    // the previous take's file is ended first: the encoder takes one at a time
    if (m_takingTail)
        endTail();
    letGoOfTake();
    m_writeFailed = false;
    enterState(StateStarting);
    const QPointer<RecorderFormBase> self(this);
    const bool started = startRecording();
    if (!self)
        return false;
    // A failed start leaves the bar idle; a form deleted during the start was left untouched just
    // above.
    enterState(started ? StateRecording : StateIdle);
    updateUiState();
    if (started)
        setReminding(false);
    return started;
}

bool RecorderFormBase::closeLosesTake() const
{
    // A take still being made or played is lost by closing; Recorded and PlayEnded leave the file
    // behind.
    switch (m_state) {
    case StateStarting:
    case StateRecording:
    case StatePaused:
    case StateStopping:
    case StatePlaying:
        return true;
    default:
        return false;
    }
}

bool RecorderFormBase::confirmClose()
{
    if (!closeLosesTake())
        return true;
    const QPointer<RecorderFormBase> self(this);
    // The question is modal and events run meanwhile: a form deleted during it answers false.
    const bool close = StyledMessageBox::confirm(
        QStringLiteral("提示"), QStringLiteral("有%1，是否关闭面板？").arg(takeAtRiskText()), QStringLiteral("关闭"),
        QStringLiteral("取消"));
    return self && close;
}

void RecorderFormBase::on_btnSave_clicked()
{
    finishRecording();
}

void RecorderFormBase::on_btnPlayStop_clicked()
{
    if (m_state != StatePlaying)
        return;
    enterState(StatePlayEnded);
    updateUiState();
    emit endPlay();
}

void RecorderFormBase::onAudioVolumeChanged(int value, uint maximum)
{
    if (!ui->progressBar)
        return;
    // The meter's maximum is clamped to INT_MAX because the progress bar takes an int.
    ui->progressBar->setMaximum(int(qMin<uint>(maximum, INT_MAX)));
    ui->progressBar->setValue(value);
}


void RecorderFormBase::enterState(int state)
{
    // A new take, or a resume from Paused, starts a new stretch of wanted sound at the audio
    // clock's current time.
    if (state == StateStarting || (state == StateRecording && m_state == StatePaused)) {
        const qint64 now = AudioSource::clockNs();
        if (state == StateStarting)
            m_pausesOnTheirWay.clear();
        // Resumed before the sound up to the pause has all come: that sound
        // still goes in, only the pause itself is left out.
        if (state == StateRecording && m_soundUntilNs > 0)
            m_pausesOnTheirWay.append(qMakePair(m_soundUntilNs, now));
        else
            m_soundSinceNs = now;
        m_soundUntilNs = 0;
        m_lastReadAtNs = 0;
    }
    // Leaving Recording marks the end of the wanted sound, unless no data had come yet.
    if (m_state == StateRecording && state != StateRecording && !m_clockWaitsForData)
        markSoundEnd();
    // a send or a playback waiting for the file is given up with the take
    if (state != StateRecorded && state != StatePlayEnded && state != StatePlaying)
        stopWaitingForTake();
    m_state = state;
    if (state == StateIdle || state == StateStarting || state == StateLocked)
        m_goingPath.clear();
    // Every state other than Recording holds the clock where it is.
    if (state != StateRecording) {
        m_clock.hold();
        m_clockTimer.stop();
        return;
    }
    if (!m_clock.isRunning() && !m_clockWaitsForData) {
        m_clock.run();
        // Armed for the rest of the current second: at 2300 ms elapsed the next tick comes after
        // 700 ms.
        m_clockTimer.start(int(1000 - m_clock.elapsedMs() % 1000));
    }
}

void RecorderFormBase::dataCame()
{
    if (!m_clockWaitsForData)
        return;
    // A microphone that was just opened takes a while to give its first
    // sound: the take begins with it (or with the first frame).
    m_clockWaitsForData = false;
    // Re-entering the current state starts the clock if the bar is recording; in Paused it stays
    // held.
    enterState(m_state);
}

void RecorderFormBase::onClockTick()
{
    if (m_state != StateRecording)
        return;
    const qint64 ms = m_clock.elapsedMs();
    // may end the take (the limit)
    emit progressUpdated(int(ms / 1000));
    if (m_state == StateRecording)
        m_clockTimer.start(int(1000 - m_clock.elapsedMs() % 1000));
}

void RecorderFormBase::onProgressUpdated(int seconds)
{
    // A second already shown, or a tick outside Recording, changes nothing.
    if (m_state != StateRecording || seconds == m_seconds)
        return;
    m_seconds = seconds;
    if (ui->labelDurtion)
        ui->labelDurtion->setText(formatClockText(seconds));
    const int reminder = reminderSecond();
    const int limit = limitSecond();
    // With reminder 50 and limit 60, the label is marked from 50 to 59 and at 60 the take pauses
    // and ends; a negative value turns either off.
    if (reminder >= 0 && seconds >= reminder && (limit < 0 || seconds < limit))
        setReminding(true);
    if (limit < 0 || seconds < limit)
        return;
    // Paused first, so the clock stands still while the limit message is shown.
    enterState(StatePaused);
    updateUiState();
    const QPointer<RecorderFormBase> self(this);
    showLimitReached();
    if (self)
        finishRecording();
}

void RecorderFormBase::onDeviceErrored(AudioSource::DeviceError error)
{
    Q_UNUSED(error)
    if (m_state != StateRecording || !m_audio)
        return;
    // Cut off so one failing device does not open a dialog for every error while the question is
    // open.
    disconnect(m_audio, &AudioSource::audioDeviceError, this, &RecorderFormBase::onDeviceErrored);
    enterState(StatePaused);
    updateUiState();
    askAboutDevice();
}

void RecorderFormBase::askAboutDevice()
{
    const QPointer<RecorderFormBase> self(this);
    // "我已确认" asks again until a device is present; "停止录制" ends the take and keeps what was
    // recorded.
    for (;;) {
        const int answer = StyledMessageBox::showMessage(QStringLiteral("提示"), QStringLiteral("未插入或设备故障，请确认外部设备"),
                                                         6, QStringLiteral("我已确认"), QStringLiteral("停止录制"));
        // the take may have been ended or the form closed meanwhile
        if (!self || m_state != StatePaused)
            return;
        if (answer == StyledMessageBox::SecondButton) {
            finishRecording();
            return;
        }
        if (m_audio && m_audio->hasInputDevice()) {
            connect(m_audio, &AudioSource::audioDeviceError, this, &RecorderFormBase::onDeviceErrored,
                    Qt::UniqueConnection);
            return;
        }
    }
}

void RecorderFormBase::onError(const QString &text)
{
    // A missing encoder module gets its own text; every other encoder error asks the user to check
    // the audio device.
    if (text == QLatin1String(AVEncoder::ModuleMissingText)) {
        failTake(text, QStringLiteral("录制失败：缺少录制组件，请重新安装程序"));
        return;
    }
    failTake(text, QStringLiteral("请确认音频设备"));
}

void RecorderFormBase::failTake(const QString &text, const QString &boxText)
{
    // Stopping first, so that leaving Recording marks the sound's end before the sources and
    // encoder stop and the bar goes idle.
    enterState(StateStopping);
    stopSources();
    enterState(StateIdle);
    updateUiState();
    reportEncoderFailure(text, boxText);
}

void RecorderFormBase::onWriteFailed(const QString &message, bool kept)
{
    m_writeFailed = true;
    const bool running = m_state == StateRecording || m_state == StatePaused;
    // kept false while the take runs means nothing of it reached the file, so the take fails as a
    // whole.
    if (running && !kept) {
        // nothing of the take reached the file
        failTake(message, message);
        return;
    }
    KV_ERROR("take not written to its end: %s (%s)", qUtf8Printable(message), qUtf8Printable(m_filePath));
    // the take ends here; what was written stays, as after a stop
    if (running)
        finishRecording();
    StyledMessageBox::showMessage(QStringLiteral("错误"), message, 2, QStringLiteral("好的"), QString());
}
