#ifndef QUESTIONCHATITEMFORM_H
#define QUESTIONCHATITEMFORM_H

#include "QuestionChatMsgItem.h"

#include <QWidget>

namespace Ui {
class QuestionChatItemForm;
}
class QMenu;
class QuestionChatAudioForm;

// One row of the chat list: optional check box, the sender's round avatar on
// the left or right, the message bubble and the send time.
class QuestionChatItemForm : public QWidget
{
    Q_OBJECT

public:
    explicit QuestionChatItemForm(QWidget *parent = nullptr);
    ~QuestionChatItemForm() override;

    // The time as shown: "-" becomes "/".
    static QString timeText(const QString &ctimeFormat);

    void setMessage(const QuestionChatMsgItem &message, int viewMode);
    const QuestionChatMsgItem &message() const { return m_message; }
    QWidget *bubble() const { return m_bubble; }
    // The widest a bubble may be in a row of the given width: the row less
    // its avatars, margins and check box.
    int bubbleRoom(int rowWidth) const;
    // Lays the row out for the given width: a text bubble wraps its text
    // to the room it has; the row takes the height it then needs.
    void fitWidth(int rowWidth);
    // The time over the bubble in room pixels: whole, without its year, or
    // the time of day alone, the whole in its tip and name when shortened.
    void fitTime(int room);
    // The context menu of the teacher's own messages.
    QMenu *menu();

    bool isChecked() const;
    void setChecked(bool checked);
    bool isPlaying() const;
    void setPlaying(bool playing);
    void setRemaining(qint64 ms);
    // Shows the voice message's whole duration (after playing ended).
    void showDuration();

signals:
    void revokeMessage();
    void btnPlayClicked(int type, QString url);
    void showReferMsg(QuestionChatMsgItem message);
    void checkBoxStateChanged(int state);

public slots:
    void onAudioBtnPlayClicked(QString url);
    void onVideoBtnPlayClicked(QString url);
    void onCheckBoxStateChanged(int state);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void placeAvatars();
    QPixmap senderAvatar();
    static QSize avatarBox();
    static QString avatarKey(const QString &url);
    // The head at its 60 px, kept for every row of its sender.
    static QPixmap keepAvatar(const QString &url, const QPixmap &picture);
    void stopWaitingForAvatar();
    void onAvatarRead(const QString &url, const QSize &box, const QPixmap &picture);
    void onAvatarFailed(const QString &url, const QSize &box);
    QuestionChatAudioForm *audio() const;

    Ui::QuestionChatItemForm *ui;
    QuestionChatMsgItem m_message;
    int m_viewMode = 1;
    QWidget *m_bubble = nullptr;
    QMenu *m_menu = nullptr;
    // The sender's head asked of the picture loader, while it is read.
    QString m_awaitedAvatar;
};

#endif // QUESTIONCHATITEMFORM_H
