#ifndef QUESTIONANSWERROWS_H
#define QUESTIONANSWERROWS_H

#include <QObject>
#include <QString>

class QBoxLayout;
class QTextEdit;
class QWidget;

// The answer rows under the chat. The voice recorder keeps the width of its
// controls: with room it starts the reply row, otherwise it has a row of its
// own above it, so none of its buttons is ever cut off. The reply box is as
// tall as its hint needs at its width.
class QuestionAnswerRows : public QObject
{
    Q_OBJECT

public:
    QuestionAnswerRows(QWidget *rows, QWidget *recorder, QBoxLayout *recordRow, QBoxLayout *replyRow, QTextEdit *reply,
                       const QString &hint);

    // Whether the recorder shares the reply row.
    bool isOneRow() const { return m_oneRow; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void arrange();
    void fitReply();
    int oneRowWidth() const;

    QWidget *m_rows;
    QWidget *m_recorder;
    QBoxLayout *m_recordRow;
    QBoxLayout *m_replyRow;
    QTextEdit *m_reply;
    QString m_hint;
    bool m_oneRow = false;
};

#endif // QUESTIONANSWERROWS_H
