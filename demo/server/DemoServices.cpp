/*
 * Plays the hosts that sit beside the API: a signed two-step upload, a log collector reached
 * through GIF requests, and file serving for media, downloads, stored uploads and the web bundle.
 * An upload starts at onServerList, which checks the signature and hands out an id and token. It
 * ends at onUpload, which matches them and passes the body to storeFile. Stored bytes stay in
 * m_files and are served back under /files/. addRoutes registers the exact paths, and every other
 * request arrives at handleOther, which picks a branch by path prefix. Reply URLs start with
 * m_base, which is empty until setBase is called.
 */
#include "DemoServices.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

const char kUploadAppId[] = "1000045";
const char kLogAppId[] = "5368824";
const char kLogKey[] = "5e0c9a7b13d4f2868ab1c0e3d7f95a24";

// Gives the lowercase hex of the MD5, 32 characters; both signatures and the upload token rest on
// it.
QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// A path below a root that cannot climb out of it.
bool safeRelative(const QString &path)
{
    // Refuses an empty path, any ".." anywhere in it (so "a..b.png" too) and any backslash. A
    // leading "/" still passes, so callers that need a relative path check for it themselves.
    return !path.isEmpty() && !path.contains(QLatin1String("..")) && !path.contains(QLatin1Char('\\'));
}

// Upload-service errors carry stat 0 and the message with the given HTTP status, the same shape as
// the success replies that carry stat 1.
DemoReply uploadError(const QString &msg, int status)
{
    return DemoReply::json(QJsonObject{{QStringLiteral("stat"), 0}, {QStringLiteral("msg"), msg}}, status);
}

} // namespace

DemoServices::DemoServices(const QString &dataDir, const QString &webDir, const QString &uploadKey)
    : m_dataDir(dataDir)
    , m_webDir(webDir)
    , m_uploadKey(uploadKey)
{
}

QString DemoServices::uploadSign(const QString &key, const QString &time)
{
    // Example: key K and time 123 hash "K&123" to a hex digest, and "<hex>&123" is then
    // Base64-encoded; the time travels inside the sign, which is how onServerList gets it back.
    const QString h = md5Hex((key + QLatin1Char('&') + time).toUtf8());
    return QString::fromLatin1((h + QLatin1Char('&') + time).toLocal8Bit().toBase64());
}

QString DemoServices::logSign(const QString &appid, const QString &time)
{
    // Unlike uploadSign, the time is not embedded in the result; the client sends it separately,
    // and the fixed key is appended right after the time with no separator.
    return md5Hex((appid + QLatin1Char('&') + time + QLatin1String(kLogKey)).toUtf8());
}

QString DemoServices::contentType(const QString &path)
{
    static const QHash<QString, QString> types{
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("aac"), QStringLiteral("audio/aac")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("html"), QStringLiteral("text/html; charset=utf-8")},
        {QStringLiteral("js"), QStringLiteral("application/javascript; charset=utf-8")},
        {QStringLiteral("css"), QStringLiteral("text/css; charset=utf-8")},
        {QStringLiteral("json"), QStringLiteral("application/json; charset=utf-8")},
        {QStringLiteral("txt"), QStringLiteral("text/plain; charset=utf-8")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
    };
    // The suffix is lowercased, so "A.PNG" maps to image/png; an unknown or missing suffix falls
    // back to application/octet-stream.
    return types.value(QFileInfo(path).suffix().toLower(), QStringLiteral("application/octet-stream"));
}

void DemoServices::addRoutes(DemoRoutes *routes)
{
    // Only exact paths are registered here; the upload target carries its id in the path, so it is
    // reached through handleOther instead.
    routes->insert(QStringLiteral("/serverlist"), [this](const DemoRequest &r) { return onServerList(r); });
    // The three log paths share one handler, and the number stored as each batch's type tells them
    // apart.
    routes->insert(QStringLiteral("/appid/a.gif"), [this](const DemoRequest &r) { return onLog(r, 0); });
    routes->insert(QStringLiteral("/appid/b.gif"), [this](const DemoRequest &r) { return onLog(r, 1); });
    routes->insert(QStringLiteral("/appid/c.gif"), [this](const DemoRequest &r) { return onLog(r, 2); });
}

QString DemoServices::storeFile(const QString &path, const QByteArray &data)
{
    // The in-memory copy is kept first, under the path as given, so /files/ can serve it even when
    // no disk copy is made.
    m_files.insert(path, data);
    // A disk copy is made only when an uploads folder is set and the path is relative; a failed
    // open is silent and the URL is still returned.
    if (!m_uploadsDir.isEmpty() && safeRelative(path) && !path.startsWith(QLatin1Char('/'))) {
        const QString target = QDir(m_uploadsDir).filePath(path);
        QDir().mkpath(QFileInfo(target).path());
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a
        // half-written file never appears under the target name.
        QSaveFile file(target);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(data);
            file.commit();
        }
    }
    return m_base + QStringLiteral("/files/") + path;
}

