#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QList>

class QAbstractItemView;
class WindowedRowAccessible;

// How a screen reader sees a one-column table view whose rows are widgets
// (WindowedRows): a table of cells, one a row, each named by its row's
// Qt::AccessibleTextRole (Qt::DisplayRole without one) and described by its
// Qt::AccessibleDescriptionRole, with the controls of the row's widget as
// the cell's children. Qt's own table interface shows the cells only, so
// what is inside a row could neither be found nor pressed.
//
// A cell's child number is its row (the view's headers hidden), as the
// view's own focus and selection events count them.
class WindowedRowsAccessible : public QAccessibleWidget
{
public:
    explicit WindowedRowsAccessible(QAbstractItemView *view);
    ~WindowedRowsAccessible() override;

    // Has the view shown through this interface from now on (an interface
    // Qt made for it before is dropped).
    static void attach(QAbstractItemView *view);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    QAbstractItemView *view() const;
    // The cells made so far by their row; rebuilt when rows moved or went.
    void rekey() const;

    mutable QList<QAccessible::Id> m_cells;
    mutable QHash<int, QAccessible::Id> m_byRow;
};
