#include "WindowedRows.h"

#include "WindowedRowsAccessible.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

namespace {
// Marks a control of a row widget that the rows hand the keyboard to.
const char kRowControl[] = "kivRowControl";
} // namespace

WindowedRows::Batch::Batch(WindowedRows *rows)
    : m_rows(rows)
{
    ++m_rows->m_paused;
}

WindowedRows::Batch::~Batch()
{
    if (--m_rows->m_paused == 0)
        m_rows->fit();
}

WindowedRows::WindowedRows(QAbstractItemView *view, int liveLimit, QObject *parent)
    : QObject(parent ? parent : view)
    , m_view(view)
    , m_viewport(view->viewport())
    , m_liveLimit(liveLimit)
{
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &WindowedRows::fit);
    m_viewport->installEventFilter(this);
    // One Tab stop for the whole list (a click on a row still leaves the
    // focus where it was); Tab inside the list moves between the current
    // row's controls, not between rows.
    view->setFocusPolicy(Qt::FocusPolicy(view->focusPolicy() | Qt::TabFocus));
    view->setTabKeyNavigation(false);
    view->installEventFilter(this);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, &WindowedRows::markCurrent);
    WindowedRowsAccessible::attach(view);
    // Rows that go take their widgets with them (the view deletes them).
    QAbstractItemModel *model = view->model();
    Q_ASSERT(model);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parentIndex, int first, int last) {
                if (!parentIndex.isValid())
                    forgetRows(first, last);
            });
    // Rows that come or go may bring or take the view's scroll bar.
    for (auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, changed, this, [this] { m_rowsChanged = true; });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_rowsChanged = true; });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (m_mark)
            m_mark->setWidget(nullptr);
        m_live.clear();
    });
}

QWidget *WindowedRows::widget(int row) const
{
    if (row < 0 || row >= m_view->model()->rowCount())
        return nullptr;
    return m_view->indexWidget(m_view->model()->index(row, 0));
}

int WindowedRows::rowOf(QWidget *widget) const
{
    const QPersistentModelIndex index = m_live.value(widget);
    return index.isValid() ? index.row() : -1;
}

void WindowedRows::place(int row, QWidget *widget)
{
    const QModelIndex index = m_view->model()->index(row, 0);
    if (QWidget *old = m_view->indexWidget(index))
        m_live.remove(old);
    m_view->setIndexWidget(index, widget);
    m_live.insert(widget, QPersistentModelIndex(index));
    takeControls(widget);
}

void WindowedRows::takeControls(QWidget *widget)
{
    // The row's controls leave the window's Tab chain (where they would sit
    // in the order they were made, after everything else); the rows hand
    // them the keyboard in the order they show.
    QList<QWidget *> all = widget->findChildren<QWidget *>();
    all.prepend(widget);
    for (QWidget *control : all) {
        if (!(control->focusPolicy() & Qt::TabFocus))
            continue;
        control->setProperty(kRowControl, true);
        control->setFocusPolicy(Qt::FocusPolicy(control->focusPolicy() & ~Qt::TabFocus));
        control->installEventFilter(this);
    }
}

