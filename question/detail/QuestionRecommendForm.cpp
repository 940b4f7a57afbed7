#include "QuestionRecommendForm.h"
#include "ui_QuestionRecommendForm.h"

#include "LoadingDialog.h"
#include "NetQuestionHelper.h"
#include "PopupPlacement.h"
#include "QuestionJson.h"
#include "QuestionRecommendItemForm.h"

#include <QApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QStandardItemModel>

namespace {
const char kFirstAnswerHint[] = "此题是第一次被解答哦，辛苦老师录制标准答案，谢谢!";
}

QuestionRecommendForm::QuestionRecommendForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionRecommendForm)
{
    ui->setupUi(this);
    m_question.clear();
    // The headers go before the model comes: hidden, they are not measured.
    ui->tableView->horizontalHeader()->hide();
    ui->tableView->verticalHeader()->hide();
    ui->tableView->setModel(new QStandardItemModel(ui->tableView));
    ui->tableView->horizontalHeader()->setHighlightSections(false);
    ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The view takes no keyboard itself; its answers do, and the view makes
    // the cell of the answer with the keyboard its current one, which screen
    // readers hear as focused. Once the keyboard left the answers no cell
    // stays current.
    QTableView *view = ui->tableView;
    const auto letGo = [view] {
        QWidget *focus = QApplication::focusWidget();
        const bool inside = focus && (focus == view || view->isAncestorOf(focus));
        if (!inside && view->currentIndex().isValid())
            view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    };
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, letGo);
    connect(qApp, &QApplication::focusChanged, this, letGo);
    ui->label->hide();
}

QuestionRecommendForm::~QuestionRecommendForm()
{
    delete m_preview;
    delete ui;
}

QTableView *QuestionRecommendForm::table() const
{
    return ui->tableView;
}

QSize QuestionRecommendForm::previewSize(const QSize &picture)
{
    const bool tall = picture.height() > 400;
    const bool wide = picture.width() > 600;
    if (tall && wide)
        return QSize(600, 400);
    if (tall)
        return QSize(picture.width(), 400);
    if (wide)
        return QSize(600, picture.height());
    return picture;
}

void QuestionRecommendForm::setQuestion(const QuestionItem &question)
{
    m_question = question;
}

void QuestionRecommendForm::loadRecommendAnswers()
{
    NetQuestionHelper *net = NetQuestionHelper::instance();
    connect(net, &NetQuestionHelper::loadRecommendAnswerListFinished, this,
            &QuestionRecommendForm::onLoadRecommendAnswerListFinished, Qt::UniqueConnection);
    net->loadRecommendAnswerList(m_question, perPage);
}

void QuestionRecommendForm::showHint(const QString &text)
{
    if (text.isEmpty()) {
        ui->label->hide();
        m_listShown = true;
        return;
    }
    ui->label->setText(text);
    ui->tableView->hide();
    ui->btnPrev->hide();
    ui->btnNext->hide();
    ui->pageLabel->hide();
    ui->totalLabel->hide();
    ui->label->show();
    m_listShown = false;
}

int QuestionRecommendForm::pageCount() const
{
    return (m_items.size() + perPage - 1) / perPage;
}

void QuestionRecommendForm::setPageLabel()
{
    ui->pageLabel->setText(QStringLiteral("第%1页,").arg(m_page + 1));
}

void QuestionRecommendForm::onLoadRecommendAnswerListFinished(bool ok, QJsonValue data, QString)
{
    disconnect(NetQuestionHelper::instance(), &NetQuestionHelper::loadRecommendAnswerListFinished, this,
               &QuestionRecommendForm::onLoadRecommendAnswerListFinished);
    LoadingDialog::hideLoading();
    m_listShown = true;
    if (!ok)
        return;
    m_items.clear();
    const QJsonObject reply = data.toObject();
    const QJsonArray entries = reply.value(QStringLiteral("data")).toArray();
    m_total = reply.value(QStringLiteral("total")).toInt();
    // The list holds what the reply really carries, however many it claims.
    const int count = qMin(m_total, entries.size());
    for (int i = 0; i < count; ++i)
        m_items.append(questionFromJson(entries.at(i).toObject()));
    if (count <= 0) {
        showHint(QString::fromUtf8(kFirstAnswerHint));
        showItems(0, 0);
    } else {
        ui->label->hide();
        ui->pageLabel->show();
        ui->totalLabel->show();
        ui->btnNext->show();
        ui->btnPrev->show();
    }
    if (count >= 1 && count <= perPage) {
        m_page = 0;
        showItems(0, count);
        ui->btnNext->hide();
        ui->btnPrev->hide();
        ui->pageLabel->setText(QStringLiteral("第1页,"));
    } else if (count > perPage) {
        // The page shown before a reload stays when it still exists.
        m_page = qBound(0, m_page, pageCount() - 1);
        showPage(m_page);
        setPageLabel();
        ui->btnPrev->setVisible(m_page > 0);
        ui->btnPrev->setEnabled(m_page > 0);
        ui->btnNext->setVisible(m_page < pageCount() - 1);
        ui->btnNext->setEnabled(m_page < pageCount() - 1);
    } else {
        m_page = 0;
    }
    ui->totalLabel->setText(count <= 0 ? QStringLiteral("共0页") : QStringLiteral("共%1页").arg(pageCount()));
}

