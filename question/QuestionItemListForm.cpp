#include "QuestionItemListForm.h"
#include "ui_QuestionItemListForm.h"

#include "HeaderPushButton.h"
#include "LogsHelper.h"
#include "LogsOperation.h"
#include "PictureLoader.h"
#include "WindowedRows.h"

#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QVector>

#include <algorithm>

namespace {
const char kFormName[] = "QuestionListForm";
// The name the clicks on a card are logged under.
const char kCardName[] = "QuestionItemForm";
const int kRowHeight = QuestionCardDelegate::rowHeight;
// Rows this far above and below the view fetch their pictures.
const int kNearRows = 4;

// The state mark of a card: when not current, and when current.
QPair<QString, QString> marksOf(const QuestionItem &question)
{
    const bool studentWaits = question.last_talk_type == 2 && question.last_msg_status == 0;
    switch (question.status) {
    case 2:
    case 6: {
        const QString claim = QStringLiteral(":/question/question/question_claim.png");
        return qMakePair(claim, claim);
    }
    case 4:
        return qMakePair(studentWaits ? QStringLiteral(":/question/question/question_re_inquiry.png") : QString(),
                         QString());
    case 7:
        return qMakePair(studentWaits ? QStringLiteral(":/question/question/question_delay_reask.png")
                                      : QStringLiteral(":/question/question/question_delay.png"),
                         QStringLiteral(":/question/question/question_delay.png"));
    default:
        return {};
    }
}

// What a row holds: its id, its name for screen readers and what its card shows.
QMap<int, QVariant> rowData(const QuestionItem &question)
{
    const QPair<QString, QString> marks = marksOf(question);
    return {
        {QuestionCardDelegate::IdRole, question.id},
        {Qt::AccessibleTextRole, QuestionItemListForm::accessibleName(question)},
        {Qt::AccessibleDescriptionRole,
         question.pic_url.isEmpty() ? QString() : QStringLiteral("有题目图片，按回车键查看原图")},
        {QuestionCardDelegate::NameRole, question.nick_name},
        {QuestionCardDelegate::TimeRole, question.ctime_format},
        {QuestionCardDelegate::PictureRole, question.pic_url},
        {QuestionCardDelegate::AnswerTagRole,
         !question.xueba_answer.isEmpty() || !question.recommend_answer.isEmpty()},
        {QuestionCardDelegate::MarkRole, marks.first},
        {QuestionCardDelegate::CurrentMarkRole, marks.second},
    };
}

QFont inLinkFont(QFont font)
{
    font.setFamily(QStringLiteral("微软雅黑"));
    return font;
}

// The page's buttons: blue text on the page's ground, green while pressed,
// grey when they cannot be pressed, framed in dark blue with the keyboard.
void dressAsLink(HeaderPushButton *button)
{
    HeaderPushButton::Look look;
    look.text = QColor(0, 170, 255);
    look.pressedText = QColor(0, 170, 128);
    look.disabledText = QColor(170, 170, 170);
    look.focusFrame = QColor(0, 70, 180);
    button->setLook(look);
    button->setFont(inLinkFont(button->font()));
}

} // namespace

QuestionItemListForm::QuestionItemListForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionItemListForm)
    , m_model(new QStandardItemModel(0, 1, this))
{
    const auto rowsCame = [this] { m_rowsPainted = false; };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, rowsCame);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, rowsCame);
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
    // The page's look is set on its widgets (no style sheet to match and
    // paint through): the buttons are links in blue, the list's ground a
    // light grey with no frame, its selection left to the cards.
    for (HeaderPushButton *button : {ui->btnTakeOrder, ui->btnFresh})
        dressAsLink(button);
    QListView *view = ui->listView;
    view->setFrameShape(QFrame::NoFrame);
    QPalette ground = view->palette();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window})
        ground.setColor(role, QColor(247, 250, 251));
    ground.setColor(QPalette::Highlight, Qt::transparent);
    view->setPalette(ground);
    // A list (no table with headers to make and hide): every card as wide
    // as the view, every row as tall.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setFocusPolicy(Qt::NoFocus);
    view->setUniformItemSizes(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_delegate = new QuestionCardDelegate(view);
    view->setItemDelegate(m_delegate);
    view->setModel(m_model);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &QuestionItemListForm::onQuestionItemSelected);
    // The clicks on the cards are the page's (the view itself selects
    // nothing by the mouse); the pointer shows where a double-click opens
    // the picture.
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    // The rows hold no widget: the windowing gives the list its keyboard
    // (one Tab stop, arrows between rows, Home and End) and the cells screen
    // readers read, and says when rows came near the view (after its first
    // paint), whose pictures are then fetched.
    m_window = new WindowedRows(view, 0, this);
    m_window->setMargin(kNearRows * kRowHeight);
    m_window->setNearRowsAfterPaint(true);
    m_window->setBuilder([](int) -> QWidget * { return nullptr; });
    connect(m_window, &WindowedRows::fitted, this, &QuestionItemListForm::fetchPicturesNear);
    LogsHelper().bindOperationLogs(this, {ui->btnTakeOrder, ui->btnFresh}, QLatin1String(kFormName));
    applyMode();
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

