#pragma once

#include "EngineResource.h"

#include <QHash>
#include <QMimeDatabase>
#include <QSet>

#include <memory>
#include <mutex>

class QuaZip;

// Serves the files of a zip archive under one URL path: a request for
// <urlPath><name> gets the archive's file <name>; other requests pass on.
class EngineArchiveProvider : public EngineResourceProvider
{
public:
    EngineArchiveProvider(const QString &urlPath, const QString &archivePath, const QString &password);
    ~EngineArchiveProvider() override;

    bool isValid() const { return m_zip != nullptr; }
    bool onRequest(const EngineResourceRequest &request, EngineResourceResponse *response) override;

private:
    QString m_urlPath;
    QByteArray m_password;
    std::unique_ptr<QuaZip> m_zip;
    QSet<QString> m_names;
    std::mutex m_lock;
    QHash<QString, QByteArray> m_cache;
    QMimeDatabase m_mime;
};
