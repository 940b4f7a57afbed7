#include "QuestionChatForm.h"
#include "ui_QuestionChatForm.h"

#include "LoadingDialog.h"
#include "NetQuestionHelper.h"
#include "QuestionChatItemForm.h"
#include "QuestionChatNotice.h"
#include "QuestionChatTextForm.h"
#include "QuestionMessageManager.h"
#include "WindowedRows.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {

// New messages read from the store at a time, and the GUI time spent adding
// them before the event loop gets its turn.
const int kNewMessagesPerRead = 25;
const qint64 kAppendBudgetNs = 10 * 1000 * 1000;
// Messages listed at once when every message is listed (enough to fill the
// view), and read at a time after that.
const int kFirstListed = 20;
const int kListedPerRead = 25;
// While a long run is added at the newest message, the view moves on to the
// newest row at most this often (and once the run is in): each move makes
// the widgets of the rows then in view, which the next move gives up again.
const qint64 kFollowEveryMs = 250;
// Of a text the rows read what a bubble shows, and one character more so
// that the bubble knows there is more.
const int kShownChars = QuestionChatTextForm::maxShownChars + 1;

} // namespace

QuestionChatForm::QuestionChatForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionChatForm)
    , m_model(new QStandardItemModel(0, 1, this))
    , m_appendTimer(new QTimer(this))
    , m_listTimer(new QTimer(this))
    , m_fitTimer(new QTimer(this))
    , m_notice(new QuestionChatNotice(this))
{
    ui->setupUi(this);
    // The frame takes the width the chat is given: the scroll area has no
    // sideways bar, and a frame wider than the area (the smallest window
    // gives the chat less than the frame's designed least) would cut the
    // rows' right side, the teacher's avatar. The rows fit any width.
    ui->frameChat->setMinimumWidth(0);
    m_appendTimer->setSingleShot(true);
    m_appendTimer->setInterval(0);
    connect(m_appendTimer, &QTimer::timeout, this, &QuestionChatForm::onAppendTimer);
    m_listTimer->setSingleShot(true);
    m_listTimer->setInterval(0);
    connect(m_listTimer, &QTimer::timeout, this, &QuestionChatForm::onListTimer);
    m_fitTimer->setSingleShot(true);
    m_fitTimer->setInterval(0);
    connect(m_fitTimer, &QTimer::timeout, this, &QuestionChatForm::fitSliced);
    m_question.clear();
    m_model->setHorizontalHeaderLabels({QStringLiteral("内容")});
    // The headers go before the model comes: hidden, they are not measured.
    ui->tableChat->horizontalHeader()->hide();
    ui->tableChat->verticalHeader()->hide();
    ui->tableChat->setModel(m_model);
    ui->tableChat->horizontalHeader()->setStretchLastSection(true);
    ui->tableChat->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Only rows in and near the view keep their bubble widget; the others
    // get a new one when they come into view.
    m_window = new WindowedRows(ui->tableChat, liveRowLimit, this);
    m_window->setBuilder([this](int row) -> QWidget * {
        if (m_rows.size() != m_model->rowCount() || !m_rows.at(row).bubble)
            return nullptr;
        if (m_nearBudget >= 0) {
            const QPair<int, int> seen = m_window->visibleRows();
            if (row < seen.first || row > seen.second) {
                if (m_nearBudget == 0) {
                    m_fitTimer->start();
                    return nullptr;
                }
                --m_nearBudget;
            }
        }
        QuestionChatItemForm *form = buildRowForm(m_rows.at(row));
        learnRowHeight(form);
        ui->tableChat->setRowHeight(row, form->height());
        return form;
    });
    // A row that plays or waits for its voice file keeps its widget.
    m_window->setKeeper([this](QWidget *widget) {
        auto *form = static_cast<QuestionChatItemForm *>(widget);
        return form == m_playingRow || form == m_pendingRow || form->isPlaying();
    });
    // The newest row stays in view while the view is at the bottom, also
    // when the rows or the view change their height later on.
    QScrollBar *bar = ui->tableChat->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        m_stickToBottom = value >= bar->maximum() - 4;
        if (m_stickToBottom)
            forgetUnseen();
    });
    // New messages below while the teacher reads further up: a press on
    // the offer goes down to them.
    connect(ui->btnNewMessages, &QPushButton::clicked, this, [this] {
        const bool keyboard = window()->focusWidget() == ui->btnNewMessages;
        scrollToNewest();
        forgetUnseen();
        // pressed by the keyboard, the keyboard goes on to the newest message
        if (keyboard && m_model->rowCount() > 0) {
            ui->tableChat->setCurrentIndex(m_model->index(m_model->rowCount() - 1, 0));
            ui->tableChat->setFocus(Qt::OtherFocusReason);
        }
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (m_stickToBottom)
            bar->setValue(max);
    });
    // Text bubbles wrap to the chat's width: when it changes, the rows are
    // measured again.
    connect(ui->tableChat->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        const int width = ui->tableChat->viewport()->width();
        for (QWidget *widget : m_window->widgets()) {
            auto *form = static_cast<QuestionChatItemForm *>(widget);
            form->fitWidth(width);
            learnRowHeight(form);
        }
        QHeaderView *rows = ui->tableChat->verticalHeader();
        const bool painting = rows->updatesEnabled();
        rows->setUpdatesEnabled(false);
        for (int row = 0; row < m_rows.size() && row < m_model->rowCount(); ++row) {
            if (!m_rows.at(row).bubble)
                continue;
            QWidget *widget = m_window->widget(row);
            ui->tableChat->setRowHeight(row, widget ? widget->height() : rowHeight(m_rows.at(row)));
        }
        rows->setUpdatesEnabled(painting);
    });
    QuestionMessageManager *store = QuestionMessageManager::instance();
    connect(store, &QuestionMessageManager::newMessages, this, &QuestionChatForm::onNewMessages);
    connect(store, &QuestionMessageManager::revokeMessages, this, &QuestionChatForm::onMessagesRevoked);
}

