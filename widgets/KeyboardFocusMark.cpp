/*
 * Draws a dashed frame as a child on top of a target widget. attach builds the mark, and the mark
 * then filters the target's events. On focus-in by Tab or Shift+Tab it covers the target's whole
 * rect and shows. A resize of the target resizes it, and focus-out or any mouse or tablet press
 * hides it.
 */
#include "KeyboardFocusMark.h"

#include <QFocusEvent>
#include <QPainter>

KeyboardFocusMark *KeyboardFocusMark::attach(QWidget *target, const QColor &color)
{
    return new KeyboardFocusMark(target, color);
}

KeyboardFocusMark::KeyboardFocusMark(QWidget *target, const QColor &color)
    : QWidget(target), m_color(color)
{
    // Clicks pass through the mark to the target underneath, so the press that hides it still
    // reaches the target.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    target->installEventFilter(this);
}

bool KeyboardFocusMark::eventFilter(QObject *watched, QEvent *event)
{
    auto *target = parentWidget();
    if (watched != target)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            setGeometry(target->rect());
            // Stacks the mark above the target's other children so the frame is not hidden behind
            // them.
            raise();
            show();
        }
        break;
    }
    case QEvent::FocusOut:
    case QEvent::MouseButtonPress:
    case QEvent::TabletPress:
        hide();
        break;
    case QEvent::Resize:
        setGeometry(target->rect());
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void KeyboardFocusMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(m_color, 3, Qt::DashLine));
    // The inset keeps the 3-pixel line inside the mark: on a 100 by 40 mark the rectangle runs
    // from (1,1) to (97,37).
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}
