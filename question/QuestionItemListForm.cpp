#include "QuestionItemListForm.h"
#include "ui_QuestionItemListForm.h"

#include "LogsHelper.h"
#include "QuestionItemForm.h"

#include <QHeaderView>
#include <QJsonObject>
#include <QStandardItemModel>

namespace {
const char kFormName[] = "QuestionListForm";
const int kRowHeight = 180;
const int kCardHeight = 170;

bool sameQuestion(const QuestionItem &a, const QuestionItem &b)
{
    return a.id == b.id && a.stu_id == b.stu_id && a.nick_name == b.nick_name && a.grade_id == b.grade_id
        && a.grade_name == b.grade_name && a.subject_id == b.subject_id && a.subject_name == b.subject_name
        && a.xueba_answer == b.xueba_answer && a.recommend_answer == b.recommend_answer
        && a.is_show_xueba == b.is_show_xueba && a.status == b.status && a.reject_reason == b.reject_reason
        && a.pic_url == b.pic_url && a.head_img_url == b.head_img_url && a.create_time == b.create_time
        && a.ctime_format == b.ctime_format && a.modify_time == b.modify_time && a.mtime_format == b.mtime_format
        && a.last_talk_type == b.last_talk_type && a.last_msg_status == b.last_msg_status
        && a.last_increase_id == b.last_increase_id && a.last_stu_msg_content == b.last_stu_msg_content
        && a.hard_level == b.hard_level && a.complex_level == b.complex_level && a.text_remark == b.text_remark
        && a.weight == b.weight && a.is_ref == b.is_ref && a.is_mark == b.is_mark && a.mark_num == b.mark_num
        && a.type == b.type;
}

bool sameList(const QList<QuestionItem> &a, const QList<QuestionItem> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!sameQuestion(a.at(i), b.at(i)))
            return false;
    }
    return true;
}
} // namespace

QuestionItemListForm::QuestionItemListForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionItemListForm)
    , m_model(new QStandardItemModel(0, 1, this))
{
    ui->setupUi(this);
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
    LogsHelper().bindOperationLogs(this, {ui->btnTakeOrder, ui->btnFresh, ui->btnMore}, QLatin1String(kFormName));
}

QuestionItemListForm::~QuestionItemListForm()
{
    delete ui;
}

QTableView *QuestionItemListForm::tableView() const
{
    return ui->tableView;
}

QuestionItemForm *QuestionItemListForm::card(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    return qobject_cast<QuestionItemForm *>(ui->tableView->indexWidget(m_model->index(row, 0)));
}

void QuestionItemListForm::setMode(bool answeredList)
{
    ui->btnFresh->setVisible(!answeredList);
    ui->btnTakeOrder->setVisible(!answeredList);
    ui->labelTop->setVisible(answeredList);
    ui->btnMore->setVisible(answeredList);
}

void QuestionItemListForm::setQuestionList(const QList<QuestionItem> &questions, int selectId)
{
    m_filling = true;
    QuestionItem current;
    const int rememberedId = currentQuestion(current) >= 0 ? current.id : -1;
    ui->tableView->clearSelection();
    if (!sameList(questions, m_questions)) {
        m_model->removeRows(0, m_model->rowCount());
        m_questions = questions;
    }
    int wanted = -1;
    int remembered = -1;
    for (int i = 0; i < m_questions.size(); ++i) {
        if (!m_filling)
            return;
        const QuestionItem &question = m_questions.at(i);
        auto *form = new QuestionItemForm;
        form->setQuestion(question);
        form->setProperty("index", i);
        // the card takes its row's width; the selection is marked on it
        form->setMaximumSize(QWIDGETSIZE_MAX, kCardHeight);
        if (m_model->rowCount() <= i)
            m_model->setItem(i, 0, new QStandardItem);
        ui->tableView->setIndexWidget(m_model->index(i, 0), form);
        ui->tableView->setRowHeight(i, kRowHeight);
        connect(form, &QuestionItemForm::questionItemClicked, this, &QuestionItemListForm::onQuestionItemClicked);
        connect(form, &QuestionItemForm::showOriginalImage, this, &QuestionItemListForm::showOriginalImage);
        if (wanted < 0 && selectId != -1 && question.id == selectId)
            wanted = i;
        if (remembered < 0 && rememberedId != -1 && question.id == rememberedId)
            remembered = i;
    }
    const int row = wanted >= 0 ? wanted : remembered >= 0 ? remembered : m_questions.isEmpty() ? -1 : 0;
    if (row >= 0) {
        const bool same = ui->tableView->currentIndex().row() == row;
        selectRow(row);
        // A current row that stays does not announce itself again; its
        // new card still takes the look of a selected one.
        if (same)
            applySelectedMark(row);
    }
    m_filling = false;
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
    const int row = ui->tableView->currentIndex().row();
    if (row < 0 || row >= m_questions.size())
        return -1;
    out = m_questions.at(row);
    return row;
}

void QuestionItemListForm::selectQuestionById(int id)
{
    for (int i = 0; i < m_questions.size(); ++i) {
        if (m_questions.at(i).id == id) {
            selectRow(i);
            return;
        }
    }
}

void QuestionItemListForm::setRefreshing(bool refreshing)
{
    ui->btnFresh->setEnabled(!refreshing);
    ui->btnFresh->setText(refreshing ? QStringLiteral("正在刷新") : QStringLiteral("立即刷新"));
}

void QuestionItemListForm::setTakeOrderText(const QString &text)
{
    ui->btnTakeOrder->setText(text);
}

void QuestionItemListForm::setLabelText(const QString &text)
{
    ui->labelTop->setText(text);
}

void QuestionItemListForm::showMoreButton()
{
    ui->btnMore->show();
}

void QuestionItemListForm::applySelectedMark(int row)
{
    QuestionItemForm *form = card(row);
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
    if (QuestionItemForm *left = card(previous.row()); left && previous.row() != current.row())
        left->setSelected(false);
    if (!card(current.row()))
        return;
    applySelectedMark(current.row());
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
    QWidget::showEvent(event);
    const QVariantMap data{
        {QStringLiteral("btnTakeOrder"), ui->btnTakeOrder->text()},
        {QStringLiteral("labelTop"), ui->labelTop->text()},
    };
    LogsHelper().log(data, LogsHelper::DisplayLog, QLatin1String(kFormName), this);
}
