#include "RecorderFormBase.h"

#include "AVEncoder.h"
#include "EncoderCallbackRelay.h"
#include "KivApp.h"
#include "KvLog.h"
#include "LoadingDialog.h"
#include "StyledMessageBox.h"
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
#include <QStyle>
#include <QThread>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

namespace {

const int kAudioBitRate = 48000;
const int kVideoBitRate = 256000;

} // namespace

RecorderFormBase::RecorderFormBase(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RecorderFormBase)
    , m_encoder(AVEncoder::create())
{
    ui->setupUi(this);
    setReminding(false);
    updateUiState();
    m_token = EncoderCallbackRelay::instance()->attach(this);
    connect(this, &RecorderFormBase::error, this, &RecorderFormBase::onError);
    connect(this, &RecorderFormBase::progressUpdated, this, &RecorderFormBase::onProgressUpdated);
}

RecorderFormBase::~RecorderFormBase()
{
    // No encoder callback reaches this form from here on; a take that is
    // still being written finishes on its own thread.
    EncoderCallbackRelay::instance()->detach(m_token);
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
        ui->btnPlay->setVisible(false);
        ui->btnPlayStop->setVisible(false);
    }
}

void RecorderFormBase::setSources(AudioSource *audio, WidgetImgSource *image)
{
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
    bool save = false, startOn = true, startShown = true, pause = false, retake = false, send = false,
         play = false, playShown = true;
    switch (m_state) {
    case StateIdle:
        break;
    case StateRecording:
        save = true;
        startShown = false;
        pause = true;
        retake = true;
        break;
    case StatePaused:
        save = true;
        retake = true;
        break;
    case StateRecorded:
    case StatePlayEnded:
        send = true;
        play = true;
        break;
    case StatePlaying:
        startOn = false;
        play = true;
        playShown = false;
        break;
    case StateLocked:
        startOn = false;
        break;
    default: // starting and stopping are never shown
        return;
    }
    ui->btnSave->setEnabled(save);
    ui->btnStart->setEnabled(startOn);
    ui->btnStart->setVisible(startShown);
    ui->btnPause->setVisible(pause);
    ui->btnRetake->setEnabled(retake);
    ui->btnSend->setEnabled(send);
    ui->btnPlay->setEnabled(play);
    if (m_type == TypeAudio) {
        ui->btnPlay->setVisible(playShown);
        ui->btnPlayStop->setVisible(!playShown);
    }
}

