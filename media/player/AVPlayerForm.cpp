#include "AVPlayerForm.h"
#include "ui_AVPlayerForm.h"

#include "WidgetSupport.h"

#include "KeyboardFocusMark.h"
#include "NcFramelessHelper.h"
#include "StyledMessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSlider>
#include <QThread>
#include <QUrl>
#include <QWindow>

AVPlayerForm::AVPlayerForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::AVPlayerForm)
    , m_player(new AVPlayer)
    , m_frameless(new NcFramelessHelper(this))
{
    ui->setupUi(this);
    WidgetSupport::showAsTyped({ui->labelUrl});
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_frameless->attachWidget(this);
    m_frameless->setResizable(true);
    setWindowTitle(QStringLiteral("音视频播放器"));

    connect(ui->widgetSurface, &VideoSurface_Opengl::openglInit, this, &AVPlayerForm::onOpenGLInitFinished);
    ui->frameContainter->installEventFilter(this);
    ui->sliderPlayProgress->installEventFilter(this);
    // the bar's style sheet gives it no focus look: reached by Tab it is
    // framed, so the teacher sees where the arrows will seek
    KeyboardFocusMark::attach(ui->sliderPlayProgress, QColor(255, 206, 85));
    // keys and the wheel on the bar seek as a click does
    connect(ui->sliderPlayProgress, &QAbstractSlider::actionTriggered, this, &AVPlayerForm::onSliderAction);
    connect(m_player, &AVPlayer::imageAvailable, this, &AVPlayerForm::onImageAvailabled);
    connect(m_player, &AVPlayer::playProgress, this, &AVPlayerForm::onPlayProgress);
    connect(m_player, &AVPlayer::playError, this, &AVPlayerForm::onPlayError, Qt::QueuedConnection);
    connect(m_player, &AVPlayer::stateChange, this, &AVPlayerForm::onStateChanged);
    connect(m_player, &AVPlayer::mediaStarted, this, &AVPlayerForm::onMediaStarted);
    // A checked play button pauses: a screen reader names what a click does.
    connect(ui->btnPlay, &QAbstractButton::toggled, this, [this](bool playing) {
        ui->btnPlay->setAccessibleName(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
    });
}

AVPlayerForm::~AVPlayerForm()
{
    // The player ends its host and closes its sockets as it goes: later, in
    // the event loop, while one runs; at once when none will (the program's
    // exit), or its socket files would stay behind.
    if (thread()->loopLevel() > 0)
        m_player->deleteLater();
    else
        delete m_player;
    delete ui;
}

void AVPlayerForm::showEvent(QShowEvent *event)
{
    // A window of its own, kept above the window it was opened from (the
    // main window), as a dialog stays above its owner.
    if (!parentWidget()) {
        QWidget *owner = QApplication::activeWindow();
        if (!owner || owner == this)
            owner = m_owner;
        if (owner && owner != this && owner->windowHandle() && windowHandle()) {
            m_owner = owner;
            windowHandle()->setTransientParent(owner->windowHandle());
        }
    }
    // Opened (or opened again) for a medium, the window has the keyboard on
    // 播放/暂停: Space pauses and goes on, and never presses × by chance.
    if (!event->spontaneous())
        ui->btnPlay->setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

QString AVPlayerForm::timeText(int seconds)
{
    seconds = qMax(0, seconds);
    const QString mmss = QStringLiteral("%1:%2")
                             .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return seconds >= 3600 ? QString::number(seconds / 3600) + QLatin1Char(':') + mmss : mmss;
}

QString AVPlayerForm::stateText(AVPlayer::PlayStatus status)
{
    static const QMap<AVPlayer::PlayStatus, QString> texts {
        {AVPlayer::PlayStatus_Playing, QStringLiteral("正在播放")},
        {AVPlayer::PlayStatus_Pausing, QStringLiteral("暂停中")},
        {AVPlayer::PlayStatus_Paused, QStringLiteral("已暂停")},
        {AVPlayer::PlayStatus_Resuming, QStringLiteral("正在继续")},
        {AVPlayer::PlayStatus_Seeking, QStringLiteral("跳转中")},
        {AVPlayer::PlayStatus_Stopped, QStringLiteral("已停止")},
    };
    return texts.value(status, QStringLiteral("未知状态"));
}

QString AVPlayerForm::loadingText()
{
    return QStringLiteral("正在加载");
}

QString AVPlayerForm::displayTitle(const QString &url, const QString &title)
{
    const QString given = title.simplified();
    if (!given.isEmpty())
        return given;
    const QUrl address(url);
    QString name = QFileInfo(address.isLocalFile() || address.scheme().isEmpty() ? url : address.path()).fileName();
    // the school's server puts the upload's time in milliseconds before
    // the name: "1797129796205_take.mp4"
    static const QRegularExpression stamp(QStringLiteral("^\\d{10,}[_-](?=.)"));
    name.remove(stamp);
    return name;
}

void AVPlayerForm::setUrl(const QString &url, const QString &title)
{
    m_url = url;
    if (!QUrl(url).isValid())
        ui->labelUrl->setText(QStringLiteral("无效的播放地址"));
    if (!m_player->setUrl(url))
        ui->labelUrl->setText(QStringLiteral("设置播放文件失败"));
    else
        ui->labelUrl->setText(displayTitle(url, title));
    // a new medium starts from its beginning, its length not known yet
    m_dragging = false;
    ui->sliderPlayProgress->setRange(0, 0);
    ui->labelPlayTime->setText(QStringLiteral("00:00/00:00"));
}

bool AVPlayerForm::play()
{
    if (!m_surfaceReady || !m_player->play())
        return false;
    showNewPlaying();
    onStateChanged(m_player->status());
    return true;
}

void AVPlayerForm::showNewPlaying()
{
    // a new playing shows nothing until its first picture (not the last one
    // of the video played before), and its bar and time start at the start
    // (not at the end where the video played before ended)
    ui->widgetSurface->clear();
    m_loading = true;
    m_dragging = false;
    QSlider *slider = ui->sliderPlayProgress;
    slider->setValue(slider->minimum());
    ui->labelPlayTime->setText(timeText(0) + QLatin1Char('/') + timeText(slider->maximum()));
}

void AVPlayerForm::stop()
{
    m_dragging = false;
    m_player->stop();
    m_player->endWaitingHost();
    onStateChanged(AVPlayer::PlayStatus_Stopped);
}

void AVPlayerForm::onOpenGLInitFinished(bool ok)
{
    m_surfaceReady = ok;
}

void AVPlayerForm::onImageAvailabled(uchar *data, int width, int height)
{
    // The player hands out the pictures to show: those of the playing on
    // (paused, only the picture at a new place) and the last ones of a
    // video played to its end, however late they come.
    ui->widgetSurface->updateFrame(data, width, height);
}

void AVPlayerForm::onMediaStarted()
{
    m_loading = false;
    if (m_player->status() == AVPlayer::PlayStatus_Playing)
        showState(AVPlayer::PlayStatus_Playing);
}

void AVPlayerForm::onPlayProgress(int position, int duration)
{
    if (m_dragging) {
        // the bar and the time stay with the mouse
        emit playProgress(position, duration);
        return;
    }
    ui->sliderPlayProgress->setMaximum(duration);
    ui->sliderPlayProgress->setValue(position);
    ui->labelPlayTime->setText(timeText(position) + QLatin1Char('/') + timeText(duration));
    emit playProgress(position, duration);
}

void AVPlayerForm::showState(AVPlayer::PlayStatus status, bool atEnd)
{
    // playing, the window says it loads until the media has begun to show;
    // paused, it says it seeks until the host has taken the seek
    AVPlayer::PlayStatus shown = status;
    if (status == AVPlayer::PlayStatus_Paused && m_player->seekInFlight())
        shown = AVPlayer::PlayStatus_Seeking;
    ui->labelStatus->setText(status == AVPlayer::PlayStatus_Playing && m_loading ? loadingText() : stateText(shown));
    if (status == AVPlayer::PlayStatus_Playing) {
        ui->btnPlay->setChecked(true);
    } else if (status == AVPlayer::PlayStatus_Stopped) {
        ui->btnPlay->setChecked(false);
        if (!atEnd) {
            ui->sliderPlayProgress->setValue(0);
            ui->labelPlayTime->setText(QStringLiteral("00:00/00:00"));
        }
    }
}

void AVPlayerForm::onStateChanged(AVPlayer::PlayStatus status)
{
    // a stop the player reports by itself is the end of the media: the
    // window keeps showing where it ended
    showState(status, status == AVPlayer::PlayStatus_Stopped && sender() == m_player);
    if (status == AVPlayer::PlayStatus_Stopped)
        emit playFinished(true, QString());
}

void AVPlayerForm::on_btnPlay_clicked()
{
    switch (m_player->status()) {
    case AVPlayer::PlayStatus_Stopped:
        if (m_player->play()) {
            showNewPlaying();
            showState(AVPlayer::PlayStatus_Playing);
        }
        ui->btnPlay->setChecked(m_player->status() == AVPlayer::PlayStatus_Playing);
        break;
    case AVPlayer::PlayStatus_Playing:
        m_player->pauseOrResume(true);
        break;
    case AVPlayer::PlayStatus_Paused:
        m_player->pauseOrResume(false);
        break;
    default:
        // the click toggled the button: keep it as the state says
        ui->btnPlay->setChecked(!ui->btnPlay->isChecked());
        break;
    }
}

void AVPlayerForm::on_btnStop_clicked()
{
    stop();
}

void AVPlayerForm::on_btnClose_clicked()
{
    stop();
    close();
}

void AVPlayerForm::closeEvent(QCloseEvent *event)
{
    switch (m_player->status()) {
    case AVPlayer::PlayStatus_None:
    case AVPlayer::PlayStatus_Ready:
    case AVPlayer::PlayStatus_Stopped:
        break;
    default:
        stop();
        break;
    }
    QWidget::closeEvent(event);
}

void AVPlayerForm::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() != Qt::NoModifier
        || (event->key() != Qt::Key_Escape && event->key() != Qt::Key_Space)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->key() == Qt::Key_Space) {
        // from a control that takes no Space (the bar): 播放/暂停
        if (!event->isAutoRepeat())
            ui->btnPlay->click();
        return;
    }
    // Escape only brings a full-size window back to its size: the video
    // plays on, the window stays
    if (isMaximized() || isFullScreen())
        showNormal();
}

