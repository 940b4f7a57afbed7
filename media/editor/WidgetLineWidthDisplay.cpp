/*
 * Button that draws the stored line width as a bar in the foreground colour.
 */
#include "WidgetLineWidthDisplay.h"

#include "DropDownMark.h"

#include <QPainter>

WidgetLineWidthDisplay::WidgetLineWidthDisplay(QWidget *parent)
    : QPushButton(parent)
{
}

void WidgetLineWidthDisplay::setFgColor(const QColor &color)
{
    m_fgColor = color;
    update();
}

void WidgetLineWidthDisplay::setLineWidthChanged(int width)
{
    m_lineWidth = width;
    update();
}

void WidgetLineWidthDisplay::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    const int w = width();
    const int h = height();
    DropDownMark::draw(painter, w, h / 2 - 1, m_fgColor);
    // The bar is m_lineWidth rows tall from h/2 down, so 2 gives rows h/2 and h/2 + 1; it ends 21
    // pixels from the right.
    painter.fillRect(QRect(QPoint(0, h / 2), QPoint(w - 21, h / 2 + m_lineWidth - 1)), m_fgColor);
}
