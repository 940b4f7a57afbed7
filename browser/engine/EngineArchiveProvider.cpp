#include "EngineArchiveProvider.h"

#include <QUrl>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {
constexpr int kCachedFileLimit = 2 * 1024 * 1024;
}

EngineArchiveProvider::EngineArchiveProvider(const QString &urlPath, const QString &archivePath,
                                             const QString &password)
    : m_urlPath(urlPath), m_password(password.toUtf8())
{
    auto zip = std::make_unique<QuaZip>(archivePath);
    if (!zip->open(QuaZip::mdUnzip))
        return;
    const QStringList names = zip->getFileNameList();
    for (const QString &name : names) {
        if (!name.endsWith(QLatin1Char('/')))
            m_names.insert(name);
    }
    m_zip = std::move(zip);
}

EngineArchiveProvider::~EngineArchiveProvider() = default;

bool EngineArchiveProvider::onRequest(const EngineResourceRequest &request, EngineResourceResponse *response)
{
    if (!m_zip || !request.filteredUrl.startsWith(m_urlPath))
        return false;
    const QString name = QUrl::fromPercentEncoding(request.filteredUrl.mid(m_urlPath.size()).toUtf8());
    if (!m_names.contains(name))
        return false;

    QByteArray data;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto cached = m_cache.constFind(name);
        if (cached != m_cache.constEnd()) {
            data = cached.value();
        } else {
            if (!m_zip->setCurrentFile(name))
                return false;
            QuaZipFile file(m_zip.get());
            const bool opened = m_password.isEmpty() ? file.open(QIODevice::ReadOnly)
                                                     : file.open(QIODevice::ReadOnly, m_password.constData());
            if (!opened)
                return false;
            data = file.readAll();
            file.close();
            if (file.getZipError() != UNZ_OK)
                return false;
            if (data.size() <= kCachedFileLimit)
                m_cache.insert(name, data);
        }
    }
    response->status = 200;
    response->statusText = "OK";
    response->mimeType = m_mime.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name().toUtf8();
    response->body = data;
    return true;
}
