/*
 * Maps URLs to files under the cache folder and writes downloaded data there. The path scheme
 * comes from KivFileCache. preparePath() also makes the file's folder. save() writes to a ".temp"
 * file and gives it the final name only after every byte was written.
 */
#include "FileCache.h"

#include "AppContext.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

FileCache *FileCache::instance()
{
    static FileCache *self = new FileCache(QString());
    return self;
}

FileCache::FileCache(const QString &dir, QObject *parent)
    : QObject(parent)
    , m_dir(dir.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/temp/cached/") : dir)
    , m_paths(QString())
{
    // Without its folder the cache cannot work: the teacher is told when a context is registered,
    // then the process exits with -2.
    if (!QDir().mkpath(m_dir)) {
        qWarning() << "FileCache: cannot make the cache folder" << m_dir;
        if (AppContext *context = AppContext::instance())
            context->showFailureNotice(QStringLiteral("错误"), QStringLiteral("创建缓存目录失败"));
        std::exit(-2);
    }
    // The slash is added for a folder the caller gave; the default one already ends in '/'.
    if (!m_dir.endsWith(QLatin1Char('/')))
        m_dir += QLatin1Char('/');
    m_paths.setDir(m_dir);
}

QString FileCache::filePath(const QString &url) const
{
    return m_paths.cachePath(url);
}

QString FileCache::preparePath(const QString &url) const
{
    const QString path = filePath(url);
    // An empty path from the scheme, or a folder that cannot be made, both yield an empty result.
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
        return QString();
    return path;
}

bool FileCache::contains(const QString &url) const
{
    return !m_paths.cachedFile(url).isEmpty();
}

bool FileCache::save(const QString &url, const QByteArray &data) const
{
    const QString path = preparePath(url);
    if (path.isEmpty())
        return false;
    QFile temp(path + QStringLiteral(".temp"));
    if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 n = temp.write(data.constData() + written, data.size() - written);
        // A write of zero or fewer bytes ends the save and removes the temporary file.
        if (n <= 0) {
            temp.close();
            temp.remove();
            return false;
        }
        written += n;
    }
    temp.close();
    // The old file is removed first because QFile::rename does not replace an existing file.
    QFile::remove(path);
    temp.rename(path);
    return true;
}