void AVPlayerForm::onPlayError(const QString &text, int code)
{
    // the host has gone: the window no longer shows a playing state
    showState(AVPlayer::PlayStatus_Stopped);
    StyledMessageBox::showMessage(QStringLiteral("错误"),
                                  QStringLiteral("播放过程中发生错误: %1\n错误码:%2").arg(text).arg(code), 2,
                                  QStringLiteral("好的"), QStringLiteral("取消"));
    emit playFinished(false, text);
}

void AVPlayerForm::onSliderAction(int action)
{
    QSlider *slider = ui->sliderPlayProgress;
    if (action == QAbstractSlider::SliderNoAction || action == QAbstractSlider::SliderMove || !barTakesSeeks())
        return;
    // the position the action moves to; the slider's value follows it
    const int position = qBound(slider->minimum(), slider->sliderPosition(), slider->maximum());
    if (position != slider->value())
        seekToBarValue(position);
}

bool AVPlayerForm::barTakesSeeks() const
{
    // pressed again while the last seek is under way, the newer place wins
    const AVPlayer::PlayStatus status = m_player->status();
    return ui->sliderPlayProgress->maximum() != 0
           && (status == AVPlayer::PlayStatus_Playing || status == AVPlayer::PlayStatus_Paused
               || status == AVPlayer::PlayStatus_Seeking);
}

