#pragma once

#include "EngineResource.h"

#include <QByteArray>
#include <QHash>

#include <memory>
#include <mutex>

class QuaZip;

// Serves the files of a zip archive under one URL path: a request for
// <urlPath><name> gets the archive's file <name>; other requests pass on.
//
// The archive's index (names, types, validators) is read once, when the
// provider is made; a file's bytes are read on its first request and kept
// (up to a size). Answers carry an ETag and Last-Modified and a
// Cache-Control that lets the engine keep them: the archive does not change
// while the program runs (an upgrade replaces it and restarts the program),
// and the engine's cache lives in memory only. A request whose validator
// matches is answered 304 without a body.
class EngineArchiveProvider : public EngineResourceProvider
{
public:
    EngineArchiveProvider(const QString &urlPath, const QString &archivePath, const QString &password);
    ~EngineArchiveProvider() override;

    bool isValid() const { return m_zip != nullptr; }
    bool onRequest(const EngineResourceRequest &request, EngineResourceResponse *response) override;

    // how long the engine keeps a file other than a page before asking again
    static constexpr int kMaxAgeSeconds = 24 * 3600;

private:
    struct Entry
    {
        QByteArray mimeType;
        QByteArray etag;
        QByteArray cacheControl;
        QByteArray data; // once read
        bool read = false;
    };

    bool readEntry(const QString &name, Entry *entry);

    QString m_urlPath;
    QByteArray m_password;
    QByteArray m_lastModified;
    std::unique_ptr<QuaZip> m_zip;
    std::mutex m_lock; // the archive reader and the entries' data
    QHash<QString, Entry> m_entries;
};