QList<QWidget *> WindowedRows::controls(int row)
{
    QWidget *holder = widget(row);
    if (!holder)
        return {};
    takeControls(holder);
    QList<QWidget *> all = holder->findChildren<QWidget *>();
    all.prepend(holder);
    QList<QWidget *> found;
    for (QWidget *control : all) {
        if (control->property(kRowControl).toBool() && control->isEnabled()
            && (control == holder || control->isVisibleTo(holder)))
            found.append(control);
    }
    std::stable_sort(found.begin(), found.end(), [holder](QWidget *a, QWidget *b) {
        const QPoint pa = a->mapTo(holder, QPoint(0, 0));
        const QPoint pb = b->mapTo(holder, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return found;
}

void WindowedRows::makeCurrent(int row)
{
    const QModelIndex index = m_view->model()->index(row, 0);
    if (index.isValid() && m_view->currentIndex() != index)
        m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void WindowedRows::markCurrent()
{
    QWidget *current = m_view->hasFocus() ? widget(m_view->currentIndex().row()) : nullptr;
    if (!current) {
        if (m_mark)
            m_mark->setWidget(nullptr);
        return;
    }
    if (!m_mark)
        m_mark = new QFocusFrame(m_viewport);
    if (m_mark->widget() != current)
        m_mark->setWidget(current);
}

void WindowedRows::focusRow(int row)
{
    const QModelIndex index = m_view->model()->index(row, 0);
    if (!index.isValid())
        return;
    makeCurrent(row);
    m_view->scrollTo(index);
    fit();
    const QList<QWidget *> found = controls(row);
    if (found.isEmpty())
        m_view->setFocus(Qt::OtherFocusReason);
    else
        found.first()->setFocus(Qt::TabFocusReason);
}

int WindowedRows::rowHolding(QWidget *descendant) const
{
    for (QWidget *w = descendant; w && w != m_viewport; w = w->parentWidget()) {
        const auto it = m_live.constFind(w);
        if (it != m_live.cend())
            return it.value().isValid() ? it.value().row() : -1;
    }
    return -1;
}

bool WindowedRows::viewKey(QKeyEvent *key)
{
    if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) && key->modifiers() == Qt::NoModifier) {
        // In a list of one column Home and End go to the first and last row
        // (a table takes them for the first and last column).
        QKeyEvent rowWise(key->type(), key->key(), Qt::ControlModifier, key->text(), key->isAutoRepeat(),
                          key->count());
        QCoreApplication::sendEvent(m_view, &rowWise);
        return true;
    }
    if (key->key() != Qt::Key_Tab || key->modifiers() != Qt::NoModifier || m_passingTab)
        return false;
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid())
        return false;
    m_view->scrollTo(current);
    fit();
    const QList<QWidget *> found = controls(current.row());
    if (found.isEmpty())
        return false;
    found.first()->setFocus(Qt::TabFocusReason);
    return true;
}

bool WindowedRows::controlKey(QWidget *control, QKeyEvent *key)
{
    const int row = rowHolding(control);
    if (row < 0)
        return false;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool backtab = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && mods == Qt::ShiftModifier);
    if (key->key() == Qt::Key_Tab && mods == Qt::NoModifier) {
        const QList<QWidget *> found = controls(row);
        const int at = found.indexOf(control);
        if (at + 1 < found.size())
            found.at(at + 1)->setFocus(Qt::TabFocusReason);
        else
            leaveForward();
        return true;
    }
    if (backtab) {
        const QList<QWidget *> found = controls(row);
        const int at = found.indexOf(control);
        if (at > 0) {
            found.at(at - 1)->setFocus(Qt::BacktabFocusReason);
        } else {
            makeCurrent(row);
            m_view->setFocus(Qt::BacktabFocusReason);
        }
        return true;
    }
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        if (mods != Qt::NoModifier)
            return false;
        // The row's cell takes the keyboard and moves as the view moves.
        makeCurrent(row);
        m_view->setFocus(Qt::OtherFocusReason);
        QKeyEvent moved(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(m_view, &moved);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            if (mods == Qt::NoModifier || mods == Qt::KeypadModifier) {
                button->animateClick();
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

void WindowedRows::leaveForward()
{
    // Tab from the list itself: the window's Tab chain goes on after the view.
    m_view->setFocus(Qt::TabFocusReason);
    m_passingTab = true;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(m_view, &tab);
    m_passingTab = false;
}

void WindowedRows::release(QWidget *widget)
{
    const QPersistentModelIndex index = m_live.take(widget);
    if (m_mark && m_mark->widget() == widget)
        m_mark->setWidget(nullptr);
    if (index.isValid())
        m_view->setIndexWidget(index, nullptr);
    // Until the view deletes it, it is out of sight.
    widget->hide();
}

void WindowedRows::forgetRows(int first, int last)
{
    for (auto it = m_live.begin(); it != m_live.end();) {
        const int row = it.value().row();
        if (!it.value().isValid() || (row >= first && row <= last)) {
            // The view deletes the row's widget.
            if (m_mark && m_mark->widget() == it.key())
                m_mark->setWidget(nullptr);
            it = m_live.erase(it);
        }
        else
            ++it;
    }
}

bool WindowedRows::rowHidden(const QAbstractItemView *view, int row)
{
    if (auto *table = qobject_cast<const QTableView *>(view))
        return table->isRowHidden(row);
    if (auto *list = qobject_cast<const QListView *>(view))
        return list->isRowHidden(row);
    return false;
}

int WindowedRows::contentOffset() const
{
    if (auto *table = qobject_cast<const QTableView *>(m_view))
        return table->verticalHeader()->offset();
    const QModelIndex first = m_view->model()->index(0, 0);
    return first.isValid() ? -m_view->visualRect(first).top() : 0;
}

QPair<int, int> WindowedRows::rowsBetween(int top, int bottom) const
{
    const int count = m_view->model()->rowCount();
    if (count == 0)
        return qMakePair(-1, -1);
    int first = 0;
    int last = count - 1;
    if (auto *table = qobject_cast<const QTableView *>(m_view)) {
        QHeaderView *rows = table->verticalHeader();
        const int offset = rows->offset();
        first = top <= 0 ? 0 : rows->logicalIndexAt(top - offset);
        last = bottom >= rows->length() ? count - 1 : rows->logicalIndexAt(bottom - offset);
    } else {
        // A list's rows span its viewport's width.
        const int offset = contentOffset();
        first = top <= 0 ? 0 : m_view->indexAt(QPoint(0, top - offset)).row();
        last = m_view->indexAt(QPoint(0, bottom - offset)).row();
    }
    if (first < 0)
        first = 0;
    if (last < 0 || last >= count)
        last = count - 1;
    return qMakePair(first, last);
}

QPair<int, int> WindowedRows::visibleRows() const
{
    const int offset = contentOffset();
    return rowsBetween(offset, offset + m_view->viewport()->height());
}

QPair<int, int> WindowedRows::nearRows() const
{
    const int height = m_view->viewport()->height();
    const int margin = qMax(qMax(height, 100), m_margin);
    const int offset = contentOffset();
    return rowsBetween(offset - margin, offset + height + margin);
}

void WindowedRows::fit()
{
    if (m_fitting || m_paused > 0 || !m_builder)
        return;
    if (m_rowsChanged && m_viewport->isVisible()) {
        // The view's scroll bars follow the rows now, not once back in the
        // event loop: the rows' widgets are made at the width they keep
        // (not laid out once more when the scroll bar comes).
        m_rowsChanged = false;
        m_fitting = true;
        m_view->doItemsLayout();
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_view, &request);
        m_fitting = false;
    }
    const QPair<int, int> near = nearRows();
    if (near.first < 0)
        return;
    m_fitting = true;
    const int first = near.first;
    const int last = near.second;
    // (A view not on show paints nothing: its rows come at once.)
    if (m_nearLater && !m_nearNow && m_viewport->isVisible()) {
        const QPair<int, int> seen = visibleRows();
        build(seen.first, seen.second);
        if (seen != near && !m_nearPending) {
            m_nearPending = true;
            m_viewport->update();
        }
    } else {
        build(first, last);
    }

    if (m_live.size() > m_liveLimit) {
        QList<QPair<int, QWidget *>> far;
        for (auto it = m_live.cbegin(); it != m_live.cend(); ++it) {
            QWidget *widget = it.key();
            const int row = it.value().row();
            if ((row >= first && row <= last) || (m_keeper && m_keeper(widget)))
                continue;
            far.append(qMakePair(row < first ? first - row : row - last, widget));
        }
        std::sort(far.begin(), far.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (int i = 0; i < far.size() && m_live.size() > m_liveLimit; ++i)
            release(far.at(i).second);
    }
    m_fitting = false;
    markCurrent();
    emit fitted();
}

void WindowedRows::build(int first, int last)
{
    QAbstractItemModel *model = m_view->model();
    for (int row = first; row >= 0 && row <= last; ++row) {
        if (rowHidden(m_view, row) || m_view->indexWidget(model->index(row, 0)))
            continue;
        if (QWidget *made = m_builder(row))
            place(row, made);
    }
}

// The rows near the view, after its paint.
void WindowedRows::fitNear()
{
    m_nearPosted = false;
    if (!m_nearPending)
        return;
    m_nearPending = false;
    m_nearNow = true;
    fit();
    m_nearNow = false;
}

bool WindowedRows::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: the view may be half destroyed when the hiding of its
    // children comes here, and nothing of it may be called then.
    switch (event->type()) {
    case QEvent::Paint:
        // Posted now, handled after this paint and what else waits.
        if (watched == m_viewport && m_nearPending && !m_nearPosted) {
            m_nearPosted = true;
            QMetaObject::invokeMethod(this, &WindowedRows::fitNear, Qt::QueuedConnection);
        }
        break;
    case QEvent::Resize:
        if (watched == m_viewport)
            fit();
        break;
    case QEvent::FocusIn:
        if (watched == m_view) {
            // Into the list by the keyboard: the current row is one on show.
            if (!m_view->currentIndex().isValid()
                && static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason)
                makeCurrent(visibleRows().first);
            markCurrent();
        } else if (watched->isWidgetType() && watched->property(kRowControl).toBool()) {
            // A control that has the keyboard (clicked or reached) makes its
            // row the current one: Shift+Tab and the arrows go on from there.
            makeCurrent(rowHolding(static_cast<QWidget *>(watched)));
        }
        break;
    case QEvent::FocusOut:
        // (Also while the view is destroyed: the mark only is touched.)
        if (watched == m_view && m_mark)
            m_mark->setWidget(nullptr);
        break;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_view)
            return viewKey(key);
        if (watched->isWidgetType() && watched->property(kRowControl).toBool())
            return controlKey(static_cast<QWidget *>(watched), key);
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