QuestionChatForm::~QuestionChatForm()
{
    delete ui;
}

void QuestionChatForm::setQuestion(const QuestionItem &question)
{
    m_question = question;
}

void QuestionChatForm::setViewMode(int mode)
{
    m_viewMode = mode;
}

QTableView *QuestionChatForm::table() const
{
    return ui->tableChat;
}

QuestionChatItemForm *QuestionChatForm::rowForm(int row) const
{
    return qobject_cast<QuestionChatItemForm *>(m_window->widget(row));
}

int QuestionChatForm::liveRowCount() const
{
    return m_window->liveCount();
}

bool QuestionChatForm::isAddingNewMessages() const
{
    return m_appendTimer->isActive();
}

bool QuestionChatForm::isListing() const
{
    return m_listing;
}

QuestionChatItemForm *QuestionChatForm::playingRow() const
{
    return m_playingRow;
}

QuestionChatItemForm *QuestionChatForm::pendingRow() const
{
    return m_pendingRow;
}

void QuestionChatForm::showChat()
{
    stopPlaying();
    emit stopResource();
    removeAllRows();
    m_checkableCount = 0;
    m_shownQuestionId = m_question.id;
    on_btnMore_clicked();
    scrollToNewest();
}

void QuestionChatForm::scrollToNewest()
{
    // The view takes its new rows' heights into its scroll range later on
    // its own: it is made to now, so that the bottom is the new one.
    QMetaObject::invokeMethod(ui->tableChat, "updateGeometries");
    m_stickToBottom = true;
    ui->tableChat->scrollToBottom();
    m_window->fit();
}

template <typename Step>
void QuestionChatForm::withNearRowsSliced(Step step, int nearRows)
{
    m_nearBudget = nearRows;
    step();
    m_nearBudget = -1;
}

