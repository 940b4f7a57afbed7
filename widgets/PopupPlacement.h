#ifndef POPUPPLACEMENT_H
#define POPUPPLACEMENT_H

#include <QPoint>
#include <QRect>

class QWidget;

// Where popups and menus of ours go: beside what opened them and inside the
// screen that shows it.
namespace PopupPlacement {

// The top-left corner of a popup that would lie at `wanted` beside
// `anchor` (both global) on a screen whose free area is `screen`. A popup
// that runs off the screen on the far side of the anchor goes to the other
// side (as far from the anchor) when it has room there; then it is moved
// inside the screen. A popup larger than the screen shows its top-left
// part.
QPoint fit(const QRect &wanted, const QRect &anchor, const QRect &screen);

// The widget's rectangle in global coordinates.
QRect globalRect(const QWidget *widget);

// The free area (without panels) of the screen that shows the widget.
QRect availableGeometry(const QWidget *widget);

// Moves the popup (a window of its own) so that its top-left corner lies
// at `wanted`, or as near as fit() allows beside the anchor widget on the
// anchor's screen.
void moveNextTo(QWidget *popup, const QPoint &wanted, const QWidget *anchor);

} // namespace PopupPlacement

#endif // POPUPPLACEMENT_H
