#include "AccessibleIdFence.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QObject>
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

} // namespace

namespace AccessibleIdFence {

void raise(QObject *owner)
{
    if (!owner)
        return;
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(new Fence);
    QObject::connect(owner, &QObject::destroyed, [id]() {
        if (QAccessible::accessibleInterface(id))
            QAccessible::deleteAccessibleInterface(id);
    });
}

} // namespace AccessibleIdFence