QString RecorderFormBase::formatClockText(int seconds)
{
    seconds = qMax(0, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString RecorderFormBase::recordDir()
{
    const KivApp *app = KivApp::instance();
    const QString appDir = app ? app->appDir() : QCoreApplication::applicationDirPath() + QLatin1Char('/');
    return appDir + QStringLiteral("temp/questionRecord/");
}

QString RecorderFormBase::makeOutputPath(int type)
{
    const QString dir = recordDir();
    QDir().mkpath(dir);
    const QString stem = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const QString ext = type == TypeAudio ? QStringLiteral("aac") : QStringLiteral("mp4");
    // an audio take is sent as ".mp3": that name counts as taken too
    const auto taken = [&](const QString &name) {
        return QFile::exists(dir + name + QLatin1Char('.') + ext)
               || (type == TypeAudio && QFile::exists(dir + name + QStringLiteral(".mp3")));
    };
    QString name = stem;
    for (int n = 1; taken(name); ++n)
        name = QStringLiteral("%1_%2").arg(stem).arg(n);
    return dir + name + QLatin1Char('.') + ext;
}

bool RecorderFormBase::startRecording()
{
    if (m_starting)
        return false;
    m_starting = true;
    const QPointer<RecorderFormBase> self(this);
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
            video.frameBytes = format.width * format.height * bytesPerPixel;
        }
    }

    if (ok) {
        const int flags = m_type == TypeVideo ? (AVEncoder::AudioStream | AVEncoder::VideoStream)
                                              : AVEncoder::AudioStream;
        m_filePath = makeOutputPath(m_type);
        m_encoder->setFileName(m_filePath);
        m_encoder->setStreamFlags(flags);
        m_encoder->setErrorCallback(&EncoderCallbackRelay::onError, m_token);
        m_encoder->setProgressCallback(&EncoderCallbackRelay::onProgress, m_token);
        m_encoder->setParams(audio, video);

        // A take that was just ended may still be writing its file: ask
        // again until the encoder is free, for about ten seconds.
        LoadingDialog::showLoading(500, nullptr);
        ok = m_encoder->start();
        int retries = 0;
        QElapsedTimer clock;
        clock.start();
        while (!ok && retries < StartRetrySeconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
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

    if (ok && m_state == StateStarting) {
        m_seconds = 0;
        return true;
    }
    // Nothing may stay connected or running: the next take would get every
    // chunk twice and the grabber would go on grabbing.
    if (m_image)
        m_image->stop();
    disconnectSources();
    if (ok)
        m_encoder->stop();
    if (m_state == StateStarting)
        showStartFailure();
    return false;
}

void RecorderFormBase::disconnectSources()
{
    if (m_image)
        disconnect(m_image, &WidgetImgSource::imageAvailable, this, &RecorderFormBase::onVideoSourceAdded);
    if (m_audio) {
        disconnect(m_audio, &AudioSource::pcmDataAvailable, this, &RecorderFormBase::onAudioSourceAdded);
        disconnect(m_audio, &AudioSource::audioDeviceError, this, &RecorderFormBase::onDeviceErrored);
    }
}

void RecorderFormBase::stopSources()
{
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
    m_state = StateStopping;
    stopSources();
    m_state = StateRecorded;
    updateUiState();
    setReminding(false);
    recordingFinished();
}

void RecorderFormBase::setReminding(bool on)
{
    QLabel *label = ui->labelDurtion;
    if (!label)
        return;
    label->setProperty("isReMinding", on);
    label->style()->unpolish(label);
    label->style()->polish(label);
    label->update();
}

void RecorderFormBase::resetDisplay()
{
    if (ui->labelDurtion)
        ui->labelDurtion->setText(QStringLiteral("00:00"));
    setReminding(false);
    m_state = StateIdle;
    updateUiState();
}

void RecorderFormBase::renameAudioForSending()
{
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

void RecorderFormBase::on_btnStart_clicked()
{
    if (m_starting)
        return;
    if (m_state == StatePaused) {
        m_state = StateRecording;
        updateUiState();
        return;
    }
    if (m_state != StateIdle && m_state != StateRecorded && m_state != StatePlayEnded)
        return;
    if (!confirmNewTake())
        return;
    bool ok = startAllowedByDefault();
    emit askStartRecord(ok);
    if (!ok)
        return;
    const QPointer<RecorderFormBase> self(this);
    if (!beginTake() && self)
        startAbandoned();
}

void RecorderFormBase::on_btnPause_clicked()
{
    if (m_state != StateRecording)
        return;
    m_state = StatePaused;
    updateUiState();
}

void RecorderFormBase::on_btnRetake_clicked()
{
    // only a running or paused take can be taken again (the button table)
    if (m_starting || (m_state != StateRecording && m_state != StatePaused))
        return;
    m_state = StateStopping;
    stopSources();
    beginTake();
}

bool RecorderFormBase::beginTake()
{
    m_state = StateStarting;
    const QPointer<RecorderFormBase> self(this);
    const bool started = startRecording();
    if (!self)
        return false;
    m_state = started ? StateRecording : StateIdle;
    updateUiState();
    if (started)
        setReminding(false);
    return started;
}

bool RecorderFormBase::confirmClose()
{
    switch (m_state) {
    case StateStarting:
    case StateRecording:
    case StatePaused:
    case StateStopping:
    case StatePlaying:
        break;
    default:
        return true;
    }
    const QPointer<RecorderFormBase> self(this);
    const int answer = StyledMessageBox::showMessage(QStringLiteral("提示"), QStringLiteral("正在录制，是否关闭面板？"), 6,
                                                     QStringLiteral("是"), QStringLiteral("否"));
    return self && answer != StyledMessageBox::SecondButton;
}

void RecorderFormBase::on_btnSave_clicked()
{
    finishRecording();
}

void RecorderFormBase::on_btnPlay_clicked()
{
    if (m_state != StateRecorded && m_state != StatePlayEnded)
        return;
    bool ok = false;
    emit askStartPlay(ok);
    if (!ok || m_filePath.isEmpty() || !QFile::exists(m_filePath))
        return;
    m_state = StatePlaying;
    updateUiState();
    emit startPlay(m_type == TypeAudio, m_filePath);
}

void RecorderFormBase::on_btnPlayStop_clicked()
{
    if (m_state != StatePlaying)
        return;
    m_state = StatePlayEnded;
    updateUiState();
    emit endPlay();
}

void RecorderFormBase::on_btnSend_clicked()
{
    if (m_sending || (m_state != StateRecorded && m_state != StatePlayEnded))
        return;
    // The file is complete only once the encoder has written its end: wait
    // for it (it drains within moments) rather than send half a file.
    if (m_encoder && m_encoder->state() != AVEncoder::Idle) {
        const QPointer<RecorderFormBase> self(this);
        m_sending = true;
        QElapsedTimer clock;
        clock.start();
        while (m_encoder->state() != AVEncoder::Idle && clock.elapsed() < StartRetrySeconds * 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (!self)
                return;
            QThread::msleep(10);
        }
        m_sending = false;
        if (m_state != StateRecorded && m_state != StatePlayEnded)
            return;
    }
    sendRecording();
}

void RecorderFormBase::onAudioVolumeChanged(int value, uint maximum)
{
    if (!ui->progressBar)
        return;
    ui->progressBar->setMaximum(int(qMin<uint>(maximum, INT_MAX)));
    ui->progressBar->setValue(value);
}

void RecorderFormBase::onAudioSourceAdded(const QByteArray &pcm)
{
    if (m_state == StateRecording && m_encoder)
        m_encoder->addPcm(pcm);
}

void RecorderFormBase::onVideoSourceAdded(const QByteArray &frame)
{
    if (m_state == StateRecording && m_encoder)
        m_encoder->addImage(frame);
}

void RecorderFormBase::onProgressUpdated(int seconds)
{
    if (m_state != StateRecording || seconds == m_seconds)
        return;
    m_seconds = seconds;
    if (ui->labelDurtion)
        ui->labelDurtion->setText(formatClockText(seconds));
    const int reminder = reminderSecond();
    const int limit = limitSecond();
    if (reminder >= 0 && seconds >= reminder && (limit < 0 || seconds < limit))
        setReminding(true);
    if (limit < 0 || seconds < limit)
        return;
    m_state = StatePaused;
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
    disconnect(m_audio, &AudioSource::audioDeviceError, this, &RecorderFormBase::onDeviceErrored);
    m_state = StatePaused;
    updateUiState();
    askAboutDevice();
}

void RecorderFormBase::askAboutDevice()
{
    const QPointer<RecorderFormBase> self(this);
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
    m_state = StateStopping;
    stopSources();
    m_state = StateIdle;
    updateUiState();
    reportEncoderFailure(text);
}
