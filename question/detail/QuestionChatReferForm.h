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
    // The preview for the given messages, one line each, words as typed.
    static QString previewText(const QList<QuestionChatMsgItem> &messages);
    // The whole preview; the label shows each line cut to its width with "…".
    QString preview() const { return m_preview; }
    QString shownPreview() const;

signals:
    void showReferMsg(QuestionChatMsgItem message);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPreview();

    Ui::QuestionChatReferForm *ui;
    QuestionChatMsgItem m_message;
    QString m_preview;
};

#endif // QUESTIONCHATREFERFORM_H
