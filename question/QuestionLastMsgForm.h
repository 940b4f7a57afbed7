#ifndef QUESTIONLASTMSGFORM_H
#define QUESTIONLASTMSGFORM_H

#include "CustomPopupForm.h"

#include <QPixmap>

class QTextBrowser;

// A small speech-bubble popup with the student's last message; it hides on
// a click outside it.
class QuestionLastMsgForm : public CustomPopupForm
{
    Q_OBJECT

public:
    explicit QuestionLastMsgForm(QWidget *parent = nullptr);

    // Shows the text, or a note that there is none.
    void setMessage(const QString &message);
    QString message() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTextBrowser *m_textBrowser;
    QPixmap m_background;
};

#endif // QUESTIONLASTMSGFORM_H
