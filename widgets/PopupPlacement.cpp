#include "PopupPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// The start of a popup of the given length along one axis: mirrored to the
// anchor's other side when it runs past the screen's end on the far side
// and fits on the near side, then kept inside the screen (its start shows
// when it is longer than the screen).
int fitAxis(int start, int length, int anchorStart, int anchorEnd, int screenStart, int screenEnd)
{
    const int end = start + length; // one past the popup
    if (start >= anchorEnd && end > screenEnd) {
        // after the anchor, off the screen's end: before it, as far away
        const int mirrored = anchorStart - (start - anchorEnd) - length;
        if (mirrored >= screenStart)
            start = mirrored;
    } else if (end <= anchorStart && start < screenStart) {
        // before the anchor, off the screen's start: after it
        const int mirrored = anchorEnd + (anchorStart - end);
        if (mirrored + length <= screenEnd)
            start = mirrored;
    }
    if (start + length > screenEnd)
        start = screenEnd - length;
    if (start < screenStart)
        start = screenStart;
    return start;
}

} // namespace

namespace PopupPlacement {

QPoint fit(const QRect &wanted, const QRect &anchor, const QRect &screen)
{
    if (screen.isEmpty())
        return wanted.topLeft();
    // ends are one past the last pixel
    const int x = fitAxis(wanted.x(), wanted.width(), anchor.x(), anchor.x() + anchor.width(), screen.x(),
                          screen.x() + screen.width());
    const int y = fitAxis(wanted.y(), wanted.height(), anchor.y(), anchor.y() + anchor.height(), screen.y(),
                          screen.y() + screen.height());
    return QPoint(x, y);
}

QRect globalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QRect availableGeometry(const QWidget *widget)
{
    QScreen *screen = QGuiApplication::screenAt(globalRect(widget).center());
    if (!screen)
        screen = widget->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void moveNextTo(QWidget *popup, const QPoint &wanted, const QWidget *anchor)
{
    // a popup not yet shown may not have its size yet
    popup->ensurePolished();
    QSize size = popup->size();
    if (!popup->testAttribute(Qt::WA_Resized) && popup->isHidden())
        size = popup->sizeHint().expandedTo(popup->minimumSize()).boundedTo(popup->maximumSize());
    popup->move(fit(QRect(wanted, size), globalRect(anchor), availableGeometry(anchor)));
}

} // namespace PopupPlacement
