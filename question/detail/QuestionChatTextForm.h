#ifndef QUESTIONCHATTEXTFORM_H
#define QUESTIONCHATTEXTFORM_H

#include "QuestionChatMsgItem.h"

#include <QWidget>

namespace Ui {
class QuestionChatTextForm;
}

// The text bubble of a chat row. The text is the sender's own words and is
// always shown as plain text, never as markup. A very long text shows its
// first maxShownChars characters and "…" (the store keeps it whole).
class QuestionChatTextForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxShownChars = 5000;

    QuestionChatTextForm(const QuestionChatMsgItem &message, QWidget *parent = nullptr);
    ~QuestionChatTextForm() override;

    QString text() const;
    // What a bubble shows of a text: the text, or its first maxShownChars
    // characters (a surrogate pair is never cut) followed by "…".
    static QString shownText(const QString &text);
    // text cut to at most chars characters (a surrogate pair kept whole),
    // an ellipsis marking the cut
    static QString cutText(const QString &text, int chars);
    // The height the text of a bubble of another text would take, measured
    // on this bubble (which then shows that text): bubbles of texts of the
    // same height are as high as each other.
    int textHeight(const QString &text);
    // The height of this bubble's own text.
    int shownTextHeight() const;
    // The widest the bubble may be where it is shown (the chat's width
    // less the avatars); 0: only its own maximum. The bubble fits its text
    // again: it is as wide as its text needs up to that width, and as high
    // as the wrapped text is.
    void setWidthLimit(int width);
    int widthLimit() const { return m_widthLimit; }

private:
    // Shows the text and gives its label the size it needs, measured with
    // the font it is drawn with.
    QSize fitLabel(const QString &shown);

    Ui::QuestionChatTextForm *ui;
    QuestionChatMsgItem m_message;
    QString m_shown;
    int m_widthLimit = 0;
};

#endif // QUESTIONCHATTEXTFORM_H
