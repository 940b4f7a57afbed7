/*
 * Gives a widget marked as holding the engine view an accessible interface that hides its children
 * while the widget is hidden. attach() marks the widget and installs, once, a factory that Qt
 * consults when it builds interfaces; the factory answers only for marked widgets. viewShown()
 * tells assistive clients when the view under a marked holder appears or goes, and the child
 * queries below check the holder's visibility on each call.
 */
#include "EngineHolderAccessible.h"

#include <QVariant>
#include <QWidget>

namespace {
// Set on the widgets that show through EngineHolderAccessible.
const char kHoldsEngine[] = "kivHoldsEngineView";

// Returning nullptr for unmarked objects leaves them to Qt's other factories and its defaults.
QAccessibleInterface *holderFactory(const QString &className, QObject *object)
{
    Q_UNUSED(className)
    if (!object || !object->isWidgetType() || !object->property(kHoldsEngine).toBool())
        return nullptr;
    return new EngineHolderAccessible(static_cast<QWidget *>(object));
}
} // namespace

EngineHolderAccessible::EngineHolderAccessible(QWidget *holder)
    : QAccessibleWidget(holder)
{
}

void EngineHolderAccessible::attach(QWidget *holder)
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(holderFactory);
        installed = true;
    }
    if (!holder || holder->property(kHoldsEngine).toBool())
        return;
    holder->setProperty(kHoldsEngine, true);
    // Qt may already hold a plain interface it made before the mark was set; deleting it makes the
    // next query go through holderFactory.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(holder);
    if (made && !dynamic_cast<EngineHolderAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void EngineHolderAccessible::viewShown(QWidget *view, bool shown)
{
    if (!view || !view->parentWidget() || !view->parentWidget()->property(kHoldsEngine).toBool()
        || !QAccessible::isActive())
        return;
    // as a child made or gone: the holder's children are asked anew
    QAccessibleEvent event(view, shown ? QAccessible::ObjectCreated : QAccessible::ObjectDestroyed);
    QAccessible::updateAccessibility(&event);
}

bool EngineHolderAccessible::onShow() const
{
    // Visibility is read on every call, so each child query follows the holder's current state
    // with nothing cached.
    return widget()->isVisible();
}

int EngineHolderAccessible::childCount() const
{
    return onShow() ? QAccessibleWidget::childCount() : 0;
}

QAccessibleInterface *EngineHolderAccessible::child(int index) const
{
    return onShow() ? QAccessibleWidget::child(index) : nullptr;
}

int EngineHolderAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    return onShow() ? QAccessibleWidget::indexOfChild(child) : -1;
}

QAccessibleInterface *EngineHolderAccessible::childAt(int x, int y) const
{
    return onShow() ? QAccessibleWidget::childAt(x, y) : nullptr;
}

QAccessibleInterface *EngineHolderAccessible::focusChild() const
{
    return onShow() ? QAccessibleWidget::focusChild() : nullptr;
}
