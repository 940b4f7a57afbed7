#ifndef QUESTIONCHATAUDIOFORM_H
#define QUESTIONCHATAUDIOFORM_H

#include "QuestionChatMsgItem.h"

#include <QWidget>

namespace Ui {
class QuestionChatAudioForm;
}

// The voice bubble of a chat row: a play/pause button and the time left.
class QuestionChatAudioForm : public QWidget
{
    Q_OBJECT

public:
    QuestionChatAudioForm(const QuestionChatMsgItem &message, QWidget *parent = nullptr);
    ~QuestionChatAudioForm() override;

    // "m:ss"; negative values show as 0:00.
    static QString timeText(qint64 seconds);

    // Shows the time left, in milliseconds.
    void setTime(qint64 ms);
    bool isPlaying() const;
    void setPlaying(bool playing);
    QString timeLabel() const;
    // Shows the whole duration again.
    void showDuration();

signals:
    void audioBtnPlayClicked(QString url);

public slots:
    void on_btnPlay_clicked();

private:
    Ui::QuestionChatAudioForm *ui;
    QuestionChatMsgItem m_message;
    int m_duration = 0;
    QString m_url;
};

#endif // QUESTIONCHATAUDIOFORM_H
