/*
 * Downloads pictures on the thread that owns this object. Each fetch() starts a FileDownloader
 * writing to the path plus ".temp", tracked by URL in m_downloads, and onResult() reports
 * fetched() once it ends. The network manager is made on first use so that it lives in that same
 * thread.
 */
#include "PictureFetcher.h"

#include "FileDownloader.h"

#include <QFile>
#include <QNetworkAccessManager>

namespace {
const char kTempSuffix[] = ".temp";

void removePartial(const QString &temp)
{
    if (temp.endsWith(QLatin1String(kTempSuffix)) && QFile::exists(temp))
        QFile::remove(temp);
}
} // namespace

PictureFetcher::~PictureFetcher()
{
    // Downloads cut short by the loader's end: their partial files go.
    const QList<FileDownloader *> running = m_downloads.values();
    // Emptied first, so a result sent while a download is being deleted finds no entry and is
    // ignored.
    m_downloads.clear();
    for (FileDownloader *download : running) {
        const QString temp = download->filePath();
        delete download;
        removePartial(temp);
    }
}

void PictureFetcher::fetch(const QString &url, const QString &path)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    auto *download = new FileDownloader(m_network, this);
    // A second fetch of the same URL replaces the entry, and the older download's result is then
    // ignored.
    m_downloads.insert(url, download);
    connect(download, &FileDownloader::result, this,
            [this, download, url](bool ok, const QString &) { onResult(download, url, ok); });
    download->setUrl(url);
    download->setFilePath(path + QLatin1String(kTempSuffix));
    download->start();
}

void PictureFetcher::onResult(FileDownloader *download, const QString &url, bool ok)
{
    if (m_downloads.value(url) != download)
        return;
    m_downloads.remove(url);
    download->deleteLater();
    const QString temp = download->filePath();
    if (ok)
        ok = download->finishFile();
    // Nothing partial stays behind.
    if (!ok)
        removePartial(temp);
    emit fetched(url, ok);
}
