#ifndef WIDGETSUPPORT_H
#define WIDGETSUPPORT_H

#include <QPoint>
#include <QString>

class QWidget;

// The few services of the rest of the program that the shared widgets use,
// reached through one place.
namespace WidgetSupport {

// The point that transient indicators centre themselves on: the centre of
// the active visible top-level window, or else of the largest screen.
QPoint activeScreenCentre();

// Page-display log of a dialog being shown.
void logDisplay(QWidget *widget);

// Display log of a tip window showing a text under the given page name.
void logTip(QWidget *widget, const QString &pageName, const QString &text);

} // namespace WidgetSupport

#endif // WIDGETSUPPORT_H