void QuestionRecommendForm::showPage(int page)
{
    const int first = page * perPage;
    showItems(first, qMin(perPage, m_items.size() - first));
}

void QuestionRecommendForm::showItems(int first, int count)
{
    auto *model = qobject_cast<QStandardItemModel *>(ui->tableView->model());
    if (!model)
        return;
    // Answers shown again (the reload after their chat closed) keep the
    // keyboard of the one that had it, by its place in the row: otherwise it
    // would fall on to the page buttons when the old cells go.
    int keyboardAt = -1;
    if (QWidget *focused = window()->focusWidget()) {
        for (int c = 0; c < model->columnCount() && keyboardAt < 0; ++c) {
            QWidget *form = ui->tableView->indexWidget(model->index(0, c));
            if (form && (form == focused || form->isAncestorOf(focused)))
                keyboardAt = c;
        }
    }
    model->removeColumns(0, model->columnCount());
    model->setRowCount(2);
    // made after the window: put where they stand, after the control before
    // the list (Qt orders only widgets that take focus)
    QWidget *previous = ui->tableView;
    while (previous->focusPolicy() == Qt::NoFocus && previous != window())
        previous = previous->previousInFocusChain();
    for (int n = 0; n < count; ++n) {
        auto *form = new QuestionRecommendItemForm;
        form->setItem(m_items.at(first + n));
        const QString name = QStringLiteral("推荐%1").arg(first + n + 1);
        form->setAccessibleName(name);
        form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        form->setMaximumHeight(150);
        form->setMaximumWidth(qMax(1, ui->tableView->width() / perPage));
        connect(form, &QuestionRecommendItemForm::showRecommendChat, this, &QuestionRecommendForm::showRecommendChat);
        connect(form, &QuestionRecommendItemForm::showImage, this, &QuestionRecommendForm::onShowImage, Qt::QueuedConnection);
        connect(form, &QuestionRecommendItemForm::hideImage, this, &QuestionRecommendForm::onHideImage, Qt::QueuedConnection);
        model->setColumnCount(n + 1);
        // a screen reader says the cell holding the answer by its name
        auto *cell = new QStandardItem;
        cell->setData(name, Qt::AccessibleTextRole);
        model->setItem(0, n, cell);
        ui->tableView->setIndexWidget(model->index(0, n), form);
        // Tab leaves the answer along the window's chain: the delegate
        // would take it as the end of an edit and go round the cells
        form->removeEventFilter(ui->tableView->itemDelegate());
        QWidget::setTabOrder(previous, form);
        previous = form;
        auto *caption = new QStandardItem(name);
        caption->setTextAlignment(Qt::AlignCenter);
        model->setItem(1, n, caption);
    }
    ui->tableView->setRowHeight(0, 90);
    ui->tableView->setRowHeight(1, 20);
    ui->tableView->show();
    if (keyboardAt >= 0 && count > 0) {
        const QModelIndex cell = model->index(0, qMin(keyboardAt, count - 1));
        if (QWidget *form = ui->tableView->indexWidget(cell)) {
            // laid out now: the view shows its new cells only then
            ui->tableView->doItemsLayout();
            form->setFocus(Qt::OtherFocusReason);
            ui->tableView->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
        }
    }
}

void QuestionRecommendForm::on_btnNext_clicked()
{
    const int pages = pageCount();
    if (m_page >= pages - 1)
        return;
    if (m_page == pages - 2)
        ui->btnNext->hide();
    ui->btnPrev->setEnabled(true);
    ui->btnPrev->show();
    ++m_page;
    showPage(m_page);
    setPageLabel();
    if (m_page == pages - 1)
        ui->btnNext->setEnabled(false);
}

void QuestionRecommendForm::on_btnPrev_clicked()
{
    if (m_page <= 0)
        return;
    if (m_page == 1)
        ui->btnPrev->hide();
    ui->btnNext->setEnabled(true);
    ui->btnNext->show();
    --m_page;
    showPage(m_page);
    setPageLabel();
    if (m_page == 0)
        ui->btnPrev->setEnabled(false);
}

void QuestionRecommendForm::onShowImage(QPixmap picture)
{
    if (!m_preview) {
        m_preview = new QLabel;
        m_preview->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
        m_preview->setStyleSheet(QStringLiteral(
            "QLabel{border: 2px solid rgb(16, 185, 211);background-color: rgb(255, 255, 255);}"));
    }
    if (!picture.isNull())
        picture = picture.scaled(previewSize(picture.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_preview->setFixedSize(600, 400);
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_preview->setPixmap(picture);
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    PopupPlacement::moveNextTo(m_preview, QPoint(topLeft.x() + width() - 720, topLeft.y() + height() - 1), this);
    m_preview->show();
    m_preview->activateWindow();
}

void QuestionRecommendForm::onHideImage()
{
    if (m_preview)
        m_preview->hide();
}
