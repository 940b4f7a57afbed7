/*
 * Downloads one URL into a local file, bounded in size by KivReplyLimit for its kind. start()
 * checks the address and opens the file, and send() issues the GET. Data is written as readyRead
 * and downloadProgress arrive, and onReplyFinished() decides between success, one retry and
 * failure. Each end sets m_done, which turns later reply signals into no-ops, and emits result()
 * once. finishFile() afterwards moves a file named with ".temp" to its final name.
 */
#include "FileDownloader.h"

#include "KivAccessManager.h"
#include "KvLog.h"

#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

FileDownloader::FileDownloader(QObject *parent)
    : QObject(parent)
    , m_manager(new KivAccessManager(this))
{
}

FileDownloader::FileDownloader(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
{
}

FileDownloader::~FileDownloader()
{
    if (m_reply)
        m_reply->deleteLater();
    if (m_file) {
        m_file->close();
        m_file->deleteLater();
    }
}

void FileDownloader::setUrl(const QString &url)
{
    m_url = url;
}

void FileDownloader::setFilePath(const QString &path)
{
    m_filePath = path;
}

void FileDownloader::start()
{
    m_done = false;
    const QUrl url(m_url);
    // A refused address still reports through result(), so the caller hears one outcome either
    // way.
    if (!KivReplyLimit::isWebAddress(url)) {
        // a server's word never makes us copy a local file or resource
        KV_WARN("download refused: %s is no web address", qPrintable(url.scheme()));
        m_done = true;
        emit result(false, QStringLiteral("下载地址无效！"));
        return;
    }
    m_file = new QFile(m_filePath, this);
    // Truncate clears whatever an earlier attempt left at this path.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_done = true;
        emit result(false, QStringLiteral("创建更新文件失败！\n") + m_file->errorString());
        return;
    }
    // Each start() allows one more request for a body that ended short.
    m_retried = false;
    send();
}

void FileDownloader::send()
{
    const QUrl url(m_url);
    QNetworkRequest request{url};
    // Redirects stay on the web: Qt follows only those to http and https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    request.setAttribute(KivAccessManager::ReplyLimitAttribute, KivReplyLimit::bytes(m_kind));
    m_reply = m_manager->get(request);
    // The bound is kept here whatever manager fetches (a shared one may not
    // bound replies): against the announced length, and as bytes arrive.
    m_reply->setReadBufferSize(kReadBuffer);
    connect(m_reply.data(), &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        // Example: a reply announcing 20 MB against a 10 MB bound stops before any of its body is
        // written.
        if (!m_done && length.isValid() && length.toLongLong() > KivReplyLimit::bytes(m_kind))
            tooLarge();
    });
    connect(m_reply.data(), &QNetworkReply::readyRead, this, [this] {
        if (!m_done && m_reply)
            writeAvailable();
    });
    connect(m_reply.data(), &QNetworkReply::finished, this, &FileDownloader::onReplyFinished);
    connect(m_reply.data(), &QNetworkReply::downloadProgress, this, &FileDownloader::updateDataReadProgress);
}

void FileDownloader::tooLarge()
{
    KV_WARN("download of %s stopped: larger than %s", qPrintable(m_url), qPrintable(KivReplyLimit::text(m_kind)));
    fail(QStringLiteral("文件过大（超过 %1），已停止下载").arg(KivReplyLimit::text(m_kind)));
}

// Ends the download with one failure and removes the partial file.
void FileDownloader::fail(const QString &message)
{
    m_done = true;
    if (m_reply) {
        // Disconnecting before abort() keeps the reply's finishing signals from reaching
        // onReplyFinished again.
        m_reply->disconnect(this);
        m_reply->abort();
    }
    m_file->close();
    m_file->remove();
    emit result(false, message);
}

bool FileDownloader::writeAvailable()
{
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return true;
    // The bound counts what is already on disk: with 9.5 MB written, a 1 MB chunk against a 10 MB
    // bound stops the download and writes nothing.
    if (m_file->size() + data.size() > KivReplyLimit::bytes(m_kind)) {
        tooLarge();
        return false;
    }
    const qint64 written = m_file->write(data);
    m_file->flush();
    if (written < data.size()) {
        fail(QStringLiteral("写入文件失败！\n") + m_file->errorString());
        return false;
    }
    return true;
}

void FileDownloader::updateDataReadProgress(qlonglong received, qlonglong total)
{
    if (m_done || !m_reply)
        return;
    // downloadProgress drains the reply as well as readyRead does; after a failed write no
    // progress is reported.
    if (!writeAvailable())
        return;
    emit downloadProgress(received, total);
}

void FileDownloader::onReplyFinished()
{
    if (m_done || !m_reply)
        return;
    // A reply cut off by the manager's own bound is reported as too large rather than as a network
    // error.
    if (KivAccessManager::replyTooLarge(m_reply)) {
        tooLarge();
        return;
    }
    // Each reply error ends with the same text; only refused schemes and insecure redirects are
    // also logged.
    if (m_reply->error() != QNetworkReply::NoError) {
        if (m_reply->error() == QNetworkReply::ProtocolUnknownError
            || m_reply->error() == QNetworkReply::InsecureRedirectError)
            KV_WARN("download of %s refused: %s", qPrintable(m_url), qPrintable(m_reply->errorString()));
        fail(QStringLiteral("网络超时！code 402"));
        return;
    }
    // Bytes still buffered when the reply finished are written before the size is checked.
    if (!writeAvailable())
        return;
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 size = m_file->size();
    // Without a length the body is whole once the reply ended without error.
    const bool whole = size > 0 && (!announced.isValid() || announced.toLongLong() == size);
    if (!whole) {
        // A body that ended short without an error is asked for once more
        // before the download fails: on a busy machine a reply has been seen
        // to end short now and then.
        const QString detail = QStringLiteral("%1 of %2 bytes, status %3, from %4")
                                   .arg(size)
                                   .arg(announced.isValid() ? announced.toString() : QStringLiteral("unknown"))
                                   .arg(m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
                                   .arg(m_reply->url().toString());
        if (!m_retried) {
            KV_WARN("download of %s ended short (%s): asking once more", qPrintable(m_url), qPrintable(detail));
            m_retried = true;
            // The old reply is disconnected and the file emptied before asking again, so the
            // second body is written from the start.
            m_reply->disconnect(this);
            m_reply->deleteLater();
            m_file->resize(0);
            m_file->seek(0);
            send();
            return;
        }
        KV_WARN("download of %s ended short again (%s)", qPrintable(m_url), qPrintable(detail));
        fail(QStringLiteral("网络超时！code 400"));
        return;
    }
    m_done = true;
    m_file->close();
    emit result(true, QString());
}

bool FileDownloader::finishFile()
{
    if (!m_file)
        return false;
    if (m_file->isOpen())
        m_file->close();
    qDebug() << "m_FilePath-----:" << m_filePath;
    const QString suffix = QStringLiteral(".temp");
    // m_filePath loses its ".temp" ending; the downloaded file keeps the name it was opened with
    // until it is renamed to m_filePath.
    if (m_filePath.endsWith(suffix))
        m_filePath.chop(suffix.size());
    qDebug() << "m_FilePath-----:" << m_filePath;
    // A path without a ".temp" ending is already final, so success is just that the file exists.
    if (m_file->fileName() == m_filePath)
        return m_file->exists();
    // Any file at the final name is removed first because rename does not overwrite.
    QFile::remove(m_filePath);
    return m_file->rename(m_filePath);
}
