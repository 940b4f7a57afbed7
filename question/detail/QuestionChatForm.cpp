#include "QuestionChatForm.h"
#include "ui_QuestionChatForm.h"

#include "FileCache.h"
#include "FileDownloader.h"
#include "LoadingDialog.h"
#include "NetQuestionHelper.h"
#include "QuestionChatItemForm.h"
#include "QuestionMessageManager.h"
#include "StyledMessageBox.h"

#include <QDebug>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>

QuestionChatForm::QuestionChatForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::QuestionChatForm)
    , m_model(new QStandardItemModel(0, 1, this))
{
    ui->setupUi(this);
    m_question.clear();
    m_model->setHorizontalHeaderLabels({QStringLiteral("内容")});
    ui->tableChat->setModel(m_model);
    ui->tableChat->horizontalHeader()->hide();
    ui->tableChat->horizontalHeader()->setStretchLastSection(true);
    ui->tableChat->verticalHeader()->hide();
    ui->tableChat->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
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
    return qobject_cast<QuestionChatItemForm *>(ui->tableChat->indexWidget(m_model->index(row, 0)));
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
    m_playingRow = nullptr;
    m_pendingRow = nullptr;
    m_model->removeRows(0, m_model->rowCount());
}

void QuestionChatForm::showChat()
{
    stopPlaying();
    emit stopResource();
    removeAllRows();
    m_checkableCount = 0;
    on_btnMore_clicked();
    ui->tableChat->scrollToBottom();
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
    QList<QuestionChatMsgItem> messages;
    selectedMessages(&messages);
    m_model->insertRows(0, messages.size());
    for (int i = 0; i < messages.size(); ++i)
        addMessageRow(i, messages.at(i));
    ui->btnMore->hide();
    return messages.size();
}

void QuestionChatForm::addMessageRow(int row, const QuestionChatMsgItem &message)
{
    auto *item = new QStandardItem;
    item->setData(message.msg_increase_id, IncreaseIdRole);
    item->setData(message.content_type, ContentTypeRole);
    item->setData(message.id, IdRole);
    item->setEditable(false);
    m_model->setItem(row, 0, item);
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
        auto *form = new QuestionChatItemForm(this);
        connect(form, &QuestionChatItemForm::btnPlayClicked, this, &QuestionChatForm::onBtnPlayClicked);
        connect(form, &QuestionChatItemForm::showReferMsg, this, &QuestionChatForm::showReferMsg);
        connect(form, &QuestionChatItemForm::checkBoxStateChanged, this, &QuestionChatForm::onCheckBoxStateChanged);
        form->setMessage(message, m_viewMode);
        ui->tableChat->setRowHeight(row, form->height());
        ui->tableChat->setIndexWidget(item->index(), form);
        connect(form, &QuestionChatItemForm::revokeMessage, this, &QuestionChatForm::onRevokeMessage);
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

void QuestionChatForm::on_btnMore_clicked()
{
    if (m_viewMode != 1) {
        ui->btnMore->hide();
        return;
    }
    int anchor = -1;
    if (m_model->rowCount() > 0) {
        const int first = m_model->item(0)->data(IncreaseIdRole).toInt();
        if (first > 0)
            anchor = first;
    }
    QList<QuestionChatMsgItem> page;
    const int read = QuestionMessageManager::instance()->loadPage(&page, m_question.id, -pageSize, anchor, m_viewMode);
    m_model->insertRows(0, page.size());
    for (int i = 0; i < page.size(); ++i)
        addMessageRow(i, page.at(i));
    ui->btnMore->setVisible(read >= pageSize);
}

void QuestionChatForm::onNewMessages(const QList<QuestionChatMsgItem> *)
{
    int anchor = 0;
    if (m_model->rowCount() > 0)
        anchor = m_model->item(m_model->rowCount() - 1)->data(IncreaseIdRole).toInt() + 1;
    QList<QuestionChatMsgItem> messages;
    QuestionMessageManager *store = QuestionMessageManager::instance();
    while (store->loadPage(&messages, m_question.id, 100, anchor, m_viewMode) >= 100)
        anchor += 100;
    if (messages.isEmpty())
        return;
    const int first = m_model->rowCount();
    m_model->insertRows(first, messages.size());
    for (int i = 0; i < messages.size(); ++i)
        addMessageRow(first + i, messages.at(i));
    ui->tableChat->scrollToBottom();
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
        QuestionChatItemForm *form = rowForm(row);
        if (!form)
            continue;
        item->setText(revokedText(form->message()));
        item->setTextAlignment(Qt::AlignCenter);
        forgetRow(form);
        if (m_checkableCount > 0)
            --m_checkableCount;
        ui->tableChat->setIndexWidget(item->index(), nullptr);
    }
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
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->item(row)->data(ContentTypeRole).toInt() == 4)
            continue;
        QuestionChatItemForm *form = rowForm(row);
        if (form && form->isChecked())
            out->append(m_model->item(row)->data(IdRole).toInt());
    }
}

void QuestionChatForm::setAllChecked(bool checked)
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->item(row)->data(ContentTypeRole).toInt() == 4)
            continue;
        if (QuestionChatItemForm *form = rowForm(row))
            form->setChecked(checked);
    }
}

void QuestionChatForm::onCheckBoxStateChanged(int)
{
    QList<int> ids;
    checkedIds(&ids);
    const int n = ids.size();
    emit selectStateChanged(n == 0 ? 0 : (n < m_checkableCount ? 1 : 2));
}
