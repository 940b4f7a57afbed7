// The chat's rows: each message's record, its row widget while it is in or
// near the view, and the row heights measured once per kind of row.
#include "QuestionChatForm.h"
#include "ui_QuestionChatForm.h"

#include "QuestionChatAudioForm.h"
#include "QuestionChatItemForm.h"
#include "QuestionChatNotice.h"
#include "QuestionChatTextForm.h"
#include "WindowedRows.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTimer>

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

void QuestionChatForm::noteArrived(const QList<QuestionChatMsgItem> &messages)
{
    for (const QuestionChatMsgItem &message : messages) {
        if (message.talker_type == QuestionChatMsgItem::Teacher || accessibleText(message).isEmpty())
            continue;
        ++m_arrived;
        m_arrivedLast = message;
    }
}

void QuestionChatForm::tellArrived()
{
    if (m_arrived == 0)
        return;
    if (!m_followBottom) {
        m_unseen += m_arrived;
        ui->btnNewMessages->setText(QStringLiteral("%1条新消息 ↓").arg(m_unseen));
        ui->btnNewMessages->setAccessibleName(QStringLiteral("%1条新消息").arg(m_unseen));
        ui->btnNewMessages->show();
    }
    // a long message is told by its beginning
    const QString text = QuestionChatTextForm::cutText(accessibleText(m_arrivedLast), toldChars);
    if (m_arrived == 1)
        m_notice->tell(QStringLiteral("%1发来新消息：%2").arg(m_arrivedLast.talker_name, text));
    else
        m_notice->tell(QStringLiteral("%1发来%2条新消息，最新一条：%3").arg(m_arrivedLast.talker_name).arg(m_arrived).arg(text));
    m_arrived = 0;
}

void QuestionChatForm::forgetUnseen()
{
    m_unseen = 0;
    ui->btnNewMessages->hide();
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
    m_listTimer->stop();
    m_fitTimer->stop();
    m_listing = false;
    m_arrived = 0;
    forgetUnseen();
    m_playingRow = nullptr;
    m_pendingRow = nullptr;
    WindowedRows::Batch batch(m_window);
    m_rows.clear();
    m_model->removeRows(0, m_model->rowCount());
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
