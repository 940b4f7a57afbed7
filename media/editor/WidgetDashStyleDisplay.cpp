/*
 * Push button that repaints with the stored colour, dash style or width whenever one of them is
 * set.
 */
#include "WidgetDashStyleDisplay.h"

#include "DropDownMark.h"

#include <QPainter>

WidgetDashStyleDisplay::WidgetDashStyleDisplay(QWidget *parent)
    : QPushButton(parent)
{
}

void WidgetDashStyleDisplay::setFgColor(const QColor &color)
{
    m_fgColor = color;
    update();
}

void WidgetDashStyleDisplay::setDashStyle(int style)
{
    m_dashStyle = style;
    update();
}

void WidgetDashStyleDisplay::setLineWidth(int width)
{
    m_lineWidth = width;
    update();
}

void WidgetDashStyleDisplay::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    DropDownMark::draw(painter, w, h / 2 - 1, m_fgColor);
    // The line uses a fixed 2-pixel pen rather than m_lineWidth, and ends 21 pixels from the right
    // edge, beside the drop-down mark.
    painter.setPen(QPen(m_fgColor, 2, Qt::PenStyle(m_dashStyle)));
    painter.drawLine(0, h / 2, w - 21, h / 2);
}
