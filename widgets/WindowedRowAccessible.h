#pragma once

#include <QAccessibleInterface>
#include <QPersistentModelIndex>
#include <QPointer>

class QAbstractItemView;

// One row of a WindowedRowsAccessible table: a cell whose one child, while
// the row holds a widget, is that widget (with its controls under it).
class WindowedRowAccessible : public QAccessibleInterface
{
public:
    WindowedRowAccessible(QAbstractItemView *view, const QModelIndex &index);

    int row() const { return m_index.row(); }

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString &text) override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override;

private:
    // The row's widget while it shows one.
    QWidget *rowWidget() const;

    QPointer<QAbstractItemView> m_view;
    QPersistentModelIndex m_index;
};