void QuestionChatForm::fitSliced()
{
    withNearRowsSliced([this] { m_window->fit(); });
}

void QuestionChatForm::showSelected(const QList<int> &ids)
{
    m_selectedIds = ids;
    reloadAll();
}

int QuestionChatForm::selectedMessages(QList<QuestionChatMsgItem> *out)
{
    QuestionMessageManager *store = QuestionMessageManager::instance();
    if (m_viewMode == 2)
        return store->loadMessages(m_question.id, out);
    if (m_selectedIds.isEmpty())
        return 0;
    QStringList ids;
    for (int id : qAsConst(m_selectedIds))
        ids << QString::number(id);
    return store->loadMessagesByIds(ids.join(QLatin1Char(',')), out);
}

int QuestionChatForm::reloadAll()
{
    if (m_followsStore) {
        disconnect(QuestionMessageManager::instance(), &QuestionMessageManager::newMessages,
                   this, &QuestionChatForm::onNewMessages);
        m_followsStore = false;
    }
    removeAllRows();
    m_checkableCount = 0;
    m_shownQuestionId = -1;
    ui->btnMore->hide();
    m_listAnchor = 0;
    m_listIds.clear();
    if (m_viewMode != 2) {
        m_listIds = m_selectedIds;
        std::sort(m_listIds.begin(), m_listIds.end());
        m_listIds.erase(std::unique(m_listIds.begin(), m_listIds.end()), m_listIds.end());
    }
    m_listing = m_viewMode == 2 || !m_listIds.isEmpty();
    m_unlistedChecked = true;
    if (!listMessages())
        m_listTimer->start();
    return m_model->rowCount();
}

void QuestionChatForm::onListTimer()
{
    if (nearRowsFirst() || !listMessages())
        m_listTimer->start();
}

bool QuestionChatForm::nearRowsFirst()
{
    // (Timers due together run in one turn of the event loop.)
    if (!m_fitTimer->isActive())
        return false;
    m_fitTimer->stop();
    fitSliced();
    return true;
}

bool QuestionChatForm::readUnlisted(QList<QuestionChatMsgItem> *out, int count, int *anchor, QList<int> *ids) const
{
    QuestionMessageManager *store = QuestionMessageManager::instance();
    if (m_viewMode != 2) {
        const int n = count < 0 ? ids->size() : qMin(count, ids->size());
        QStringList part;
        for (int i = 0; i < n; ++i)
            part << QString::number(ids->at(i));
        ids->erase(ids->begin(), ids->begin() + n);
        if (n > 0)
            store->loadMessagesByIds(part.join(QLatin1Char(',')), out);
        return ids->isEmpty();
    }
    const int n = count < 0 ? INT_MAX : count;
    const int read = store->loadPage(out, m_question.id, n, *anchor, m_viewMode, kShownChars);
    if (count < 0 || read < count)
        return true;
    // A page of messages that are not listed moves on as far as it read.
    *anchor = out->isEmpty() ? *anchor + count : out->last().msg_increase_id + 1;
    return false;
}

bool QuestionChatForm::listMessages()
{
    QElapsedTimer clock;
    clock.start();
    const bool first = m_model->rowCount() == 0;
    while (m_listing && (first || clock.nsecsElapsed() < kAppendBudgetNs)) {
        QList<QuestionChatMsgItem> part;
        // The first part fills the view, the later ones are small enough to
        // keep the window answering.
        const bool done = readUnlisted(&part, first ? kFirstListed : kListedPerRead, &m_listAnchor, &m_listIds);
        m_listing = !done;
        if (part.isEmpty())
            continue;
        const int at = m_model->rowCount();
        // The view stays at the top, or where the teacher has scrolled to
        // meanwhile, while rows come in below; the rows in view get their
        // widgets from the window.
        m_stickToBottom = false;
        insertMessages(at, part, Keep::None);
        for (int row = at; !m_unlistedChecked && row < m_rows.size(); ++row)
            m_rows[row].checked = false;
        if (first)
            break;
    }
    fitSliced();
    return !m_listing;
}

