/*
 * Keeps a column of page thumbnails of which three fit in view, with up and down arrows, animated
 * scrolling, a page counter, selection, keyboard stepping and removal of pages. Each cell carries
 * two dynamic properties: index, its position in m_cells and so its page number minus one, and
 * moveIndex, its display slot, where slots 0 to 2 are visible and other slots lie outside the
 * container. slotRect turns a slot into geometry, and page shifts every cell's slot by one under a
 * parallel animation group whose isStart property marks it busy until onAnimFinished. Cells report
 * clicks, arrow keys and Delete, which this form turns into selection, stepping and removal,
 * passed on through imageIndexSelected and imageIndexRemoved.
 */
#include "ThumbListForm.h"
#include "ui_ThumbListForm.h"

#include "ThumbViewForm.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace {
// Dynamic property names, set on each cell and on the animation group.
const char kIndex[] = "index";
const char kMoveIndex[] = "moveIndex";
const char kIsStart[] = "isStart";
// Vertical gap in pixels between visible slots.
const int kGap = 6;
}

ThumbListForm::ThumbListForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::ThumbListForm), m_group(new QParallelAnimationGroup(this))
{
    ui->setupUi(this);
    m_group->setProperty(kIsStart, false);
    // the arrows keep their room while hidden, so the column never jumps
    for (QWidget *arrow : {static_cast<QWidget *>(ui->btnUp), static_cast<QWidget *>(ui->btnDown)}) {
        QSizePolicy policy = arrow->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        arrow->setSizePolicy(policy);
        arrow->hide();
    }
    // A throwaway cell measures the size its form gives a thumbnail. The container is then sized
    // for three cells and two gaps.
    auto *probe = new ThumbViewForm(this);
    m_cellWidth = probe->width();
    m_cellHeight = probe->height();
    probe->hide();
    probe->deleteLater();
    ui->widget->setFixedSize(m_cellWidth, 3 * m_cellHeight + 2 * kGap);
}

ThumbListForm::~ThumbListForm()
{
    delete ui;
}

QRect ThumbListForm::slotRect(int slot) const
{
    // With a cell height of 100, slot 1 is at y 106 and slot 2 at 212. The container is 312 high,
    // so every slot above 2 lies at 312, just below it, and every negative slot at -100, just
    // above it.
    int y;
    if (slot < 0)
        y = -m_cellHeight;
    else if (slot == 0)
        y = 0;
    else if (slot <= 2)
        y = (m_cellHeight + kGap) * slot;
    else
        y = ui->widget->maximumHeight();
    return QRect(0, y, m_cellWidth, m_cellHeight);
}

bool ThumbListForm::isAnimating() const
{
    return m_group->property(kIsStart).toBool();
}

void ThumbListForm::placeCell(ThumbViewForm *cell, int index, int moveIndex)
{
    cell->setProperty(kIndex, index);
    cell->setProperty(kMoveIndex, moveIndex);
    cell->setNumber(index + 1);
    cell->setGeometry(slotRect(moveIndex));
}

void ThumbListForm::showCount()
{
    ui->label->setText(QStringLiteral("总页数：%1").arg(m_cells.size()));
}

void ThumbListForm::addImage(const QImage &image)
{
    auto *cell = new ThumbViewForm(ui->widget);
    cell->show();
    connect(cell, &ThumbViewForm::clicked, this, &ThumbListForm::onWidgetClicked);
    connect(cell, &ThumbViewForm::removed, this, &ThumbListForm::onWidgetRemoved);
    connect(cell, &ThumbViewForm::stepped, this, &ThumbListForm::step);
    // The new cell's slot follows the last cell's slot, so it lines up after the others even when
    // the column is scrolled.
    const int before = m_cells.isEmpty() ? -1 : m_cells.last()->property(kMoveIndex).toInt();
    // Tab reaches the pages where they stand, between the arrows
    QWidget::setTabOrder(m_cells.isEmpty() ? static_cast<QWidget *>(ui->btnUp) : m_cells.last(), cell);
    m_cells.append(cell);
    const int i = m_cells.size() - 1;
    // Placed by list position. With more than three cells, alignBottom below re-places every cell.
    cell->setGeometry(slotRect(i));
    cell->setImage(QPixmap::fromImage(image));
    cell->setProperty(kIndex, i);
    cell->setNumber(i + 1);
    cell->setProperty(kMoveIndex, before + 1);
    // The newest page becomes selected and takes focus.
    setCurrent(i);
    showCount();
    if (m_cells.size() > 3) {
        ui->btnUp->show();
        ui->btnDown->show();
        // Scrolls so the new page sits in the bottom slot.
        alignBottom();
    }
}

void ThumbListForm::alignBottom()
{
    // With three or fewer cells the slots equal the indices and nothing moves.
    if (m_cells.size() < 4)
        return;
    // Fills slots from the bottom; with five cells the slots become -2, -1, 0, 1, 2.
    int slot = 2;
    for (int i = m_cells.size() - 1; i >= 0; --i, --slot) {
        m_cells.at(i)->setProperty(kMoveIndex, slot);
        m_cells.at(i)->setGeometry(slotRect(slot));
    }
}

