/*
 * Keeps the whole text in m_full and puts in QLabel's own text only the part that fits. fit()
 * measures the contents width left after indent and margin and elides on the right when the text
 * is wider; it runs again after each resize, show, and font or style change. The size hints report
 * the whole text's width, while the minimum allows one CJK character plus the ellipsis.
 */
#include "ElidedLabel.h"

#include "WidgetSupport.h"

#include <QEvent>

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

void ElidedLabel::setText(const QString &text)
{
    // An unchanged non-empty text needs no new layout; an empty text always goes through, so the
    // shown part is reset too.
    if (text == m_full && !text.isEmpty())
        return;
    m_full = text;
    setAccessibleName(text);
    updateGeometry();
    fit();
}

bool ElidedLabel::isElided() const
{
    return QLabel::text() != m_full;
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int indentation = indent() > 0 ? indent() : 0;
    return QSize(fontMetrics().horizontalAdvance(m_full) + m.left() + m.right() + indentation + 2 * margin(),
                 QLabel::sizeHint().height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    // room for a character and the "…"
    const QMargins m = contentsMargins();
    const int least = fontMetrics().horizontalAdvance(QStringLiteral("\u4e00\u2026"));
    return QSize(qMin(least, sizeHint().width()) + m.left() + m.right() + 2 * margin(), QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void ElidedLabel::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    fit();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fit();
}

void ElidedLabel::fit()
{
    const int indentation = indent() > 0 ? indent() : 0;
    const int room = contentsRect().width() - indentation - 2 * margin();
    // cut only to the room it has on show (a hidden label has not been
    // laid out yet)
    const QString shown = !isVisible() || fontMetrics().horizontalAdvance(m_full) <= room
                              ? m_full
                              : fontMetrics().elidedText(m_full, Qt::ElideRight, room);
    if (QLabel::text() != shown)
        QLabel::setText(shown);
    // The tool tip is cleared whenever the whole text fits, so a label that grows again drops its
    // tip.
    setToolTip(shown == m_full ? QString() : WidgetSupport::plainToolTip(m_full));
}
