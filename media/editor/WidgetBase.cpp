/*
 * Keeps a grid of option pictures with tooltips in three parallel row vectors (pictures, tooltips,
 * cell rects), which must stay the same shape. It also handles the drawing, tooltips, mouse,
 * keyboard and screen-reader output for that grid. A picker fills it with clearOptions, addOption
 * and newRow, then calls finishConstruction, which lays the cells out with spread and restores a
 * selection. setSelected only moves the highlight and emits optionSelected, while pickOption also
 * announces the value and hides. The colour setters store the colour and rebuild the options
 * through the virtual buildOptions.
 */
#include "WidgetBase.h"

#include <QAccessible>
#include <QDebug>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

WidgetBase::WidgetBase(QWidget *parent, const QString &name)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Fixed at 66x66 at first; finishConstruction later lifts the maximum, while the minimum stays
    // at this size.
    setFixedSize(66, 66);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setObjectName(name);
}

void WidgetBase::addOption(const QPixmap &picture, const QString &tooltip)
{
    // Without a row yet, the first option opens one; its rect stays empty until layoutOptions
    // runs.
    if (m_pictures.isEmpty())
        newRow();
    m_pictures.last().append(picture);
    m_tooltips.last().append(tooltip);
    m_rects.last().append(QRect());
}

void WidgetBase::newRow()
{
    m_pictures.append(QVector<QPixmap>());
    m_tooltips.append(QVector<QString>());
    m_rects.append(QVector<QRect>());
}

void WidgetBase::clearOptions()
{
    // The selection (m_row, m_col) is kept, so a rebuild can restore it in finishConstruction.
    m_pictures.clear();
    m_tooltips.clear();
    m_rects.clear();
}

int WidgetBase::columnCount(int row) const
{
    // This is also the row check for the option getters below: an invalid row gives 0 columns, so
    // any col fails.
    return row >= 0 && row < m_pictures.size() ? m_pictures.at(row).size() : 0;
}

QRect WidgetBase::optionRect(int row, int col) const
{
    return col >= 0 && col < columnCount(row) ? m_rects.at(row).at(col) : QRect();
}

QPixmap WidgetBase::optionPicture(int row, int col) const
{
    return col >= 0 && col < columnCount(row) ? m_pictures.at(row).at(col) : QPixmap();
}

QString WidgetBase::optionTooltip(int row, int col) const
{
    return col >= 0 && col < columnCount(row) ? m_tooltips.at(row).at(col) : QString();
}

QVector<int> WidgetBase::spread(const QVector<int> &sizes, int total)
{
    // Example, sizes {48} over 66: one size that fits gives {1}. Sizes {23, 23} over 66: the sum
    // is 46, free = 66 - 4 - 46 = 16, the gap is 16, and the offsets are {1, 40}.
    const int n = sizes.size();
    QVector<int> offsets;
    if (n == 0)
        return offsets;
    if (n == 1) {
        offsets << (sizes.first() <= total ? 1 : 0);
        return offsets;
    }
    int sum = 0;
    for (int s : sizes)
        sum += s;
    offsets.reserve(n);
    // With too little room the sizes are packed from 0, with no margin or gaps, and may run past
    // total.
    if (sum + 2 > total) {
        offsets << 0;
        for (int i = 1; i < n; ++i)
            offsets << offsets.at(i - 1) + sizes.at(i - 1);
        return offsets;
    }
    // Two pixels per size are held back from the free space before it is split into the n - 1
    // gaps.
    const int free = total - 2 * n - sum;
    const int gap = free / (n - 1);
    int extra = free - gap * (n - 1);
    if (extra < 0)
        extra = 0;
    const int first = extra > 0 ? (n - 1 - extra) / 2 : 0;
    offsets << 1;
    for (int i = 1; i < n; ++i) {
        int o = offsets.at(i - 1) + sizes.at(i - 1) + gap;
        if (extra > 0 && i >= first && i < first + extra)
            ++o;
        offsets << o;
    }
    return offsets;
}

