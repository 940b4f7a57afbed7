#include "FileDownloader.h"

#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

FileDownloader::FileDownloader(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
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
    m_file = new QFile(m_filePath, this);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_done = true;
        emit result(false, QStringLiteral("创建更新文件失败！\n") + m_file->errorString());
        return;
    }
    QNetworkRequest request{QUrl(m_url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    m_reply = m_manager->get(request);
    connect(m_reply.data(), &QNetworkReply::finished, this, &FileDownloader::onReplyFinished);
    connect(m_reply.data(), &QNetworkReply::downloadProgress, this, &FileDownloader::updateDataReadProgress);
}

// Ends the download with one failure and removes the partial file.
void FileDownloader::fail(const QString &message)
{
    m_done = true;
    if (m_reply) {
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
    if (!writeAvailable())
        return;
    emit downloadProgress(received, total);
}

void FileDownloader::onReplyFinished()
{
    if (m_done || !m_reply)
        return;
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("网络超时！code 402"));
        return;
    }
    if (!writeAvailable())
        return;
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 size = m_file->size();
    // Without a length the body is whole once the reply ended without error.
    const bool whole = size > 0 && (!announced.isValid() || announced.toLongLong() == size);
    if (!whole) {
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
    if (m_filePath.endsWith(suffix))
        m_filePath.chop(suffix.size());
    qDebug() << "m_FilePath-----:" << m_filePath;
    if (m_file->fileName() == m_filePath)
        return m_file->exists();
    QFile::remove(m_filePath);
    return m_file->rename(m_filePath);
}