DemoReply DemoServices::onServerList(const DemoRequest &req)
{
    // All three parameters must be present before any is checked; the first missing one is named
    // in the 400 reply.
    for (const QString &name : {QStringLiteral("sign"), QStringLiteral("appid"), QStringLiteral("dstPath")}) {
        if (!req.has(name))
            return uploadError(QStringLiteral("参数错误: ") + name, 400);
    }
    const QString dstPath = req.value(QStringLiteral("dstPath"));
    if (!safeRelative(dstPath) || dstPath.startsWith(QLatin1Char('/')))
        return uploadError(QStringLiteral("参数错误: dstPath"), 400);
    if (req.value(QStringLiteral("appid")) != QLatin1String(kUploadAppId))
        return uploadError(QStringLiteral("appid 无效"), 403);
    // sign = Base64(md5(key + "&" + t) + "&" + t)
    const QString decoded = QString::fromLocal8Bit(QByteArray::fromBase64(req.value(QStringLiteral("sign")).toLatin1()));
    // The time is everything after the first "&" of the decoded sign; with no "&" it is empty and
    // the request is refused.
    const int amp = decoded.indexOf(QLatin1Char('&'));
    const QString time = amp < 0 ? QString() : decoded.mid(amp + 1);
    // The sign is rebuilt from the server's own key and that time and compared as a whole string,
    // so a sign made with another key fails with 403.
    if (time.isEmpty() || uploadSign(m_uploadKey, time) != req.value(QStringLiteral("sign")))
        return uploadError(QStringLiteral("签名错误"), 403);
    // Ids count up from 1 for each DemoServices object.
    const QString id = QString::number(m_nextUpload++);
    // The token ties the target to its id, path and time; onUpload demands it back in the
    // X-Upload-Token header.
    const QString token = md5Hex((id + dstPath + time).toUtf8());
    // Path and token are packed on two lines of one string, which onUpload splits with section().
    m_pendingUploads.insert(id, dstPath + QLatin1Char('\n') + token);
    // The client is told to PUT to host with the token header; asurl is where the file can be read
    // afterwards, the same URL that storeFile returns.
    const QJsonObject target{
        {QStringLiteral("asurl"), m_base + QStringLiteral("/files/") + dstPath},
        {QStringLiteral("method"), QStringLiteral("PUT")},
        {QStringLiteral("host"), m_base + QStringLiteral("/upload/") + id},
        {QStringLiteral("header"), QJsonObject{{QStringLiteral("X-Upload-Token"), token}}},
    };
    return DemoReply::json(QJsonObject{{QStringLiteral("stat"), 1}, {QStringLiteral("data"), QJsonArray{target}}});
}

DemoReply DemoServices::onUpload(const DemoRequest &req)
{
    // The id is whatever follows "/upload/"; an unknown id, or one already used, finds no pending
    // entry and gets 404.
    const QString id = req.path.mid(QStringLiteral("/upload/").size());
    const QString pending = m_pendingUploads.value(id);
    if (pending.isEmpty())
        return uploadError(QStringLiteral("上传地址无效"), 404);
    const QString dstPath = pending.section(QLatin1Char('\n'), 0, 0);
    const QString token = pending.section(QLatin1Char('\n'), 1, 1);
    if (req.header(QStringLiteral("X-Upload-Token")) != token)
        return uploadError(QStringLiteral("上传凭证无效"), 403);
    // An empty body is refused before the entry is removed, so the client can retry the same
    // target.
    if (req.body.isEmpty())
        return uploadError(QStringLiteral("文件为空"), 400);
    // Removing the entry makes each target single-use: a second upload to the same id gets 404.
    m_pendingUploads.remove(id);
    const QString url = storeFile(dstPath, req.body);
    return DemoReply::json(QJsonObject{{QStringLiteral("stat"), 1}, {QStringLiteral("url"), url}});
}