void WidgetBase::layoutOptions()
{
    // Pickers call newRow after each option, which leaves an empty last row; trailing empty rows
    // are dropped from all three vectors alike.
    while (!m_pictures.isEmpty() && m_pictures.last().isEmpty()) {
        m_pictures.removeLast();
        m_tooltips.removeLast();
        m_rects.removeLast();
    }
    if (m_pictures.isEmpty())
        return;
    QVector<int> heights;
    for (const auto &row : qAsConst(m_pictures)) {
        int h = 0;
        for (const QPixmap &p : row)
            h = qMax(h, p.height());
        heights << h;
    }
    // Each row is as tall as its tallest picture; the rows' tops are spread over the height, and
    // each row's lefts separately over the width.
    const QVector<int> tops = spread(heights, height());
    const int rows = m_pictures.size();
    for (int r = 0; r < rows; ++r) {
        const auto &row = m_pictures.at(r);
        QVector<int> widths;
        for (const QPixmap &p : row)
            widths << p.width();
        const QVector<int> lefts = spread(widths, width());
        const int top = tops.at(r);
        for (int c = 0; c < row.size(); ++c) {
            const int left = lefts.at(c);
            const QPixmap &p = row.at(c);
            // A cell reaches the next cell's start, so each gap belongs to the cell before it; the
            // last cell stretches to one pixel short of the edge when its picture fits. Example at
            // 66x66 with one 48x23 picture in each of two rows: tops are {1, 40} and lefts are
            // {1}, so the cells are (1,1,64,39) and (1,40,64,25).
            int w;
            if (c + 1 < row.size())
                w = lefts.at(c + 1) - left;
            else
                w = p.width() + left < width() ? width() - 1 - left : p.width();
            int h;
            if (r + 1 < rows)
                h = tops.at(r + 1) - top;
            else
                h = p.height() + top < height() ? height() - 1 - top : p.height();
            m_rects[r][c] = QRect(left, top, w, h);
        }
    }
    update();
}

void WidgetBase::finishConstruction(int row, int col)
{
    layoutOptions();
    // Lifts the fixed maximum from the constructor so the widget can grow.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (m_pictures.isEmpty())
        return; // nothing to choose from
    // setSelected is virtual, so in a picker that overrides it with pickOption, the call that
    // succeeds here also announces the value and hides the widget. A rebuild keeps m_row and
    // m_col, so the current choice wins over (row, col).
    if (setSelected(m_row, m_col) || setSelected(row, col) || setSelected(0, 0))
        return;
    qDebug("WidgetBase::finishConstruction() can't even fall back to setSelected(row=0,col=0)");
}

bool WidgetBase::setSelected(int row, int col)
{
    if (row < 0 || col < 0 || row >= m_pictures.size() || col >= m_pictures.at(row).size())
        return false;
    // Reselecting the current cell succeeds without a repaint and without optionSelected.
    if (row == m_row && col == m_col)
        return true;
    // Both the old and the new cell are repainted so the highlight moves; old is null when nothing
    // was selected before.
    const QRect old = optionRect(m_row, m_col);
    m_row = row;
    m_col = col;
    if (!old.isNull())
        update(old);
    update(m_rects.at(row).at(col));
    emit optionSelected(row, col);
    return true;
}

bool WidgetBase::pickOption(int row, int col)
{
    // Called as WidgetBase::setSelected because pickers override setSelected with a call to
    // pickOption, so the virtual call would recurse.
    const bool ok = WidgetBase::setSelected(row, col);
    if (ok) {
        announceValue();
        hide();
    }
    return ok;
}

bool WidgetBase::selectNextOption()
{
    // Moves along the row, then to the first cell of the next row; at the last cell, or with
    // nothing selected, it returns false.
    if (m_row < 0 || m_col < 0)
        return false;
    if (m_col + 1 < columnCount(m_row))
        return setSelected(m_row, m_col + 1);
    if (columnCount(m_row + 1) > 0)
        return setSelected(m_row + 1, 0);
    return false;
}

bool WidgetBase::selectPreviousOption()
{
    if (m_row < 0 || m_col < 0)
        return false;
    if (m_col > 0)
        return setSelected(m_row, m_col - 1);
    if (m_row > 0 && columnCount(m_row - 1) > 0)
        return setSelected(m_row - 1, columnCount(m_row - 1) - 1);
    return false;
}

void WidgetBase::setBaseColorDeprecated(const QColor &color)
{
    m_baseColor = color;
    buildOptions();
}

void WidgetBase::setFgColor(const QColor &color)
{
    m_fgColor = color;
    buildOptions();
}

