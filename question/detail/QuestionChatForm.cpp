#include "QuestionChatForm.h"
#include "ui_QuestionChatForm.h"

#include "FileCache.h"
#include "QuestionChatAudioForm.h"
#include "FileDownloader.h"
#include "LoadingDialog.h"
#include "NetQuestionHelper.h"
#include "QuestionChatItemForm.h"
#include "QuestionChatTextForm.h"
#include "QuestionMessageManager.h"
#include "StyledMessageBox.h"
#include "WindowedRows.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>

namespace {

// New messages read from the store at a time, and the GUI time spent adding
// them before the event loop gets its turn.
const int kNewMessagesPerRead = 50;
const qint64 kAppendBudgetNs = 10 * 1000 * 1000;
// Of a text the rows read what a bubble shows, and one character more so
// that the bubble knows there is more.
const int kShownChars = QuestionChatTextForm::maxShownChars + 1;

} // namespace

QuestionChatForm::QuestionChatForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionChatForm)
    , m_model(new QStandardItemModel(0, 1, this))
    , m_appendTimer(new QTimer(this))
{
    ui->setupUi(this);
    m_appendTimer->setSingleShot(true);
    m_appendTimer->setInterval(0);
    connect(m_appendTimer, &QTimer::timeout, this, &QuestionChatForm::onAppendTimer);
    m_question.clear();
    m_model->setHorizontalHeaderLabels({QStringLiteral("内容")});
    ui->tableChat->setModel(m_model);
    ui->tableChat->horizontalHeader()->hide();
    ui->tableChat->horizontalHeader()->setStretchLastSection(true);
    ui->tableChat->verticalHeader()->hide();
    ui->tableChat->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Only rows in and near the view keep their bubble widget; the others
    // get a new one when they come into view.
    m_window = new WindowedRows(ui->tableChat, liveRowLimit, this);
    m_window->setBuilder([this](int row) -> QWidget * {
        if (m_rows.size() != m_model->rowCount() || !m_rows.at(row).bubble)
            return nullptr;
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
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { m_stickToBottom = value >= bar->maximum() - 4; });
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

QuestionChatItemForm *QuestionChatForm::playingRow() const
{
    return m_playingRow;
}

QuestionChatItemForm *QuestionChatForm::pendingRow() const
{
    return m_pendingRow;
}

QString QuestionChatForm::revokedText(const QuestionChatMsgItem &message)
{
    const QString who = message.talker_type == 1 ? QStringLiteral("您") : message.talker_name;
    return who + QStringLiteral("撤回了一条消息");
}

// What a screen reader says for a row: rows far out of view have no widget,
// so the item itself carries the message.
QString QuestionChatForm::accessibleText(const QuestionChatMsgItem &message)
{
    if (message.status == 3)
        return revokedText(message);
    switch (message.content_type) {
    case 1:
        return message.content;
    case 2:
        return QStringLiteral("[语音 %1]").arg(QuestionChatAudioForm::timeText(message.content_length));
    case 3:
        return QStringLiteral("[视频 %1]").arg(QuestionChatAudioForm::timeText(message.content_length));
    case 6:
        return QStringLiteral("[聊天记录]");
    default:
        return QString();
    }
}

void QuestionChatForm::forgetRow(QuestionChatItemForm *row)
{
    if (!row)
        return;
    if (m_playingRow == row) {
        m_playingRow = nullptr;
        m_audioUrl.clear();
        emit stopResource();
    }
    if (m_pendingRow == row)
        m_pendingRow = nullptr;
}

void QuestionChatForm::removeAllRows()
{
    m_appendTimer->stop();
    m_playingRow = nullptr;
    m_pendingRow = nullptr;
    WindowedRows::Batch batch(m_window);
    m_rows.clear();
    m_model->removeRows(0, m_model->rowCount());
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
    QList<QuestionChatMsgItem> messages;
    selectedMessages(&messages);
    // The view stays at the top.
    insertMessages(0, messages, Keep::Oldest);
    ui->btnMore->hide();
    m_window->fit();
    return messages.size();
}

// Inserts the messages as rows from `at` on. Only the newest (or oldest)
// liveRowLimit rows of a long batch get their widget, the others are measured
// and get one when they come into view.
void QuestionChatForm::insertMessages(int at, const QList<QuestionChatMsgItem> &messages, Keep keep)
{
    const int n = messages.size();
    if (n == 0)
        return;
    // The items go in with their rows: an item set into a row already in
    // the model makes the view revisit every row.
    QList<QStandardItem *> items;
    items.reserve(n);
    for (int i = 0; i < n; ++i) {
        m_rows.insert(at + i, ChatRow());
        const QuestionChatMsgItem &message = messages.at(i);
        auto *item = new QStandardItem;
        item->setData(message.msg_increase_id, IncreaseIdRole);
        item->setData(message.content_type, ContentTypeRole);
        item->setData(message.id, IdRole);
        item->setData(accessibleText(message), Qt::AccessibleTextRole);
        item->setData(message.talker_name, Qt::AccessibleDescriptionRole);
        item->setEditable(false);
        items.append(item);
    }
    m_model->invisibleRootItem()->insertRows(at, items);
    // Row heights set one by one would each have the header find the row's
    // place again: it only takes them in while it does not paint.
    QHeaderView *rows = ui->tableChat->verticalHeader();
    const bool painting = rows->updatesEnabled();
    rows->setUpdatesEnabled(false);
    for (int i = 0; i < n; ++i) {
        const bool widget = keep == Keep::Newest ? i >= n - liveRowLimit
            : keep == Keep::Oldest               ? i < liveRowLimit
                                                 : false;
        addMessageRow(at + i, messages.at(i), widget);
    }
    rows->setUpdatesEnabled(painting);
}

void QuestionChatForm::addMessageRow(int row, const QuestionChatMsgItem &message, bool keepWidget)
{
    QStandardItem *item = m_model->item(row);
    ChatRow &record = m_rows[row];
    record.message = message;
    if (message.status == 3) {
        item->setText(revokedText(message));
        item->setTextAlignment(Qt::AlignCenter);
        ui->tableChat->setRowHeight(row, 32);
        return;
    }
    switch (message.content_type) {
    case 1:
    case 2:
    case 3:
    case 6: {
        record.bubble = true;
        if (keepWidget)
            placeRowForm(row, buildRowForm(record));
        else
            ui->tableChat->setRowHeight(row, rowHeight(record));
        // Only rows that can be ticked count towards "all ticked".
        ++m_checkableCount;
        break;
    }
    case 4:
        ui->tableChat->setRowHidden(row, true);
        break;
    default:
        break;
    }
}

QuestionChatItemForm *QuestionChatForm::buildRowForm(const ChatRow &record)
{
    auto *form = new QuestionChatItemForm(this);
    form->setMessage(record.message, m_viewMode);
    form->fitWidth(ui->tableChat->viewport()->width());
    // Before the row is connected: restoring a tick is no tick of the teacher's.
    if (!record.checked)
        form->setChecked(false);
    connect(form, &QuestionChatItemForm::btnPlayClicked, this, &QuestionChatForm::onBtnPlayClicked);
    connect(form, &QuestionChatItemForm::showReferMsg, this, &QuestionChatForm::showReferMsg);
    connect(form, &QuestionChatItemForm::checkBoxStateChanged, this, &QuestionChatForm::onCheckBoxStateChanged);
    connect(form, &QuestionChatItemForm::revokeMessage, this, &QuestionChatForm::onRevokeMessage);
    return form;
}

QString QuestionChatForm::heightKey(const QuestionChatMsgItem &m, int textHeight) const
{
    const QString side = QStringLiteral("%1/%2/%3/").arg(m.content_type).arg(m.talker_type).arg(m_viewMode);
    switch (m.content_type) {
    case QuestionChatMsgItem::Audio:
    case QuestionChatMsgItem::Video:
        return side; // bubbles of one size
    case QuestionChatMsgItem::Text: {
        // texts as high as each other make rows as high as each other
        if (textHeight < 0) {
            auto *measure = qobject_cast<QuestionChatTextForm *>(m_textMeasure.data());
            if (!measure)
                return QString();
            textHeight = measure->textHeight(m.content);
        }
        return side + QString::number(textHeight);
    }
    default:
        return QString();
    }
}

void QuestionChatForm::learnRowHeight(QuestionChatItemForm *form)
{
    const QuestionChatMsgItem &m = form->message();
    auto *text = qobject_cast<QuestionChatTextForm *>(form->bubble());
    if (text && !m_textMeasure) {
        // a bubble made as every bubble is, kept (hidden) to measure texts
        QuestionChatMsgItem blank = m;
        blank.content.clear();
        m_textMeasure = new QuestionChatTextForm(blank, text->parentWidget());
        m_textMeasure->hide();
        m_textMeasure->setParent(this);
        m_textMeasure->hide();
    }
    // texts are measured at the width of the rows shown
    if (text && m_textMeasure)
        static_cast<QuestionChatTextForm *>(m_textMeasure.data())->setWidthLimit(text->widthLimit());
    const QString key = heightKey(m, text ? text->shownTextHeight() : -1);
    if (!key.isEmpty() && !m_rowHeights.contains(key))
        m_rowHeights.insert(key, form->height());
}

int QuestionChatForm::rowHeight(const ChatRow &record)
{
    const QString key = heightKey(record.message);
    const auto known = key.isEmpty() ? m_rowHeights.constEnd() : m_rowHeights.constFind(key);
    if (known != m_rowHeights.constEnd())
        return known.value();
    QuestionChatItemForm *form = buildRowForm(record);
    learnRowHeight(form);
    const int height = form->height();
    delete form;
    return height;
}

void QuestionChatForm::placeRowForm(int row, QuestionChatItemForm *form)
{
    learnRowHeight(form);
    ui->tableChat->setRowHeight(row, form->height());
    m_window->place(row, form);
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
    if (!appendNewMessages())
        m_appendTimer->start();
}

void QuestionChatForm::onAppendTimer()
{
    if (!appendNewMessages())
        m_appendTimer->start();
}

bool QuestionChatForm::appendNewMessages()
{
    QuestionMessageManager *store = QuestionMessageManager::instance();
    QElapsedTimer clock;
    clock.start();
    const int rows = m_model->rowCount();
    int anchor = rows > 0 ? m_model->item(rows - 1)->data(IncreaseIdRole).toInt() + 1 : 0;
    bool done = false;
    bool added = false;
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
        added = true;
    }
    if (added) {
        if (m_followBottom)
            scrollToNewest();
        else
            m_window->fit();
    }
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

void QuestionChatForm::onBtnPlayClicked(int type, QString url)
{
    auto *row = qobject_cast<QuestionChatItemForm *>(sender());
    if (!row)
        return;
    if (type == 0 && !row->isPlaying()) {
        // The bubble was switched off.
        if (m_playingRow == row) {
            m_playingRow = nullptr;
            m_audioUrl.clear();
        }
        emit stopResource();
        return;
    }
    // A press that supersedes one still waiting for its voice file leaves
    // that bubble idle again; the late file is not played.
    if (m_download && m_pendingRow && m_pendingRow != row) {
        m_pendingRow->setPlaying(false);
        if (m_playingRow == m_pendingRow)
            m_playingRow = nullptr;
    }
    m_audioUrl = url;
    m_pendingRow = row;
    if (!m_playingRow)
        m_playingRow = row;
    if (type != 0) {
        startPlay(false, url);
        return;
    }
    FileCache *cache = FileCache::instance();
    if (cache->contains(url)) {
        startPlay(true, cache->filePath(url));
        return;
    }
    const QString path = cache->preparePath(url);
    if (path.isEmpty()) {
        onDownloadAudioFinished(false, url, QByteArray(), QString());
        return;
    }
    // The voice file goes through a temporary name into the cache; an
    // answer that is no voice file (a refused or missing URL) is a failure
    // and leaves nothing behind.
    auto *download = new FileDownloader(this);
    m_download = download;
    download->setUrl(url);
    download->setKind(KivReplyLimit::Voice);
    download->setFilePath(path + QStringLiteral(".temp"));
    connect(download, &FileDownloader::result, this, [this, download, url](bool ok, const QString &message) {
        download->deleteLater();
        if (m_download == download)
            m_download = nullptr;
        if (ok)
            ok = download->finishFile();
        onDownloadAudioFinished(ok, url, QByteArray(), message);
    });
    download->start();
    LoadingDialog::showLoading(500, nullptr);
}

void QuestionChatForm::onDownloadAudioFinished(bool ok, QString url, QByteArray data, QString error)
{
    qDebug() << "onDownloadAudioFinished:" << url << error;
    if (url != m_audioUrl)
        return;
    LoadingDialog::hideLoading();
    FileCache *cache = FileCache::instance();
    if (ok && !data.isEmpty())
        ok = cache->save(url, data);
    if (ok && cache->contains(url)) {
        startPlay(true, cache->filePath(url));
        return;
    }
    if (m_pendingRow)
        m_pendingRow->setPlaying(false);
    if (m_playingRow == m_pendingRow)
        m_playingRow = nullptr;
    m_audioUrl.clear();
    StyledMessageBox::showMessage(QStringLiteral("警告"), QStringLiteral("下载声音文件失败。"), 2,
                                  QStringLiteral("确定"), QStringLiteral("取消"));
}

void QuestionChatForm::startPlay(bool isAudio, const QString &source)
{
    bool ok = false;
    emit askStartPlay(ok);
    if (ok) {
        m_playingRow = m_pendingRow;
        emit playResource(isAudio, source);
    } else if (m_pendingRow) {
        m_pendingRow->setPlaying(false);
    }
}

void QuestionChatForm::stopPlaying()
{
    if (!m_playingRow)
        return;
    m_playingRow->setPlaying(false);
    const QVariant duration = m_playingRow->property("duration");
    if (duration.isValid())
        m_playingRow->setRemaining(duration.toLongLong());
    else
        m_playingRow->showDuration();
    m_audioUrl.clear();
    m_playingRow = m_playingRow == m_pendingRow ? nullptr : m_pendingRow.data();
}

void QuestionChatForm::updatePlayProgress(qint64 position, qint64 duration)
{
    if (!m_playingRow)
        return;
    m_playingRow->setRemaining(duration - position);
    m_playingRow->setProperty("duration", duration);
}

void QuestionChatForm::checkedIds(QList<int> *out) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        const ChatRow &record = m_rows.at(row);
        if (record.message.content_type != 4 && record.bubble && record.checked)
            out->append(record.message.id);
    }
}

void QuestionChatForm::setAllChecked(bool checked)
{
    // All records first, so that every state the rows report is the final one.
    bool widgetless = false;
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
    QList<int> ids;
    checkedIds(&ids);
    const int n = ids.size();
    emit selectStateChanged(n == 0 ? 0 : (n < m_checkableCount ? 1 : 2));
}