DemoReply DemoServices::onLog(const DemoRequest &req, int type)
{
    const QString time = req.header(QStringLiteral("X-Log-TimeStamp"));
    const QString sign = req.header(QStringLiteral("X-Log-Sign"));
    const QString appid = req.header(QStringLiteral("X-Log-Appid"));
    if (time.isEmpty() || sign.isEmpty() || appid.isEmpty())
        return DemoReply::badRequest(QStringLiteral("缺少签名头"));
    // A wrong appid and a wrong sign give the same 403, and both are checked only after the 400
    // for missing headers.
    if (appid != QLatin1String(kLogAppId) || sign != logSign(appid, time))
        return DemoReply::fail(QStringLiteral("签名错误"), 403);
    // The body must be "content=" followed by the JSON array; mid(8) skips exactly those eight
    // characters and parses the rest directly.
    if (!req.body.startsWith("content="))
        return DemoReply::badRequest(QStringLiteral("缺少 content"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(req.body.mid(8), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return DemoReply::badRequest(QStringLiteral("content 不是 JSON 数组"));
    // A record that an earlier batch brought is not kept again: a batch
    // comes again when the program closed before the answer to it came. A
    // record is known by its whole text, which holds its time to the
    // millisecond, the device, the session, the teacher and what happened.
    // Records alike within one batch are all kept: one batch is never a
    // batch sent again of itself (a click that two handlers log comes twice).
    QJsonArray records;
    QSet<QByteArray> batch;
    for (const QJsonValue &record : doc.array()) {
        // Each record is wrapped in a one-element array so that any JSON value, not only objects,
        // serializes; compact output gives one stable text per record.
        const QByteArray text = QJsonDocument(QJsonArray{record}).toJson(QJsonDocument::Compact);
        const QByteArray digest = QCryptographicHash::hash(text, QCryptographicHash::Sha1);
        if (m_logRecords.contains(digest))
            continue;
        batch.insert(digest);
        records.append(record);
    }
    // Adding this batch's digests only after the loop is what lets repeats inside one batch all be
    // kept.
    m_logRecords.unite(batch);
    // Example: a first batch [A, A] keeps both records; sent again, it keeps none and appends no
    // batch. An empty array still logs an empty batch.
    if (!records.isEmpty() || doc.array().isEmpty()) {
        m_logBatches.append(QJsonObject{
            {QStringLiteral("type"), type},
            {QStringLiteral("path"), req.path},
            {QStringLiteral("timestamp"), time},
            {QStringLiteral("records"), records},
        });
    }
    // The collector answers with a transparent 1x1 GIF.
    static const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
    return DemoReply::bytes(gif, QStringLiteral("image/gif"));
}

DemoReply DemoServices::fileReply(const QString &path) const
{
    QFile file(path);
    // A missing file, a directory or an unreadable file all give 404, naming only the file name
    // and not the full path.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return DemoReply::notFound(QFileInfo(path).fileName());
    return DemoReply::bytes(file.readAll(), contentType(path));
}

DemoReply DemoServices::webPage(const QString &path) const
{
    // The same mapping of page addresses onto bundle files as the program's.
    QString file;
    // Example: "/static/js/app.js" maps to frontend/oa_web/static/js/app.js, and "/frontend/x"
    // loses only its leading slash. Any unmatched path, such as "/login", gets the main index
    // page.
    if (path.startsWith(QLatin1String("/frontend/")))
        file = path.mid(1);
    else if (path.startsWith(QLatin1String("/static/")))
        file = QStringLiteral("frontend/oa_web") + path;
    else if (path.startsWith(QLatin1String("/matrix")))
        file = QStringLiteral("frontend/matrix_web/index.html");
    else if (path.startsWith(QLatin1String("/moment")))
        file = QStringLiteral("frontend/matrix_moments/index.html");
    else
        file = QStringLiteral("frontend/oa_web/index.html");
    // Only the first two branches carry the request's own text into the file name, so this check
    // guards them.
    if (!safeRelative(file))
        return DemoReply::notFound(path);
    return fileReply(QDir(m_webDir).filePath(file));
}

DemoReply DemoServices::handleOther(const DemoRequest &req)
{
    const QString &path = req.path;
    // The upload target is handled here because its path carries the id; both PUT and POST reach
    // it.
    if (path.startsWith(QLatin1String("/upload/")) && (req.method == QLatin1String("PUT") || req.method == QLatin1String("POST")))
        return onUpload(req);
    // Outside uploads, only GET and HEAD are served; any other method gets 404.
    if (req.method != QLatin1String("GET") && req.method != QLatin1String("HEAD"))
        return DemoReply::notFound(path);
    if (path.startsWith(QLatin1String("/voice/"))) {
        // Voice messages live behind one redirect, as on the school's media host.
        const QString name = path.mid(7);
        if (!safeRelative(name))
            return DemoReply::notFound(path);
        return DemoReply::redirect(m_base + QStringLiteral("/media/") + name);
    }
    if (path.startsWith(QLatin1String("/media/"))) {
        const QString name = path.mid(7);
        if (!safeRelative(name))
            return DemoReply::notFound(path);
        return fileReply(QDir(m_dataDir).filePath(QStringLiteral("media/") + name));
    }
    if (path.startsWith(QLatin1String("/download/"))) {
        // Upgrade downloads: the data's download folder, and the web bundle
        // that the build put beside the programs.
        const QString name = path.mid(10);
        if (!safeRelative(name))
            return DemoReply::notFound(path);
        const QString own = QDir(m_dataDir).filePath(QStringLiteral("download/") + name);
        // A file in the data's download folder wins. Only the bundle zip falls back to a
        // web_content folder beside the running program, which is found through /proc/self/exe.
        if (QFileInfo(own).isFile() || name != QLatin1String("pavik_web.zip"))
            return fileReply(own);
        return fileReply(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()
                         + QStringLiteral("/web_content/pavik_web.zip"));
    }
    if (path.startsWith(QLatin1String("/files/"))) {
        const QString name = path.mid(7);
        // Names are looked up as exact keys, so only paths that storeFile was given can be served.
        if (!m_files.contains(name))
            return DemoReply::notFound(path);
        return DemoReply::bytes(m_files.value(name), contentType(name));
    }
    // These prefixes belong to exact routes or the API; an unmatched path under them gets 404
    // instead of falling through to a web page.
    if (path.startsWith(QLatin1String("/api/")) || path.startsWith(QLatin1String("/appid/"))
        || path.startsWith(QLatin1String("/__demo/")))
        return DemoReply::notFound(path);
    return webPage(path);
}
