#include "QuestionItemListForm.h"
#include "ui_QuestionItemListForm.h"

#include "LogsHelper.h"
#include "PictureLoader.h"
#include "QuestionItemForm.h"
#include "WindowedRows.h"

#include <QHash>
#include <QHeaderView>
#include <QVector>
#include <QStandardItemModel>

#include <algorithm>

namespace {
const char kFormName[] = "QuestionListForm";
const int kRowHeight = 180;
const int kCardHeight = 170;

} // namespace

QuestionItemListForm::QuestionItemListForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionItemListForm)
    , m_model(new QStandardItemModel(0, 1, this))
{
}

// The page's widgets are made when it is first shown or used: the answered
// list's page, hidden behind the waiting one, costs nothing until then.
void QuestionItemListForm::ensureBuilt()
{
    if (m_built)
        return;
    m_built = true;
    // The size given to the page (by its layout or whoever made it) stays.
    const bool sized = testAttribute(Qt::WA_Resized);
    const QSize given = size();
    ui->setupUi(this);
    if (sized)
        resize(given);
    QTableView *view = ui->tableView;
    view->setModel(m_model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(false);
    view->setCornerButtonEnabled(false);
    view->setFocusPolicy(Qt::NoFocus);
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &QuestionItemListForm::onQuestionItemSelected);
    // Rows near the view reach a few rows beyond it even before the view
    // has its size.
    m_window = new WindowedRows(view, liveCardLimit, this);
    m_window->setMargin(4 * kRowHeight);
    // The cards in view first; those near it once the list has shown.
    m_window->setNearRowsAfterPaint(true);
    m_window->setBuilder([this](int row) -> QWidget * { return buildCard(row); });
    connect(m_window, &WindowedRows::fitted, this, &QuestionItemListForm::preferVisiblePictures);
    LogsHelper().bindOperationLogs(this, {ui->btnTakeOrder, ui->btnFresh, ui->btnMore}, QLatin1String(kFormName));
    applyMode();
    ui->labelTop->setText(m_labelText);
    placeInFocusChain();
}