QListView *QuestionItemListForm::listView() const
{
    const_cast<QuestionItemListForm *>(this)->ensureBuilt();
    return ui->listView;
}

QuestionCardDelegate *QuestionItemListForm::cardDelegate() const
{
    const_cast<QuestionItemListForm *>(this)->ensureBuilt();
    return m_delegate;
}

QModelIndex QuestionItemListForm::rowIndex(int row) const
{
    return m_model->index(row, 0);
}

QRect QuestionItemListForm::cardRect(int row) const
{
    return cardDelegate()->layoutOf(rowIndex(row)).card;
}

QString QuestionItemListForm::cardMark(int row) const
{
    return cardDelegate()->markOf(rowIndex(row));
}

bool QuestionItemListForm::hasPicture(int row) const
{
    return !cardDelegate()->picture(rowIndex(row)).isNull();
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
    // The label and 加载更多 show on the answered list only: the waiting
    // list's page does without them.
    if (m_answeredMode && !m_labelTop) {
        m_labelTop = new QLabel(this);
        m_labelTop->setObjectName(QStringLiteral("labelTop"));
        m_labelTop->setFont(inLinkFont(m_labelTop->font()));
        QPalette ink = m_labelTop->palette();
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            ink.setColor(role, QColor(78, 103, 112));
        m_labelTop->setPalette(ink);
        m_labelTop->setTextFormat(Qt::RichText);
        m_labelTop->setText(m_labelText);
        ui->horizontalLayout->insertWidget(0, m_labelTop);
    }
    if (m_answeredMode && !m_btnMore)
        makeMoreButton();
    ui->btnFresh->setVisible(!m_answeredMode);
    ui->btnTakeOrder->setVisible(!m_answeredMode);
    if (m_labelTop)
        m_labelTop->setVisible(m_answeredMode);
    if (m_btnMore)
        m_btnMore->setVisible(m_answeredMode);
}

