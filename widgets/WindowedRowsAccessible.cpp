/*
 * Gives item views flagged by attach an accessible table whose children are cell interfaces, one
 * per model row, made only when first asked for. attach installs the factory once, flags the view
 * with a dynamic property and drops any interface Qt already holds for it, so the next query
 * reaches the factory. child registers each new cell with QAccessible and records its id both in
 * m_cells, which owns every id made, and in m_byRow, a row lookup that rekey rebuilds from m_cells
 * when it misses.
 */
#include "WindowedRowsAccessible.h"

#include "AccessibleIdFence.h"
#include "WindowedRowAccessible.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>

namespace {
// Set on the views that show through WindowedRowsAccessible.
const char kWindowedRows[] = "kivWindowedRows";

// Returning null for objects without the flag lets Qt fall back to its other factories and its
// built-in interfaces.
QAccessibleInterface *windowedRowsFactory(const QString &className, QObject *object)
{
    Q_UNUSED(className)
    if (!object || !object->isWidgetType() || !object->property(kWindowedRows).toBool())
        return nullptr;
    auto *view = qobject_cast<QAbstractItemView *>(object);
    return view ? new WindowedRowsAccessible(view) : nullptr;
}

// The cast holds only for ids taken from m_cells or m_byRow, which hold nothing but registered
// cells.
WindowedRowAccessible *cell(QAccessible::Id id)
{
    return static_cast<WindowedRowAccessible *>(QAccessible::accessibleInterface(id));
}
} // namespace

WindowedRowsAccessible::WindowedRowsAccessible(QAbstractItemView *view)
    : QAccessibleWidget(view, QAccessible::Table)
{
}

WindowedRowsAccessible::~WindowedRowsAccessible()
{
    // Cells Qt has already deleted are skipped; only those still registered are deleted here.
    for (QAccessible::Id id : qAsConst(m_cells)) {
        if (QAccessible::accessibleInterface(id))
            QAccessible::deleteAccessibleInterface(id);
    }
    // a screen reader may have known the cells: their ids stay unused
    if (!m_cells.isEmpty())
        AccessibleIdFence::renew();
}

void WindowedRowsAccessible::attach(QAbstractItemView *view)
{
    // One factory serves every view, so it is installed once per process however many views
    // attach.
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(windowedRowsFactory);
        installed = true;
    }
    view->setProperty(kWindowedRows, true);
    // Qt may have made its own interface for the view already.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(view);
    // An interface that is already ours is kept; deleting it would throw away its cells.
    if (made && !dynamic_cast<WindowedRowsAccessible *>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        AccessibleIdFence::renew();
    }
}

QAbstractItemView *WindowedRowsAccessible::view() const
{
    return static_cast<QAbstractItemView *>(widget());
}

int WindowedRowsAccessible::childCount() const
{
    const QAbstractItemModel *model = view()->model();
    // Counts every model row, hidden ones included, so a child index is always a model row number.
    return model ? model->rowCount() : 0;
}

void WindowedRowsAccessible::rekey() const
{
    m_byRow.clear();
    bool let = false;
    // A cell stays only while valid and while its row is not yet taken; when two cells report the
    // same row, the first in m_cells wins and the later one is deleted.
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        WindowedRowAccessible *made = cell(*it);
        if (made && made->isValid() && !m_byRow.contains(made->row())) {
            m_byRow.insert(made->row(), *it);
            ++it;
            continue;
        }
        if (made)
            QAccessible::deleteAccessibleInterface(*it);
        it = m_cells.erase(it);
        let = true;
    }
    // a screen reader may have known the cells that went: their ids stay unused
    if (let)
        AccessibleIdFence::renew();
}

QAccessibleInterface *WindowedRowsAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // A cached cell counts only if it still reports this row, since rows moving under it change
    // what it reports.
    auto known = [this, index]() -> WindowedRowAccessible * {
        WindowedRowAccessible *made = cell(m_byRow.value(index));
        return made && made->isValid() && made->row() == index ? made : nullptr;
    };
    if (WindowedRowAccessible *made = known())
        return made;
    // rekey runs only on a miss, so the usual lookup is one hash read.
    rekey();
    if (WindowedRowAccessible *made = known())
        return made;
    auto *made = new WindowedRowAccessible(view(), view()->model()->index(index, 0));
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(made);
    m_cells.append(id);
    m_byRow.insert(index, id);
    return made;
}

int WindowedRowsAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // Only this table's own cells are answered, and the role check comes before the static cast.
    if (!child || child->role() != QAccessible::Cell || !m_cells.contains(QAccessible::uniqueId(
                                                              const_cast<QAccessibleInterface *>(child))))
        return -1;
    const auto *row = static_cast<const WindowedRowAccessible *>(child);
    return row->isValid() ? row->row() : -1;
}

QAccessibleInterface *WindowedRowsAccessible::childAt(int x, int y) const
{
    // x and y are global screen coordinates; points over headers or scrollbars fall outside the
    // viewport and give no child.
    const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
    if (!view()->viewport()->rect().contains(at))
        return nullptr;
    const QModelIndex index = view()->indexAt(at);
    return index.isValid() ? child(index.row()) : nullptr;
}