void WidgetBase::setBgColor(const QColor &color)
{
    m_bgColor = color;
    buildOptions();
}

QPoint WidgetBase::cellAt(const QPoint &pos) const
{
    // The column goes in x and the row in y, so callers pass (y, x) to the row-first methods.
    for (int r = 0; r < m_rects.size(); ++r)
        for (int c = 0; c < m_rects.at(r).size(); ++c)
            if (m_rects.at(r).at(c).contains(pos))
                return QPoint(c, r);
    return QPoint(-1, -1);
}

bool WidgetBase::event(QEvent *event)
{
    // Only tooltip events are handled here. The tip is the option under the pointer, and the event
    // is accepted even when no tip is shown, so no other tip appears.
    if (event->type() != QEvent::ToolTip)
        return QFrame::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const QPoint cell = cellAt(help->pos());
    const QString tip = cell.x() >= 0 ? optionTooltip(cell.y(), cell.x()) : QString();
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, this);
    event->accept();
    return true;
}

void WidgetBase::takeKeyboard(QWidget *from)
{
    m_keyboardFrom = from;
    // Stored as (col, row) for Escape to restore; sayOption then speaks the highlight at once.
    m_keptChoice = QPoint(m_col, m_row);
    sayOption();
    setFocus(Qt::OtherFocusReason);
}

void WidgetBase::keyPressEvent(QKeyEvent *event)
{
    // The position before the key, used to tell whether sayOption must speak a new highlight.
    const int row = m_row;
    const int col = m_col;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // Arrow keys call the base setSelected, so they move only the highlight and neither pick
        // nor hide; with nothing selected, Right or Down starts at (0, 0).
        if (col > 0)
            WidgetBase::setSelected(row, col - 1);
        else if (row > 0)
            WidgetBase::setSelected(row - 1, columnCount(row - 1) - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (col + 1 < columnCount(row))
            WidgetBase::setSelected(row, col + 1);
        else if (columnCount(row + 1) > 0)
            WidgetBase::setSelected(row + 1, 0);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        pickOption(m_row, m_col);
        break;
    case Qt::Key_Escape:
        // Escape restores the choice saved by takeKeyboard without announcing it.
        WidgetBase::setSelected(m_keptChoice.y(), m_keptChoice.x());
        hide();
        break;
    default:
        QFrame::keyPressEvent(event);
        return;
    }
    if (m_row != row || m_col != col)
        sayOption();
    event->accept();
}

void WidgetBase::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // Focus goes back only if this widget still holds it; the QPointer is null when that widget
    // has been deleted.
    if (hasFocus() && m_keyboardFrom)
        m_keyboardFrom->setFocus(Qt::OtherFocusReason);
    m_keyboardFrom = nullptr;
}

// A screen reader says the highlighted option by its tooltip.
void WidgetBase::sayOption()
{
    setAccessibleName(optionTooltip(m_row, m_col));
    // The NameChanged event makes assistive tools read the new name.
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void WidgetBase::mousePressEvent(QMouseEvent *event)
{
    // Ignored unless a cell is hit with the left button alone, so other presses go on to the
    // parent.
    event->ignore();
    if (event->buttons() != Qt::LeftButton)
        return;
    const QPoint cell = cellAt(event->pos());
    if (cell.x() < 0)
        return;
    // The virtual setSelected, so in a picker this picks and hides.
    setSelected(cell.y(), cell.x());
    event->accept();
}

void WidgetBase::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    // rgb() drops the palette colour's alpha, so the highlight is opaque.
    const QColor highlight = palette().color(QPalette::Highlight).rgb();
    for (int r = 0; r < m_pictures.size(); ++r) {
        for (int c = 0; c < m_pictures.at(r).size(); ++c) {
            const QRect cell = m_rects.at(r).at(c);
            const QPixmap &p = m_pictures.at(r).at(c);
            if (r == m_row && c == m_col)
                painter.fillRect(cell, highlight);
            // The picture is centred in its cell; for example, a 48x23 picture in (1,1,64,39) is
            // drawn at (9,9).
            painter.drawPixmap(cell.left() + (cell.width() - p.width()) / 2,
                               cell.top() + (cell.height() - p.height()) / 2, p);
        }
    }
}