void QuestionItemListForm::makeMoreButton()
{
    m_btnMore = new HeaderPushButton(this);
    m_btnMore->setText(QStringLiteral("加载更多"));
    m_btnMore->setObjectName(QStringLiteral("btnMore"));
    m_btnMore->setFocusPolicy(Qt::TabFocus);
    m_btnMore->setCursor(Qt::PointingHandCursor);
    dressAsLink(m_btnMore);
    ui->horizontalLayout->addWidget(m_btnMore);
    // made after the list, it would come after it in the Tab order; it
    // stands above it, so Tab meets it first
    QWidget::setTabOrder(listView()->previousInFocusChain(), m_btnMore);
    connect(m_btnMore, &QPushButton::clicked, this, &QuestionItemListForm::moreButtonClicked);
    // Its clicks logged as the page's other buttons' are.
    m_btnMore->setProperty("instanceof", QLatin1String(kFormName));
    connect(m_btnMore, &QPushButton::clicked, LogsOperation::instance(), &LogsOperation::onDoc);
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
        if (stays && ui->listView->currentIndex().row() == row)
            ui->listView->selectionModel()->select(m_model->index(row, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            selectRow(row);
    }
    m_filling = false;

    // The question selected is announced when it is another one or changed
    // (the cards mark the current row by themselves).
    if (currentQuestion(now) >= 0 && (!stays || now != before))
        emit itemSelected();
    // Pictures that could not be fetched are asked for again with every list.
    m_delegate->retryFailed(picturesOf(m_window->nearRows()));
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
        const QMap<int, QVariant> data = rowData(question);
        for (auto it = data.cbegin(); it != data.cend(); ++it)
            item->setData(it.value(), it.key());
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
    // One change for the row, repainted once (a new picture is asked for
    // when the row is painted).
    m_model->setItemData(m_model->index(row, 0), rowData(question));
}

int QuestionItemListForm::rowOfId(int id) const
{
    for (int i = 0; i < m_questions.size(); ++i) {
        if (m_questions.at(i).id == id)
            return i;
    }
    return -1;
}

QStringList QuestionItemListForm::picturesOf(QPair<int, int> rows) const
{
    QStringList urls;
    for (int row = rows.first; row >= 0 && row <= rows.second && row < m_questions.size(); ++row)
        urls.append(m_questions.at(row).pic_url);
    return urls;
}

// Once the list has painted, the rows near the view fetch their pictures
// too, those in view first; pictures of rows gone far from the view are
// withdrawn.
void QuestionItemListForm::fetchPicturesNear()
{
    if (!m_painted || m_fetchPosted || m_questions.size() != m_model->rowCount())
        return;
    if (!m_rowsPainted) {
        if (!m_fetchAfterPaint) {
            m_fetchAfterPaint = true;
            ui->listView->viewport()->update();
        }
        return;
    }
    const QPair<int, int> seen = m_window->visibleRows();
    const QPair<int, int> near = m_window->nearRows();
    if (near.first < 0)
        return;
    for (int row = seen.first; row >= 0 && row <= seen.second; ++row)
        m_delegate->fetch(m_model->index(row, 0));
    for (int row = near.first; row <= near.second; ++row) {
        if (row < seen.first || row > seen.second)
            m_delegate->fetch(m_model->index(row, 0));
    }
    m_delegate->keepComingOnly(picturesOf(near));
    PictureLoader *loader = PictureLoader::instance();
    if (loader->pendingCount() > 0)
        loader->prefer(picturesOf(seen));
}

void QuestionItemListForm::selectRow(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    const bool selecting = m_selecting;
    m_selecting = true;
    ui->listView->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_selecting = selecting;
    ui->listView->scrollTo(index);
}

bool QuestionItemListForm::keysMayMoveTo(int row, const QModelIndex &previous)
{
    QuestionItem question = m_questions.at(row);
    const int previousRow = previous.isValid() ? previous.row() : -1;
    const int previousId = previousRow >= 0 && previousRow < m_questions.size() ? m_questions.at(previousRow).id : -1;
    // The view chose, highlighted and scrolled to the row before telling of
    // it: until the page agreed the list stays as it was (nothing has been
    // painted yet).
    m_takingBack = true;
    selectQuestionById(previousId);
    ui->listView->verticalScrollBar()->setValue(m_scrollAtKey);
    m_takingBack = false;
    bool accept = false;
    emit itemClicked(&question, accept);
    // The page may have asked the teacher, and a new list may have come
    // meanwhile: the rows are looked up again by their questions.
    if (!accept) {
        // the view selects the row its keys chose after telling of it: the
        // selection comes back once it is done
        QTimer::singleShot(0, this, [this] {
            const QModelIndex current = ui->listView->currentIndex();
            if (current.isValid())
                ui->listView->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect
                                                                    | QItemSelectionModel::Rows);
        });
        return false;
    }
    QuestionItem now;
    if (currentQuestion(now) < 0 || now.id != question.id) {
        selectQuestionById(question.id);
        return false;
    }
    return true;
}

int QuestionItemListForm::currentQuestion(QuestionItem &out) const
{
    if (!m_built)
        return -1;
    const int row = ui->listView->currentIndex().row();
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
    if (m_labelTop)
        m_labelTop->setText(text);
}

void QuestionItemListForm::showMoreButton()
{
    ensureBuilt();
    if (!m_btnMore)
        makeMoreButton();
    m_btnMore->show();
}

void QuestionItemListForm::onQuestionItemSelected(const QModelIndex &current, const QModelIndex &previous)
{
    // While a new list is taken, the rows move under the selection; the
    // list announces the outcome once.
    if (m_filling || m_takingBack)
        return;
    if (current.row() < 0 || current.row() >= m_questions.size())
        return;
    // The keys move the current row (the mouse selects through the page):
    // leaving the question shown is guarded as a click is.
    if (!m_selecting && !keysMayMoveTo(current.row(), previous))
        return;
    emit itemSelected();
}

