#ifndef QUESTIONCHATREFERFORM_H
#define QUESTIONCHATREFERFORM_H

#include "QuestionChatMsgItem.h"

#include <QList>
#include <QWidget>

namespace Ui {
class QuestionChatReferForm;
}

// The bubble of a quoted chat record: a title, the last two quoted messages
// and a footer; a click asks to show the whole record.
class QuestionChatReferForm : public QWidget
{
    Q_OBJECT

public:
    QuestionChatReferForm(const QuestionChatMsgItem &message, QWidget *parent = nullptr);
    ~QuestionChatReferForm() override;

    // The ids of the two newest quoted messages, "second,newest", picked from
    // the comma-joined ids in one pass.
    static QString previewIds(const QString &content);
    // The preview's rich text for the given messages; their words are escaped.
    static QString previewText(const QList<QuestionChatMsgItem> &messages);
    QString preview() const;

signals:
    void showReferMsg(QuestionChatMsgItem message);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    Ui::QuestionChatReferForm *ui;
    QuestionChatMsgItem m_message;
};

#endif // QUESTIONCHATREFERFORM_H
