#include "WidgetSupport.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace WidgetSupport {

QPoint activeScreenCentre()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w->isVisible() && w->isActiveWindow())
            return w->pos() + QPoint(w->width() / 2, w->height() / 2);
    }
    const auto screens = QGuiApplication::screens();
    int best = 0;
    for (int i = 1; i < screens.size(); ++i) {
        const QSize a = screens.at(i)->geometry().size();
        const QSize b = screens.at(best)->geometry().size();
        if (qint64(a.width()) * a.height() > qint64(b.width()) * b.height())
            best = i;
    }
    if (screens.isEmpty())
        return QPoint();
    const QRect r = screens.at(best)->geometry();
    return QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
}

void logDisplay(QWidget *widget)
{
    Q_UNUSED(widget);
}

void logTip(QWidget *widget, const QString &pageName, const QString &text)
{
    Q_UNUSED(widget);
    Q_UNUSED(pageName);
    Q_UNUSED(text);
}

} // namespace WidgetSupport
