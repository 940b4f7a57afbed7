/*
 * Serves the files of a zip archive to requests whose filtered address starts with a given path.
 * The constructor indexes each file entry once, with its MIME type, a tag and a caching rule.
 * onRequest answers from that index, reading an entry's data from the archive on first need and
 * keeping it when small. Conditional GET and HEAD requests get a 304 without the data being read.
 * An archive that cannot be opened leaves m_zip null, and then every request is declined.
 */
#include "EngineArchiveProvider.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QUrl>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace {
// files above this size are read again for each request instead of kept
constexpr qint64 kCachedFileLimit = 2 * 1024 * 1024;

QByteArray httpDate(const QDateTime &time)
{
    // The C locale keeps day and month names in English whatever the system locale is, as HTTP
    // dates need.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

// Whether an If-None-Match value names the tag (a list, weak or strong).
bool matchesTag(const QByteArray &header, const QByteArray &etag)
{
    for (QByteArray tag : header.split(',')) {
        tag = tag.trimmed();
        if (tag == "*")
            return true;
        // A weak tag compares equal to the strong one: W/"1a-40" matches "1a-40".
        if (tag.startsWith("W/"))
            tag = tag.mid(2);
        if (tag == etag)
            return true;
    }
    return false;
}
} // namespace

EngineArchiveProvider::EngineArchiveProvider(const QString &urlPath, const QString &archivePath,
                                             const QString &password)
    : m_urlPath(urlPath), m_password(password.toUtf8())
{
    auto zip = std::make_unique<QuaZip>(archivePath);
    if (!zip->open(QuaZip::mdUnzip))
        return;
    m_lastModified = httpDate(QFileInfo(archivePath).lastModified());
    QMimeDatabase mime;
    QuaZipFileInfo64 info;
    for (bool more = zip->goToFirstFile(); more; more = zip->goToNextFile()) {
        // Names ending in a slash are folders; they get no index entry, so requests for them are
        // declined.
        if (!zip->getCurrentFileInfo(&info) || info.name.endsWith(QLatin1Char('/')))
            continue;
        Entry entry;
        entry.mimeType = mime.mimeTypeForFile(info.name, QMimeDatabase::MatchExtension).name().toUtf8();
        // the content's checksum and size: the same file keeps its tag
        // across bundles, a changed one gets a new tag
        entry.etag = '"' + QByteArray::number(info.crc, 16) + '-' + QByteArray::number(info.uncompressedSize, 16) + '"';
        // pages are asked for again at each load (a cheap 304), the files
        // they use are kept
        entry.cacheControl = entry.mimeType == "text/html"
                                 ? QByteArrayLiteral("no-cache")
                                 : "max-age=" + QByteArray::number(kMaxAgeSeconds);
        m_entries.insert(info.name, entry);
    }
    // m_zip is set only after indexing, so a failed open leaves it null.
    m_zip = std::move(zip);
}

EngineArchiveProvider::~EngineArchiveProvider() = default;

bool EngineArchiveProvider::readEntry(const QString &name, Entry *entry)
{
    // Runs under m_lock, because the archive's current file is shared by all requests.
    if (!m_zip->setCurrentFile(name))
        return false;
    QuaZipFile file(m_zip.get());
    // An empty password opens the entry without one.
    const bool opened = m_password.isEmpty() ? file.open(QIODevice::ReadOnly)
                                             : file.open(QIODevice::ReadOnly, m_password.constData());
    if (!opened)
        return false;
    QByteArray data = file.readAll();
    file.close();
    // An error reported once the entry has been read declines the request instead of serving that
    // data.
    if (file.getZipError() != UNZ_OK)
        return false;
    // Only files up to 2 MiB stay in the index; a 3 MiB file keeps read false and is unpacked
    // again at each request.
    if (data.size() <= kCachedFileLimit) {
        Entry &kept = m_entries[name];
        kept.data = data;
        kept.read = true;
    }
    entry->data = data;
    entry->read = true;
    return true;
}

bool EngineArchiveProvider::onRequest(const EngineResourceRequest &request, EngineResourceResponse *response)
{
    if (!m_zip || !request.filteredUrl.startsWith(m_urlPath))
        return false;
    // The rest of the address after the prefix, percent-decoded, is the entry name: with the
    // prefix /app/, the address /app/img/a%20b.png names img/a b.png.
    const QString name = QUrl::fromPercentEncoding(request.filteredUrl.mid(m_urlPath.size()).toUtf8());
    const QByteArray ifNoneMatch = request.header("If-None-Match");
    const QByteArray ifModifiedSince = request.header("If-Modified-Since");
    const bool get = request.method == "GET" || request.method == "HEAD";

    Entry entry;
    bool notModified = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_entries.constFind(name);
        if (found == m_entries.constEnd())
            return false;
        entry = found.value();
        // If-None-Match takes precedence over If-Modified-Since, whose value must equal the
        // archive's own date string exactly; methods other than GET and HEAD never get a 304.
        notModified = get && (!ifNoneMatch.isEmpty() ? matchesTag(ifNoneMatch, entry.etag)
                                                     : ifModifiedSince == m_lastModified);
        // A 304 needs no data, so the entry is not read for it.
        if (!notModified && !entry.read && !readEntry(name, &entry))
            return false;
    }
    // The headers come from the copy taken under the lock, so they stay consistent while other
    // requests update the index.
    response->headers.append({QByteArrayLiteral("ETag"), entry.etag});
    response->headers.append({QByteArrayLiteral("Last-Modified"), m_lastModified});
    response->headers.append({QByteArrayLiteral("Cache-Control"), entry.cacheControl});
    if (notModified) {
        response->status = 304;
        response->statusText = "Not Modified";
        return true;
    }
    response->status = 200;
    response->statusText = "OK";
    response->mimeType = entry.mimeType;
    response->body = entry.data;
    return true;
}
