/*
 * Fill-style picker whose row number is the fill style. Row 0 draws an empty rectangle, row 1
 * fills it with the background colour at alpha 100, and row 2 fills it with the opaque background
 * colour.
 */
#include "WidgetFillStyle.h"

#include <QPainter>

namespace {
const char *const kTips[] = {"无填充", "用背景色半透明填充", "用背景色填充"};
}

WidgetFillStyle::WidgetFillStyle(QWidget *parent, const QString &name)
    : WidgetBase(parent, name)
{
    buildOptions();
}

bool WidgetFillStyle::setSelected(int row, int col)
{
    return pickOption(row, col);
}

void WidgetFillStyle::announceValue()
{
    emit fillStyleChanged(selectedRow());
}

void WidgetFillStyle::buildOptions()
{
    clearOptions();
    int w = (width() - 2) * 3 / 4;
    // At 66x66 each picture is 48x15.
    int h = (3 * height() - 12) / 12;
    if (w < 1)
        w = width();
    if (h < 1)
        h = height();
    for (int i = 0; i < 3; ++i) {
        QPixmap picture(w, h);
        // Painted on the window colour, so the pictures are opaque.
        picture.fill(palette().color(QPalette::Window));
        QPainter painter(&picture);
        painter.setPen(QPen(m_fgColor, 2));
        if (i == 0) {
            painter.setBrush(Qt::NoBrush);
        } else {
            QColor fill = m_bgColor;
            if (i == 1)
                fill.setAlpha(100);
            painter.setBrush(QBrush(fill, Qt::SolidPattern));
        }
        // Inset one pixel so the 2-pixel pen stays inside the picture.
        painter.drawRect(QRect(QPoint(1, 1), QPoint(w - 2, h - 2)));
        painter.end();
        addOption(picture, QString::fromUtf8(kTips[i]));
        newRow();
    }
    finishConstruction(0, 0);
}
