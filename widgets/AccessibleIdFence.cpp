#include "AccessibleIdFence.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QRect>

namespace {

// An accessible of nothing: holds its id, reads as gone if ever asked.
class Fence : public QAccessibleInterface
{
public:
    bool isValid() const override { return false; }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text) const override { return QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return QRect(); }
    QAccessible::Role role() const override { return QAccessible::NoRole; }
    QAccessible::State state() const override
    {
        QAccessible::State gone;
        gone.invisible = true;
        return gone;
    }
};

QAccessible::Id g_fence = 0;

} // namespace

namespace AccessibleIdFence {

void renew()
{
    if (QCoreApplication::closingDown())
        return; // nothing is made any more; the accessibles are let go
    // The fence's own id may go: no screen reader ever heard of it. Let go
    // first, then taken again: the last id handed out is the fence's own
    // when nothing was made since, and the new fence takes it back.
    if (g_fence && QAccessible::accessibleInterface(g_fence))
        QAccessible::deleteAccessibleInterface(g_fence);
    g_fence = QAccessible::registerAccessibleInterface(new Fence);
}

} // namespace AccessibleIdFence
