#include "DropDownMark.h"

#include <QPainter>
#include <QPolygon>

void DropDownMark::draw(QPainter &painter, int width, int y, const QColor &color)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(QPolygon({QPoint(width - 12, y), QPoint(width, y), QPoint(width - 6, y + 6)}));
    painter.restore();
}
