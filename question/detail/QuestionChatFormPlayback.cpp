// The chat's voice and video messages: fetching a voice file into the
// cache, asking for the player and following what it plays in the bubbles.
#include "QuestionChatForm.h"

#include "FileCache.h"
#include "FileDownloader.h"
#include "LoadingDialog.h"
#include "QuestionChatItemForm.h"
#include "StyledMessageBox.h"

#include <QDebug>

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
