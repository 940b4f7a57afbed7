#include "WindowedRows.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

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

WindowedRows::WindowedRows(QTableView *view, int liveLimit, QObject *parent)
    : QObject(parent ? parent : view)
    , m_view(view)
    , m_liveLimit(liveLimit)
{
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &WindowedRows::fit);
    view->viewport()->installEventFilter(this);
    // Rows that go take their widgets with them (the view deletes them).
    QAbstractItemModel *model = view->model();
    Q_ASSERT(model);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parentIndex, int first, int last) {
                if (!parentIndex.isValid())
                    forgetRows(first, last);
            });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_live.clear(); });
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
}

void WindowedRows::release(QWidget *widget)
{
    const QPersistentModelIndex index = m_live.take(widget);
    if (index.isValid())
        m_view->setIndexWidget(index, nullptr);
    // Until the view deletes it, it is out of sight.
    widget->hide();
}

void WindowedRows::forgetRows(int first, int last)
{
    for (auto it = m_live.begin(); it != m_live.end();) {
        const int row = it.value().row();
        if (!it.value().isValid() || (row >= first && row <= last))
            it = m_live.erase(it);
        else
            ++it;
    }
}

QPair<int, int> WindowedRows::rowsBetween(int top, int bottom) const
{
    const int count = m_view->model()->rowCount();
    if (count == 0)
        return qMakePair(-1, -1);
    QHeaderView *rows = m_view->verticalHeader();
    const int offset = rows->offset();
    int first = top <= 0 ? 0 : rows->logicalIndexAt(top - offset);
    int last = bottom >= rows->length() ? count - 1 : rows->logicalIndexAt(bottom - offset);
    if (first < 0)
        first = 0;
    if (last < 0 || last >= count)
        last = count - 1;
    return qMakePair(first, last);
}

QPair<int, int> WindowedRows::visibleRows() const
{
    const int offset = m_view->verticalHeader()->offset();
    return rowsBetween(offset, offset + m_view->viewport()->height());
}

QPair<int, int> WindowedRows::nearRows() const
{
    const int height = m_view->viewport()->height();
    const int margin = qMax(qMax(height, 100), m_margin);
    const int offset = m_view->verticalHeader()->offset();
    return rowsBetween(offset - margin, offset + height + margin);
}

void WindowedRows::fit()
{
    if (m_fitting || m_paused > 0 || !m_builder)
        return;
    const QPair<int, int> near = nearRows();
    if (near.first < 0)
        return;
    m_fitting = true;
    const int first = near.first;
    const int last = near.second;
    QAbstractItemModel *model = m_view->model();
    for (int row = first; row <= last; ++row) {
        if (m_view->isRowHidden(row) || m_view->indexWidget(model->index(row, 0)))
            continue;
        if (QWidget *made = m_builder(row))
            place(row, made);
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
    emit fitted();
}

bool WindowedRows::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        fit();
    return QObject::eventFilter(watched, event);
}
