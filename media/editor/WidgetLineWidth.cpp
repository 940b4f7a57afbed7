/*
 * Line-width picker with one row per entry of widths(), each showing a bar that many pixels thick.
 */
#include "WidgetLineWidth.h"

#include <QImage>
#include <QPainter>

WidgetLineWidth::WidgetLineWidth(QWidget *parent, const QString &name)
    : WidgetBase(parent, name)
{
    buildOptions();
}

QVector<int> WidgetLineWidth::widths()
{
    return {1, 2, 3, 5, 6};
}

int WidgetLineWidth::lineWidth() const
{
    const QVector<int> all = widths();
    // With no selection it reports 2.
    return selectedRow() >= 0 && selectedRow() < all.size() ? all.at(selectedRow()) : 2;
}

bool WidgetLineWidth::setSelected(int row, int col)
{
    return pickOption(row, col);
}

void WidgetLineWidth::announceValue()
{
    emit lineWidthChanged(lineWidth());
}

void WidgetLineWidth::setCurrentLineWidth(int width)
{
    // indexOf gives -1 for a width not listed, which is skipped.
    const int row = widths().indexOf(width);
    if (row >= 0)
        setSelected(row, 0);
}

void WidgetLineWidth::buildOptions()
{
    clearOptions();
    int w = (width() - 2) * 3 / 4;
    // At 66x66 each picture is 48x9; for example, the 6-pixel bar starts at row (9 - 6) / 2 = 1.
    int h = 3 * (height() - 6) / 20;
    if (w < 1)
        w = width();
    if (h < 1)
        h = height();
    for (int d : widths()) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const int top = (h - d) / 2;
        painter.fillRect(QRect(QPoint(0, top), QPoint(w - 1, top + d - 1)), m_fgColor);
        painter.end();
        // The tooltip is the width as a number.
        addOption(QPixmap::fromImage(image), QString::number(d));
        newRow();
    }
    finishConstruction(0, 0);
}
