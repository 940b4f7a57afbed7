#ifndef AVPLAYERFORM_H
#define AVPLAYERFORM_H

#include "AVPlayer.h"

#include <QPointer>
#include <QWidget>

namespace Ui {
class AVPlayerForm;
}
class NcFramelessHelper;

// The frameless player window "音视频播放器": plays one video in its
// AVPlayer and shows its frames, state, progress and errors.
class AVPlayerForm : public QWidget
{
    Q_OBJECT
public:
    explicit AVPlayerForm(QWidget *parent = nullptr);
    ~AVPlayerForm() override;

    // title: the name the teacher gave the video (a page may pass it); the
    // window shows it, or else the file's name without the server's time stamp
    void setUrl(const QString &url, const QString &title = QString());
    bool play();
    void stop();

    AVPlayer *player() const { return m_player; }
    // "mm:ss", or "h:mm:ss" from one hour on
    static QString timeText(int seconds);
    static QString stateText(AVPlayer::PlayStatus status);
    // what the window shows while playing until the media has begun
    static QString loadingText();
    // What the title bar shows for a media address and the title given.
    static QString displayTitle(const QString &url, const QString &title);

signals:
    void playFinished(bool ok, const QString &text);
    void playProgress(int position, int duration);

public slots:
    void on_btnPlay_clicked();
    void on_btnStop_clicked();
    void on_btnClose_clicked();
    void onOpenGLInitFinished(bool ok);
    void onImageAvailabled(uchar *data, int width, int height);
    void onPlayProgress(int position, int duration);
    void onPlayError(const QString &text, int code);
    void onStateChanged(AVPlayer::PlayStatus status);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // closed by the window system (Alt+F4) as by its own 关闭: the playback
    // and its host end with the window
    void closeEvent(QCloseEvent *event) override;
    // Escape brings a full-size window back to its size and does nothing
    // else (the window stays, the video plays on); Space on a control that
    // takes no Space (the progress bar) plays or pauses as 播放/暂停 does
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    // a key or the wheel moved the progress bar: the video goes there
    void onSliderAction(int action);
    // the first picture (or, without pictures, position) came: playing
    void onMediaStarted();

private:
    // a playing begun: an empty picture, "loading", the bar at its start
    void showNewPlaying();
    // atEnd: the media played to its end, the progress stays at its end
    void showState(AVPlayer::PlayStatus status, bool atEnd = false);
    // The bar pressed or dragged by the mouse at x: the bar and the time go
    // there; the video follows (while dragging, once the host has taken the
    // seek before). False when the bar takes no seek now.
    bool seekToBarPoint(int x, bool dragging);
    // the bar takes a seek now: a duration known, and playing, paused or
    // seeking
    bool barTakesSeeks() const;
    // the video sought to the bar's value
    void seekToBarValue(int value);

    Ui::AVPlayerForm *ui;
    AVPlayer *m_player;
    NcFramelessHelper *m_frameless;
    bool m_surfaceReady = true;
    // played, and the media has not begun to show yet
    bool m_loading = false;
    bool m_dragging = false; // the bar's handle follows the mouse
    int m_dragSought = -1;   // the bar's value last sought while dragging
    QString m_url;
    QPointer<QWidget> m_owner; // the window it stays above
};

#endif // AVPLAYERFORM_H
