/*
 * Describes one row of an item view to screen readers as a cell. It holds the view by QPointer and
 * the row by persistent index, so it follows the row as other rows come and go, and turns invalid
 * once the view is gone. Its only child is the widget placed on its index, while that widget is
 * shown. Its text, rectangle and state come from the model, the view's layout and the view's
 * selection model.
 */
#include "WindowedRowAccessible.h"

#include "WindowedRows.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QWidget>

WindowedRowAccessible::WindowedRowAccessible(QAbstractItemView *view, const QModelIndex &index)
    : m_view(view)
    , m_index(index)
{
}

bool WindowedRowAccessible::isValid() const
{
    // The model check makes the row invalid once the view shows another model.
    return m_view && m_index.isValid() && m_index.model() == m_view->model();
}

QWindow *WindowedRowAccessible::window() const
{
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface *WindowedRowAccessible::parent() const
{
    return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
}

QWidget *WindowedRowAccessible::rowWidget() const
{
    if (!isValid())
        return nullptr;
    QWidget *widget = m_view->indexWidget(m_index);
    // A widget given up waits hidden for its deletion.
    return widget && !widget->isHidden() ? widget : nullptr;
}

QAccessibleInterface *WindowedRowAccessible::child(int index) const
{
    QWidget *widget = index == 0 ? rowWidget() : nullptr;
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

int WindowedRowAccessible::childCount() const
{
    return rowWidget() ? 1 : 0;
}

int WindowedRowAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    QWidget *widget = rowWidget();
    return widget && child && child->object() == widget ? 0 : -1;
}

// The coordinates are screen ones, as are those of the child interface's rect().
QAccessibleInterface *WindowedRowAccessible::childAt(int x, int y) const
{
    QAccessibleInterface *inside = child(0);
    return inside && inside->rect().contains(x, y) ? inside : nullptr;
}

QString WindowedRowAccessible::text(QAccessible::Text t) const
{
    if (!isValid())
        return QString();
    switch (t) {
    case QAccessible::Name: {
        const QString name = m_index.data(Qt::AccessibleTextRole).toString();
        return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
    }
    case QAccessible::Description:
        return m_index.data(Qt::AccessibleDescriptionRole).toString();
    default:
        return QString();
    }
}

void WindowedRowAccessible::setText(QAccessible::Text t, const QString &text)
{
    // Names come only from the model; a screen reader cannot change them.
    Q_UNUSED(t)
    Q_UNUSED(text)
}

QRect WindowedRowAccessible::rect() const
{
    if (!isValid())
        return QRect();
    // visualRect is in viewport coordinates and may be null, e.g. for a hidden row; adding the
    // viewport's global origin turns it into screen coordinates.
    QRect area = m_view->visualRect(m_index);
    if (area.isNull())
        return QRect();
    return area.translated(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
}

QAccessible::State WindowedRowAccessible::state() const
{
    QAccessible::State st;
    if (!isValid()) {
        st.invalid = true;
        return st;
    }
    const QWidget *viewport = m_view->viewport();
    const QRect shown(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    // A row scrolled out of the viewport counts as invisible because its screen rectangle misses
    // the viewport's; a null rect() never intersects.
    if (!m_view->isVisible() || WindowedRows::rowHidden(m_view, m_index.row()) || !shown.intersects(rect()))
        st.invisible = true;
    const Qt::ItemFlags flags = m_index.flags();
    if (flags & Qt::ItemIsSelectable) {
        st.selectable = true;
        st.focusable = true;
    }
    if (!(flags & Qt::ItemIsEnabled))
        st.disabled = true;
    if (QItemSelectionModel *selection = m_view->selectionModel()) {
        if (selection->isSelected(m_index))
            st.selected = true;
        // Focused only while the view itself has the keyboard, not while a control inside the row
        // widget has it.
        if (selection->currentIndex() == m_index && m_view->hasFocus())
            st.focused = true;
    }
    return st;
}
