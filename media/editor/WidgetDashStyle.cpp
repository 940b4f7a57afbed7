/*
 * Dash-style picker with one row per pen style in kStyles, each showing a line in the foreground
 * colour.
 */
#include "WidgetDashStyle.h"

#include <QImage>
#include <QPainter>

namespace {
const Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine};
const char *const kTips[] = {"实线", "长虚线"};
}

WidgetDashStyle::WidgetDashStyle(QWidget *parent, const QString &name)
    : WidgetBase(parent, name)
{
    buildOptions();
}

int WidgetDashStyle::dashStyle() const
{
    // Rows 0 and 1 map to kStyles; with no selection it reports Qt::SolidLine.
    return selectedRow() >= 0 && selectedRow() < 2 ? int(kStyles[selectedRow()]) : int(Qt::SolidLine);
}

bool WidgetDashStyle::setDashStyle(int style)
{
    // Relies on Qt's enum values: SolidLine (1) is row 0 and DashLine (2) is row 1; any other
    // style is out of range and returns false.
    return setSelected(style - 1, 0);
}

bool WidgetDashStyle::setSelected(int row, int col)
{
    // Every selection, from the mouse or from code, announces the style and hides the picker.
    return pickOption(row, col);
}

void WidgetDashStyle::announceValue()
{
    emit lineDashStyleChanged(dashStyle());
}

void WidgetDashStyle::buildOptions()
{
    clearOptions();
    // At 66x66 each picture is 48x23, with the 3-pixel line drawn at y = 10.
    int w = (width() - 2) * 3 / 4;
    int h = (height() - 3) * 3 / 8;
    if (w < 1)
        w = width();
    if (h < 1)
        h = height();
    for (int i = 0; i < 2; ++i) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setPen(QPen(m_fgColor, 3, kStyles[i]));
        painter.drawLine(0, (h - 3) / 2, w, (h - 3) / 2);
        painter.end();
        addOption(QPixmap::fromImage(image), QString::fromUtf8(kTips[i]));
        newRow();
    }
    finishConstruction(0, 0);
}