// Widgets made after the window are put at the end of its focus chain; the
// page's own that take focus go back right after the last one before the
// page, so that Tab reaches them where they stand on the screen.
void QuestionItemListForm::placeInFocusChain()
{
    QWidget *top = window();
    if (top == this)
        return;
    QWidget *previous = nullptr;
    for (QWidget *w = previousInFocusChain(); w && w != top; w = w->previousInFocusChain()) {
        if (w->focusPolicy() != Qt::NoFocus && !isAncestorOf(w)) {
            previous = w;
            break;
        }
    }
    if (!previous)
        return;
    QList<QWidget *> own;
    for (QWidget *w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
        if (w->focusPolicy() != Qt::NoFocus && isAncestorOf(w))
            own.append(w);
    }
    for (QWidget *w : qAsConst(own)) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void QuestionItemListForm::setVisible(bool visible)
{
    // Made before it shows, so that its widgets show with it.
    if (visible)
        ensureBuilt();
    QWidget::setVisible(visible);
}

QuestionItemListForm::~QuestionItemListForm()
{
    delete ui;
}

QTableView *QuestionItemListForm::tableView() const
{
    const_cast<QuestionItemListForm *>(this)->ensureBuilt();
    return ui->tableView;
}

QuestionItemForm *QuestionItemListForm::card(int row) const
{
    if (!m_built)
        return nullptr;
    return qobject_cast<QuestionItemForm *>(m_window->widget(row));
}

int QuestionItemListForm::liveCardCount() const
{
    if (!m_built)
        return 0;
    return m_window->liveCount();
}

QString QuestionItemListForm::accessibleName(const QuestionItem &question)
{
    return QStringLiteral("问题 %1 %2").arg(question.id).arg(question.nick_name);
}

void QuestionItemListForm::setMode(bool answeredList)
{
    m_answeredMode = answeredList;
    if (m_built)
        applyMode();
}

void QuestionItemListForm::applyMode()
{
    ui->btnFresh->setVisible(!m_answeredMode);
    ui->btnTakeOrder->setVisible(!m_answeredMode);
    ui->labelTop->setVisible(m_answeredMode);
    ui->btnMore->setVisible(m_answeredMode);
}

void QuestionItemListForm::setQuestionList(const QList<QuestionItem> &questions, int selectId)
{
    ensureBuilt();
    m_filling = true;
    QuestionItem before;
    const bool hadCurrent = currentQuestion(before) >= 0;
    syncRows(questions);
    int wanted = -1;
    int remembered = -1;
    for (int i = 0; i < m_questions.size() && wanted < 0; ++i) {
        const int id = m_questions.at(i).id;
        if (selectId != -1 && id == selectId)
            wanted = i;
        if (remembered < 0 && hadCurrent && id == before.id)
            remembered = i;
    }
    const int row = wanted >= 0 ? wanted : remembered >= 0 ? remembered : m_questions.isEmpty() ? -1 : 0;
    QuestionItem now;
    const bool stays = hadCurrent && row >= 0 && m_questions.at(row).id == before.id;
    if (row >= 0) {
        // A selection that stays keeps the teacher's place in the list.
        if (stays && ui->tableView->currentIndex().row() == row)
            ui->tableView->selectionModel()->select(m_model->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            selectRow(row);
    }
    m_filling = false;

    // The question selected is announced when it is another one or changed;
    // the card that lost the selection shows its own mark again.
    if (currentQuestion(now) >= 0) {
        if (!stays) {
            for (QWidget *widget : m_window->widgets())
                static_cast<QuestionItemForm *>(widget)->resetStatusMark();
        }
        applySelectedMark(card(row));
        if (!stays || now != before)
            emit itemSelected();
    }
    // Pictures that could not be fetched are asked for again with every list.
    for (QWidget *widget : m_window->widgets())
        static_cast<QuestionItemForm *>(widget)->retryPicture();
}

namespace {

// Where each id comes in a list, in ascending order.
QHash<int, QVector<int>> positionsOf(const QList<QuestionItem> &list)
{
    QHash<int, QVector<int>> positions;
    for (int i = 0; i < list.size(); ++i)
        positions[list.at(i).id].append(i);
    return positions;
}

// The first place at or after `from` where the id comes; -1 when it does not.
int nextPlace(const QHash<int, QVector<int>> &positions, int id, int from)
{
    const auto it = positions.constFind(id);
    if (it == positions.constEnd())
        return -1;
    const auto at = std::lower_bound(it->cbegin(), it->cend(), from);
    return at == it->cend() ? -1 : *at;
}

} // namespace

// Brings the rows in step with the new list: rows whose question stays keep
// their place and card (updated when the question changed), the others go or
// come in runs. Where both a row and a new question come again further on,
// the shorter way round is taken (a question moved to the end is one row
// moved, not all the others).
void QuestionItemListForm::syncRows(const QList<QuestionItem> &questions)
{
    WindowedRows::Batch batch(m_window);
    // The very list the rows show (a poll that changed nothing): nothing to compare.
    if (questions.size() == m_questions.size()
        && (questions.isEmpty() || &questions.constFirst() == &m_questions.constFirst()))
        return;
    bool sameOrder = questions.size() == m_questions.size();
    for (int i = 0; sameOrder && i < questions.size(); ++i)
        sameOrder = questions.at(i).id == m_questions.at(i).id;
    if (sameOrder) {
        for (int i = 0; i < questions.size(); ++i) {
            if (questions.at(i) != m_questions.at(i))
                updateRow(i, questions.at(i));
        }
        return;
    }
    // The rows are the new list's first `next` questions followed by the old
    // list from `old` on.
    const QList<QuestionItem> before = m_questions;
    const QHash<int, QVector<int>> inBefore = positionsOf(before);
    const QHash<int, QVector<int>> inNew = positionsOf(questions);
    int old = 0;
    int next = 0;
    while (next < questions.size() || old < before.size()) {
        if (old == before.size()) {
            insertQuestions(next, questions.mid(next));
            break;
        }
        if (next == questions.size()) {
            removeQuestions(next, before.size() - old);
            break;
        }
        const QuestionItem &question = questions.at(next);
        if (before.at(old).id == question.id) {
            if (question != before.at(old))
                updateRow(next, question);
            ++old;
            ++next;
            continue;
        }
        const int oldAgain = nextPlace(inNew, before.at(old).id, next);
        const int newBefore = nextPlace(inBefore, question.id, old);
        if (oldAgain < 0) {
            // Rows whose question is gone.
            int end = old + 1;
            while (end < before.size() && nextPlace(inNew, before.at(end).id, next) < 0)
                ++end;
            removeQuestions(next, end - old);
            old = end;
        } else if (newBefore < 0) {
            // Questions that are new, up to where this row comes again.
            int end = next + 1;
            while (end < oldAgain && nextPlace(inBefore, questions.at(end).id, old) < 0)
                ++end;
            insertQuestions(next, questions.mid(next, end - next));
            next = end;
        } else if (newBefore - old <= oldAgain - next) {
            removeQuestions(next, newBefore - old);
            old = newBefore;
        } else {
            insertQuestions(next, questions.mid(next, oldAgain - next));
            next = oldAgain;
        }
    }
}

void QuestionItemListForm::insertQuestions(int row, const QList<QuestionItem> &questions)
{
    // The items go in with their rows: an item set into a row already in the
    // model makes the view revisit every row.
    QList<QStandardItem *> items;
    items.reserve(questions.size());
    for (int i = 0; i < questions.size(); ++i) {
        const QuestionItem &question = questions.at(i);
        auto *item = new QStandardItem;
        item->setEditable(false);
        item->setData(question.id, IdRole);
        item->setData(accessibleName(question), Qt::AccessibleTextRole);
        items.append(item);
        m_questions.insert(row + i, question);
    }
    m_model->invisibleRootItem()->insertRows(row, items);
}

void QuestionItemListForm::removeQuestions(int row, int count)
{
    m_questions.erase(m_questions.begin() + row, m_questions.begin() + row + count);
    m_model->removeRows(row, count);
}

void QuestionItemListForm::updateRow(int row, const QuestionItem &question)
{
    m_questions[row] = question;
    QStandardItem *item = m_model->item(row);
    item->setData(question.id, IdRole);
    item->setData(accessibleName(question), Qt::AccessibleTextRole);
    if (QuestionItemForm *form = card(row)) {
        form->setQuestion(question);
        form->setAccessibleName(accessibleName(question));
        if (ui->tableView->currentIndex().row() == row)
            applySelectedMark(form);
    }
}

QuestionItemForm *QuestionItemListForm::buildCard(int row)
{
    if (row < 0 || row >= m_questions.size() || m_questions.size() != m_model->rowCount())
        return nullptr;
    const QuestionItem &question = m_questions.at(row);
    auto *form = new QuestionItemForm(ui->tableView->viewport());
    // The card takes its row's width; the selection is marked on it.
    form->setMaximumSize(QWIDGETSIZE_MAX, kCardHeight);
    // Sized and polished first: the card lays itself out once with its
    // texts, and asks for its picture at the size it shows it.
    form->resize(qMax(ui->tableView->columnWidth(0), 1), kCardHeight);
    form->ensurePolished();
    form->setQuestion(question);
    form->setAccessibleName(accessibleName(question));
    connect(form, &QuestionItemForm::questionItemClicked, this, &QuestionItemListForm::onQuestionItemClicked);
    connect(form, &QuestionItemForm::showOriginalImage, this, &QuestionItemListForm::showOriginalImage);
    if (ui->tableView->currentIndex().row() == row)
        applySelectedMark(form);
    return form;
}

int QuestionItemListForm::rowOfId(int id) const
{
    for (int i = 0; i < m_questions.size(); ++i) {
        if (m_questions.at(i).id == id)
            return i;
    }
    return -1;
}

// The pictures of the rows in view are fetched before those near it.
void QuestionItemListForm::preferVisiblePictures()
{
    PictureLoader *loader = PictureLoader::instance();
    if (loader->pendingCount() == 0)
        return;
    const QPair<int, int> rows = m_window->visibleRows();
    QStringList urls;
    for (int row = rows.first; row >= 0 && row <= rows.second && row < m_questions.size(); ++row)
        urls.append(m_questions.at(row).pic_url);
    loader->prefer(urls);
}

void QuestionItemListForm::selectRow(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    ui->tableView->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ui->tableView->scrollTo(index);
}

int QuestionItemListForm::currentQuestion(QuestionItem &out) const
{
    if (!m_built)
        return -1;
    const int row = ui->tableView->currentIndex().row();
    if (row < 0 || row >= m_questions.size())
        return -1;
    out = m_questions.at(row);
    return row;
}

void QuestionItemListForm::selectQuestionById(int id)
{
    const int row = rowOfId(id);
    if (row >= 0 && m_built)
        selectRow(row);
}

void QuestionItemListForm::setRefreshing(bool refreshing)
{
    ensureBuilt();
    ui->btnFresh->setEnabled(!refreshing);
    ui->btnFresh->setText(refreshing ? QStringLiteral("正在刷新") : QStringLiteral("立即刷新"));
}

void QuestionItemListForm::setTakeOrderText(const QString &text)
{
    ensureBuilt();
    ui->btnTakeOrder->setText(text);
}

void QuestionItemListForm::setLabelText(const QString &text)
{
    m_labelText = text;
    if (m_built)
        ui->labelTop->setText(text);
}

void QuestionItemListForm::showMoreButton()
{
    ensureBuilt();
    ui->btnMore->show();
}

void QuestionItemListForm::applySelectedMark(QuestionItemForm *form)
{
    if (!form)
        return;
    form->setSelected(true);
    if (form->question().status == 4)
        form->hideStatusMark();
    else if (form->question().status == 7)
        form->showDelayMark();
}

void QuestionItemListForm::onQuestionItemSelected(const QModelIndex &current, const QModelIndex &previous)
{
    // While a new list is taken, the rows move under the selection; the
    // list announces the outcome once.
    if (m_filling)
        return;
    if (QuestionItemForm *old = card(previous.row()))
        old->resetStatusMark();
    if (current.row() < 0 || current.row() >= m_questions.size())
        return;
    applySelectedMark(card(current.row()));
    emit itemSelected();
}

void QuestionItemListForm::onQuestionItemClicked()
{
    auto *form = qobject_cast<QuestionItemForm *>(sender());
    if (!form)
        return;
    QuestionItem question = form->question();
    bool accept = false;
    emit itemClicked(&question, accept);
    // The page may have asked the teacher first, and a new list may have
    // come meanwhile: select the clicked question wherever it is now.
    if (accept)
        selectQuestionById(question.id);
}

void QuestionItemListForm::on_btnFresh_clicked()
{
    emit freshButtonClicked();
}

void QuestionItemListForm::on_btnMore_clicked()
{
    emit moreButtonClicked();
}

void QuestionItemListForm::on_btnTakeOrder_clicked()
{
    emit takeOrderBtnClicked();
}

void QuestionItemListForm::showEvent(QShowEvent *event)
{
    ensureBuilt();
    QWidget::showEvent(event);
    const QVariantMap data{
        {QStringLiteral("btnTakeOrder"), ui->btnTakeOrder->text()},
        {QStringLiteral("labelTop"), ui->labelTop->text()},
    };
    LogsHelper().log(data, LogsHelper::DisplayLog, QLatin1String(kFormName), this);
}