bool QuestionChatForm::checkable(const QuestionChatMsgItem &message)
{
    if (message.status == 3)
        return false;
    switch (message.content_type) {
    case 1:
    case 2:
    case 3:
    case 6:
        return true;
    default:
        return false;
    }
}

void QuestionChatForm::on_btnMore_clicked()
{
    if (m_viewMode != 1) {
        ui->btnMore->hide();
        return;
    }
    // older rows come in above: the view stays where the teacher looks
    m_stickToBottom = false;
    int anchor = -1;
    if (m_model->rowCount() > 0) {
        const int first = m_model->item(0)->data(IncreaseIdRole).toInt();
        if (first > 0)
            anchor = first;
    }
    QList<QuestionChatMsgItem> page;
    const int read = QuestionMessageManager::instance()->loadPage(&page, m_question.id, -pageSize, anchor,
                                                                  m_viewMode, kShownChars);
    insertMessages(0, page, Keep::Newest);
    ui->btnMore->setVisible(read >= pageSize);
    m_window->fit();
}

void QuestionChatForm::onNewMessages(const QList<QuestionChatMsgItem> *)
{
    showNewMessages();
}

bool QuestionChatForm::isAtBottom() const
{
    const QScrollBar *bar = ui->tableChat->verticalScrollBar();
    return bar->value() >= bar->maximum() - 4;
}

void QuestionChatForm::showNewMessages()
{
    if (m_model->rowCount() == 0 && m_viewMode == 1) {
        // nothing shown yet: the newest page, as when the question is chosen
        m_shownQuestionId = m_question.id;
        on_btnMore_clicked();
        scrollToNewest();
        return;
    }
    if (m_appendTimer->isActive())
        return; // the additions under way read on to the newest
    m_followBottom = isAtBottom();
    m_followClock.start();
    m_moveDue = false;
    if (appendNewMessages())
        tellArrived();
    else
        m_appendTimer->start();
}

void QuestionChatForm::onAppendTimer()
{
    if (nearRowsFirst() || !appendNewMessages())
        m_appendTimer->start();
    else
        tellArrived();
}

bool QuestionChatForm::appendNewMessages()
{
    if (m_moveDue) {
        // The view's move to the newest row makes the widgets of the rows
        // then in view: a turn of its own.
        m_moveDue = false;
        withNearRowsSliced([this] { scrollToNewest(); }, 0);
        m_followClock.restart();
        return m_runDone;
    }
    QuestionMessageManager *store = QuestionMessageManager::instance();
    QElapsedTimer clock;
    clock.start();
    const int rows = m_model->rowCount();
    int anchor = rows > 0 ? m_model->item(rows - 1)->data(IncreaseIdRole).toInt() + 1 : 0;
    bool done = false;
    bool added = false;
    // Between the moves to the newest row the view stays where it is, also
    // when the rows below it make its range grow.
    if (m_followBottom)
        m_stickToBottom = false;
    while (!done && clock.nsecsElapsed() < kAppendBudgetNs) {
        QList<QuestionChatMsgItem> messages;
        const int read =
            store->loadPage(&messages, m_question.id, kNewMessagesPerRead, anchor, m_viewMode, kShownChars);
        done = read < kNewMessagesPerRead;
        if (messages.isEmpty()) {
            anchor += kNewMessagesPerRead; // a page of unlisted messages
            continue;
        }
        anchor = messages.last().msg_increase_id + 1;
        // measured only: the rows in view get their widgets below
        insertMessages(m_model->rowCount(), messages, Keep::None);
        noteArrived(messages);
        added = true;
    }
    if (m_followBottom && (done || m_followClock.elapsed() >= kFollowEveryMs)) {
        // A few rows and the move share a turn; after a long part the move
        // comes in the next.
        if (!added || clock.nsecsElapsed() < kAppendBudgetNs / 2) {
            withNearRowsSliced([this] { scrollToNewest(); });
            m_followClock.restart();
            return done;
        }
        m_moveDue = true;
        m_runDone = done;
        return false;
    }
    if (added)
        fitSliced();
    return done;
}