void ThumbListForm::updateCurrentImage(const QPixmap &picture)
{
    // A call with no current page, as before any image is added, is ignored.
    if (m_current >= 0 && m_current < m_cells.size())
        m_cells.at(m_current)->setImage(picture);
}

void ThumbListForm::setCurrent(int index)
{
    if (index < 0 || index >= m_cells.size())
        return;
    // Afterwards exactly one cell is selected. Out-of-range indices leave the selection as it was.
    for (ThumbViewForm *cell : qAsConst(m_cells))
        cell->setSelected(false);
    m_cells.at(index)->setSelected(true);
    m_current = index;
}

void ThumbListForm::on_btnUp_clicked()
{
    // Up moves the cells down one slot, to show earlier pages.
    page(1);
}

void ThumbListForm::on_btnDown_clicked()
{
    page(-1);
}

void ThumbListForm::page(int step)
{
    // Fewer than four cells all fit. A call during an animation is dropped, not queued.
    if (m_cells.size() < 4 || isAnimating())
        return;
    // Stops when the first page is already in the top slot, or the last page already in the bottom
    // slot.
    if (step > 0 && m_cells.first()->property(kMoveIndex).toInt() == 0)
        return;
    if (step < 0 && m_cells.last()->property(kMoveIndex).toInt() == 2)
        return;
    for (ThumbViewForm *cell : qAsConst(m_cells)) {
        cell->show();
        const int slot = cell->property(kMoveIndex).toInt() + step;
        cell->setProperty(kMoveIndex, slot);
        // Each cell slides from where it is to its new slot. The group takes ownership of each
        // animation added to it.
        auto *anim = new QPropertyAnimation(cell, "geometry");
        anim->setDuration(250);
        anim->setStartValue(cell->geometry());
        anim->setEndValue(slotRect(slot));
        anim->start();
        m_group->addAnimation(anim);
    }
    m_group->start();
    m_group->setProperty(kIsStart, true);
    // Connected on each run and disconnected on finish, so each run calls onAnimFinished once.
    connect(m_group, &QParallelAnimationGroup::finished, this, &ThumbListForm::onAnimFinished);
}

void ThumbListForm::onAnimFinished()
{
    m_group->setProperty(kIsStart, false);
    disconnect(m_group, &QParallelAnimationGroup::finished, this, &ThumbListForm::onAnimFinished);
    // Animations are taken out and deleted later, so the group is empty for the next run.
    for (int i = m_group->animationCount() - 1; i >= 0; --i)
        m_group->takeAnimation(i)->deleteLater();
    m_group->clear();
}

void ThumbListForm::onWidgetClicked()
{
    // Reads the clicked cell's index. A call not made by a cell, or without an int index, is
    // ignored.
    const QVariant index = sender() ? sender()->property(kIndex) : QVariant();
    bool ok = false;
    const int i = index.toInt(&ok);
    if (!ok)
        return;
    setCurrent(i);
    emit imageIndexSelected(i);
}

void ThumbListForm::step(int step)
{
    const int i = m_current + step;
    // Stepping past the first or last page does nothing.
    if (i < 0 || i >= m_cells.size())
        return;
    ThumbViewForm *cell = m_cells.at(i);
    // a page out of the three slots is brought in
    const int slot = cell->property(kMoveIndex).toInt();
    // A neighbour in a negative slot needs the column moved down, and one past slot 2 needs it
    // moved up.
    if (slot < 0)
        page(1);
    else if (slot > 2)
        page(-1);
    setCurrent(i);
    cell->showKeyboardMark();
    emit imageIndexSelected(i);
}

void ThumbListForm::onWidgetRemoved()
{
    // The current page is removed, whichever cell sent the signal. A list of one page is left as
    // it is.
    if (m_current < 0 || m_current >= m_cells.size() || m_cells.size() == 1)
        return;
    const int removed = m_current;
    ThumbViewForm *gone = m_cells.takeAt(removed);
    gone->hide();
    gone->deleteLater();
    // With more than three left, the pages after the removed one take its index and move up a
    // slot. If fewer than three follow it, alignBottom refills the column from the bottom; for
    // example, removing the last of six leaves five pages at slots -2 to 2.
    if (m_cells.size() > 3) {
        for (int i = removed; i < m_cells.size(); ++i)
            placeCell(m_cells.at(i), i, m_cells.at(i)->property(kMoveIndex).toInt() - 1);
        if (m_cells.size() - removed < 3)
            alignBottom();
    } else {
        // Three or fewer pages fit, so their slots are reset to their indices.
        for (int i = 0; i < m_cells.size(); ++i)
            placeCell(m_cells.at(i), i, i);
    }
    // Removing the last page selects the one before it.
    if (m_current >= m_cells.size())
        m_current = m_cells.size() - 1;
    showCount();
    setCurrent(m_current);
    // Sent after the cells are renumbered, with the removed page's old index.
    emit imageIndexRemoved(removed);
}
