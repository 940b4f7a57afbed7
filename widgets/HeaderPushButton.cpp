/*
 * Paints the button by hand. First the fill, or the checked fill when set. Then an optional 2 px
 * focus frame, the centred text in a colour chosen by state, and the style's own focus mark. The
 * size hint is the measured text, cached until the text changes or a font or style change clears
 * it. The constructor builds the button without a parent and then attaches it. A StyleChange that
 * arrives before the first polish is swallowed only while that attach runs.
 */
#include "HeaderPushButton.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

HeaderPushButton::HeaderPushButton(QWidget *parent)
    : QPushButton(nullptr)
{
    if (!parent)
        return;
    m_joining = true;
    setParent(parent);
    m_joining = false;
}

void HeaderPushButton::setLook(const Look &look)
{
    m_look = look;
    update();
}

QSize HeaderPushButton::sizeHint() const
{
    // Asked at every layout pass: the text is measured again only when it
    // or the font changed.
    if (!m_hint.isValid() || m_hintText != text()) {
        m_hintText = text();
        const QString shown = m_hintText.isEmpty() ? QStringLiteral("XXXX") : m_hintText;
        // An empty text is measured as four X characters, so a blank button still keeps some
        // width.
        m_hint = fontMetrics().size(Qt::TextShowMnemonic, shown);
    }
    return m_hint.expandedTo(QApplication::globalStrut());
}

QSize HeaderPushButton::minimumSizeHint() const
{
    return sizeHint();
}

bool HeaderPushButton::event(QEvent *event)
{
    // Not polished yet: the polish that comes before it shows reads the
    // style sheet and lays the button out under it.
    if (m_joining && event->type() == QEvent::StyleChange && !testAttribute(Qt::WA_WState_Polished))
        return true;
    // The cached hint is dropped here; a changed text is caught in sizeHint itself by comparing
    // m_hintText.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_hint = QSize();
    return QPushButton::event(event);
}

void HeaderPushButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool on = isChecked();
    const QColor fill = on && m_look.checkedBackground.isValid() ? m_look.checkedBackground : m_look.background;
    if (fill.alpha() > 0)
        painter.fillRect(rect(), fill);
    QRect inside = rect();
    if (hasFocus() && m_look.focusFrame.isValid()) {
        const int frame = 2;
        const QColor color = m_look.focusFrame;
        painter.fillRect(QRect(0, 0, width(), frame), color);
        painter.fillRect(QRect(0, height() - frame, width(), frame), color);
        painter.fillRect(QRect(0, frame, frame, height() - 2 * frame), color);
        painter.fillRect(QRect(width() - frame, frame, frame, height() - 2 * frame), color);
        inside.adjust(frame, frame, -frame, -frame);
    }
    QColor ink = m_look.text;
    // Disabled beats pressed, which beats checked. A colour left invalid falls through to the next
    // state, and in the end to the plain text colour.
    if (!isEnabled() && m_look.disabledText.isValid())
        ink = m_look.disabledText;
    else if (isDown() && m_look.pressedText.isValid())
        ink = m_look.pressedText;
    else if (on && m_look.checkedText.isValid())
        ink = m_look.checkedText;
    painter.setPen(ink);
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    // Mnemonic underlines are hidden when the style says shortcuts are not underlined.
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this))
        flags |= Qt::TextHideMnemonic;
    painter.drawText(inside, flags, text());
    // A focus taken by the keyboard is also marked as the style marks it.
    if (hasFocus()) {
        QStyleOptionFocusRect mark;
        mark.initFrom(this);
        mark.rect = inside;
        mark.backgroundColor = fill;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &mark, &painter, this);
    }
}