void QuestionChatForm::onMessagesRevoked(int questionId, const QList<int> *numbers)
{
    if (questionId != m_question.id || m_model->rowCount() == 0 || !numbers)
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem *item = m_model->item(row);
        if (!numbers->contains(item->data(IncreaseIdRole).toInt()))
            continue;
        ui->tableChat->setRowHeight(row, 32);
        ChatRow &record = m_rows[row];
        if (!record.bubble)
            continue;
        record.bubble = false;
        item->setText(revokedText(record.message));
        item->setData(item->text(), Qt::AccessibleTextRole);
        item->setTextAlignment(Qt::AlignCenter);
        if (m_checkableCount > 0)
            --m_checkableCount;
        if (QuestionChatItemForm *form = rowForm(row)) {
            forgetRow(form);
            m_window->release(form);
        }
    }
    m_window->fit();
}

void QuestionChatForm::onRevokeMessage()
{
    auto *row = qobject_cast<QuestionChatItemForm *>(sender());
    if (!row)
        return;
    stopPlaying();
    emit stopResource();
    NetQuestionHelper::instance()->revokeQuestionMsg(m_question.id, m_question.stu_id, row->message());
    LoadingDialog::showLoading(500, nullptr);
}

void QuestionChatForm::checkedIds(QList<int> *out) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        const ChatRow &record = m_rows.at(row);
        if (record.message.content_type != 4 && record.bubble && record.checked)
            out->append(record.message.id);
    }
    if (m_listing && m_unlistedChecked) {
        // The messages not listed yet, as they will be.
        QList<QuestionChatMsgItem> rest;
        int anchor = m_listAnchor;
        QList<int> ids = m_listIds;
        readUnlisted(&rest, -1, &anchor, &ids);
        for (const QuestionChatMsgItem &message : qAsConst(rest)) {
            if (checkable(message))
                out->append(message.id);
        }
    }
}

void QuestionChatForm::setAllChecked(bool checked)
{
    // All records first, so that every state the rows report is the final one.
    bool widgetless = false;
    if (isListing() && m_unlistedChecked != checked) {
        m_unlistedChecked = checked;
        widgetless = true;
    }
    for (int row = 0; row < m_rows.size(); ++row) {
        ChatRow &record = m_rows[row];
        if (record.message.content_type == 4 || !record.bubble || record.checked == checked)
            continue;
        record.checked = checked;
        if (!rowForm(row))
            widgetless = true;
    }
    // A host answering a reported state may scroll the rows' widgets away.
    const QList<QWidget *> forms = m_window->widgets();
    for (QWidget *widget : forms) {
        if (m_window->rowOf(widget) >= 0)
            static_cast<QuestionChatItemForm *>(widget)->setChecked(checked);
    }
    if (widgetless)
        emitSelectState();
}

void QuestionChatForm::onCheckBoxStateChanged(int state)
{
    auto *form = qobject_cast<QuestionChatItemForm *>(sender());
    const int row = m_window->rowOf(form);
    if (row >= 0)
        m_rows[row].checked = state != Qt::Unchecked;
    emitSelectState();
}

void QuestionChatForm::emitSelectState()
{
    int n = 0;
    for (const ChatRow &record : qAsConst(m_rows))
        n += record.message.content_type != 4 && record.bubble && record.checked ? 1 : 0;
    if (m_listing && m_unlistedChecked) {
        // Rows still to come are ticked.
        emit selectStateChanged(n < m_checkableCount ? 1 : 2);
        return;
    }
    if (m_listing) {
        // Rows still to come are unticked.
        emit selectStateChanged(n == 0 ? 0 : 1);
        return;
    }
    emit selectStateChanged(n == 0 ? 0 : (n < m_checkableCount ? 1 : 2));
}
