#ifndef QUESTIONCHATTEXTFORM_H
#define QUESTIONCHATTEXTFORM_H

#include "QuestionChatMsgItem.h"

#include <QWidget>

namespace Ui {
class QuestionChatTextForm;
}

// The text bubble of a chat row. The text is the sender's own words and is
// always shown as plain text, never as markup.
class QuestionChatTextForm : public QWidget
{
    Q_OBJECT

public:
    QuestionChatTextForm(const QuestionChatMsgItem &message, QWidget *parent = nullptr);
    ~QuestionChatTextForm() override;

    QString text() const;

private:
    Ui::QuestionChatTextForm *ui;
    QuestionChatMsgItem m_message;
};

#endif // QUESTIONCHATTEXTFORM_H
