/*
 * Button that draws the fill as a 12-pixel-tall box in the background colour, outlined in the
 * foreground colour and dash style.
 */
#include "WidgetFillStyleDisplay.h"

#include "DropDownMark.h"

#include <QPainter>

WidgetFillStyleDisplay::WidgetFillStyleDisplay(QWidget *parent)
    : QPushButton(parent)
{
}

void WidgetFillStyleDisplay::setFgColor(const QColor &color)
{
    m_fgColor = color;
    update();
}

void WidgetFillStyleDisplay::setBgColor(const QColor &color)
{
    m_bgColor = color;
    update();
}

void WidgetFillStyleDisplay::setFillStyle(int style)
{
    m_fillStyle = style;
    update();
}

void WidgetFillStyleDisplay::setDashStyle(int style)
{
    m_dashStyle = style;
    update();
}

void WidgetFillStyleDisplay::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    const int w = width();
    const int h = height();
    DropDownMark::draw(painter, w, h / 2 - 6, m_fgColor);
    QColor fill = m_bgColor;
    // Style 0 is fully transparent and style 1 is alpha 125; any other value keeps the background
    // colour's own alpha.
    if (m_fillStyle == 0)
        fill.setAlpha(0);
    else if (m_fillStyle == 1)
        fill.setAlpha(125);
    // Rows h/2 - 6 to h/2 + 5 give 12 pixels; the box stops 21 pixels from the right, leaving room
    // for the drop-down mark.
    const QRect box(QPoint(0, h / 2 - 6), QPoint(w - 21, h / 2 + 5));
    painter.fillRect(box, fill);
    painter.setPen(QPen(m_fgColor, 2, Qt::PenStyle(m_dashStyle)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
}
