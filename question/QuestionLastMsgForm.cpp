/*
 * Builds the popup that shows the student's last message. The widget has a fixed size and a
 * translucent background, and paintEvent stretches a background picture over all of it. Its only
 * child is a frameless text browser with a transparent background, held inside fixed margins so
 * the text sits within that picture.
 */
#include "QuestionLastMsgForm.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextBrowser>

QuestionLastMsgForm::QuestionLastMsgForm(QWidget *parent)
    : CustomPopupForm(parent)
    , m_textBrowser(new QTextBrowser(this))
    , m_background(QStringLiteral(":/homework/homework/leave_bg.png"))
{
    // Translucent, so the parts of the picture with no paint show what lies under the popup.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(440, 205);
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(50, 30, 50, 30);
    m_textBrowser->setObjectName(QStringLiteral("textBrowser"));
    m_textBrowser->setFrameShape(QFrame::NoFrame);
    m_textBrowser->setStyleSheet(QStringLiteral(
        "QTextBrowser { font-family: \"微软雅黑\"; font-size: 11pt; background: transparent; color: white; }"));
    m_textBrowser->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_textBrowser);
}

void QuestionLastMsgForm::setMessage(const QString &message)
{
    // After an empty message, message() returns this note rather than an empty string.
    m_textBrowser->setPlainText(message.isEmpty() ? QStringLiteral("没有消息哦~") : message);
}

QString QuestionLastMsgForm::message() const
{
    return m_textBrowser->toPlainText();
}

void QuestionLastMsgForm::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.drawPixmap(rect(), m_background);
}
