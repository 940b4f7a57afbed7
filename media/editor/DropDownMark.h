#ifndef DROPDOWNMARK_H
#define DROPDOWNMARK_H

#include <QColor>

class QPainter;

// The small downward triangle at the right end of the style display buttons.
namespace DropDownMark {
// A filled triangle 12 wide and 6 high whose top edge runs at y and ends at
// the right edge of a widget of the given width.
void draw(QPainter &painter, int width, int y, const QColor &color);
}

#endif // DROPDOWNMARK_H