void QuestionItemListForm::logClick(const QuestionItem &question, const QString &type)
{
    const QVariantMap data{
        {QStringLiteral("type"), type},
        {QStringLiteral("name"), QStringLiteral("questionItem")},
        {QStringLiteral("cur_question_id"), question.id},
        {QStringLiteral("cur_question_status"), question.status},
        {QStringLiteral("wid"),
         LogsHelper::eventId(LogsHelper::eventKey(QLatin1String(kFormName), QLatin1String(kCardName)))},
    };
    LogsHelper().log(data, LogsHelper::OperationLog, QLatin1String(kFormName), ui->listView->viewport());
}

void QuestionItemListForm::clickRow(int row)
{
    if (row < 0 || row >= m_questions.size())
        return;
    QuestionItem question = m_questions.at(row);
    logClick(question, QStringLiteral("clicked"));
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

void QuestionItemListForm::on_btnTakeOrder_clicked()
{
    emit takeOrderBtnClicked();
}

// The mouse on the cards: a press (or a double-click beside the picture) asks
// to select the card, a double-click on the picture opens it; the view's
// own selecting by the mouse is left out.
bool QuestionItemListForm::viewportMouse(QMouseEvent *event)
{
    QListView *view = ui->listView;
    const QModelIndex index = view->indexAt(event->pos());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // the keyboard follows the mouse into the list: the arrows go on
        // from the card clicked
        view->setFocus(Qt::MouseFocusReason);
        if (index.isValid())
            clickRow(index.row());
        return true;
    case QEvent::MouseButtonDblClick:
        if (!index.isValid())
            return true;
        if (m_delegate->layoutOf(index).picture.contains(event->pos()) && index.row() < m_questions.size()) {
            openPicture(m_questions.at(index.row()));
        } else {
            clickRow(index.row());
        }
        return true;
    case QEvent::MouseMove: {
        const bool onPicture = index.isValid() && m_delegate->layoutOf(index).picture.contains(event->pos());
        if (onPicture != m_handCursor) {
            m_handCursor = onPicture;
            if (onPicture)
                view->viewport()->setCursor(Qt::PointingHandCursor);
            else
                view->viewport()->unsetCursor();
        }
        return true;
    }
    default:
        // The release: nothing to do.
        return true;
    }
}

// Enter on the current card opens its picture, as a double-click on it does;
// the picture's window gives the keyboard back to the list when it closes.
bool QuestionItemListForm::openPictureByKey(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const int row = ui->listView->currentIndex().row();
    if (row < 0 || row >= m_questions.size())
        return true;
    if (!m_questions.at(row).pic_url.isEmpty())
        openPicture(m_questions.at(row));
    return true;
}

void QuestionItemListForm::openPicture(const QuestionItem &question)
{
    logClick(question, QStringLiteral("doubleclicked"));
    emit showOriginalImage(question.pic_url);
}

bool QuestionItemListForm::eventFilter(QObject *watched, QEvent *event)
{
    if (m_built && watched == ui->listView && event->type() == QEvent::KeyPress) {
        if (openPictureByKey(static_cast<QKeyEvent *>(event)))
            return true;
        m_scrollAtKey = ui->listView->verticalScrollBar()->value();
    }
    if (m_built && watched == ui->listView->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return viewportMouse(static_cast<QMouseEvent *>(event));
        case QEvent::Paint:
            m_painted = true;
            m_rowsPainted = true;
            if (m_fetchAfterPaint) {
                // handled once this paint and what waits before it are done
                m_fetchAfterPaint = false;
                m_fetchPosted = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_fetchPosted = false;
                        fetchPicturesNear();
                    },
                    Qt::QueuedConnection);
            }
            break;
        case QEvent::Hide:
            m_painted = false;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuestionItemListForm::showEvent(QShowEvent *event)
{
    ensureBuilt();
    QWidget::showEvent(event);
    const QVariantMap data{
        {QStringLiteral("btnTakeOrder"), ui->btnTakeOrder->text()},
        {QStringLiteral("labelTop"), m_labelTop ? m_labelTop->text() : QString()},
    };
    LogsHelper().log(data, LogsHelper::DisplayLog, QLatin1String(kFormName), this);
}
