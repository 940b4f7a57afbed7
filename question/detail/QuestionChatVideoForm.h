#ifndef QUESTIONCHATVIDEOFORM_H
#define QUESTIONCHATVIDEOFORM_H

#include "QuestionChatMsgItem.h"

#include <QWidget>

namespace Ui {
class QuestionChatVideoForm;
}

// The video bubble of a chat row: a play button on a blue tile.
class QuestionChatVideoForm : public QWidget
{
    Q_OBJECT

public:
    QuestionChatVideoForm(const QuestionChatMsgItem &message, QWidget *parent = nullptr);
    ~QuestionChatVideoForm() override;

signals:
    void videoBtnPlayClicked(QString url);

public slots:
    void on_btnPlay_clicked();

private:
    Ui::QuestionChatVideoForm *ui;
    QuestionChatMsgItem m_message;
};

#endif // QUESTIONCHATVIDEOFORM_H
