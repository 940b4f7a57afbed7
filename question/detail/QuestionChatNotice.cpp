#include "QuestionChatNotice.h"

#include "WidgetSupport.h"

QuestionChatNotice::QuestionChatNotice(QWidget *parent)
    : QWidget(parent)
{
    WidgetSupport::readAs("QuestionChatNotice", QAccessible::Notification);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // a point in the corner: on show for a screen reader, nothing to see
    setGeometry(0, 0, 1, 1);
    hide();
}

void QuestionChatNotice::tell(const QString &text)
{
    if (text.isEmpty())
        return;
    hide();
    setAccessibleName(text);
    show();
}