void AVPlayerForm::seekToBarValue(int value)
{
    const QSlider *slider = ui->sliderPlayProgress;
    m_player->seek(float(value - slider->minimum()) / float(slider->maximum() - slider->minimum()));
}

bool AVPlayerForm::seekToBarPoint(int x, bool dragging)
{
    QSlider *slider = ui->sliderPlayProgress;
    if (!barTakesSeeks())
        return false;
    const float fraction = qBound(0.0f, float(x) / float(qMax(1, slider->width())), 1.0f);
    const int value = int(float(slider->maximum()) * fraction + float(slider->minimum()));
    if (value == slider->sliderPosition() && (!dragging || value == m_dragSought))
        return true;
    slider->setValue(value);
    ui->labelPlayTime->setText(timeText(value) + QLatin1Char('/') + timeText(slider->maximum()));
    // dragged, one seek at a time: the last place is sought once let go
    if (dragging && m_player->seekInFlight())
        return true;
    m_dragSought = value;
    m_player->seek(fraction);
    qDebug() << "Seek : " << fraction;
    return true;
}

bool AVPlayerForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->frameContainter && event->type() == QEvent::MouseButtonDblClick) {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
        return true;
    }
    const QEvent::Type type = event->type();
    if (watched == ui->sliderPlayProgress
        && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        switch (type) {
        case QEvent::MouseButtonPress:
            m_dragSought = ui->sliderPlayProgress->value();
            if (mouse->button() == Qt::LeftButton && seekToBarPoint(mouse->pos().x(), false)) {
                // the handle follows the mouse until the button is let go;
                // the slider's own paging would move it again
                m_dragging = true;
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (m_dragging) {
                seekToBarPoint(mouse->pos().x(), true);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_dragging && mouse->button() == Qt::LeftButton) {
                // where the handle was let go, the video goes
                m_dragging = false;
                QSlider *slider = ui->sliderPlayProgress;
                if (slider->value() != m_dragSought && slider->maximum() > slider->minimum()) {
                    m_dragSought = slider->value();
                    seekToBarValue(slider->value());
                }
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
