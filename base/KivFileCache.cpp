/*
 * Maps a URL to a file path by hashing its lower-case form, and reads, writes and removes that
 * file. cachePath() is the step the others share: it lower-cases and parses the URL, then joins
 * the hash directories from cacheDirOf() with the URL's decoded file name. As a result, URLs that
 * differ only in case share one file. save() writes to a temporary sibling and renames it into
 * place.
 */
#include "KivFileCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrl>

KivFileCache::KivFileCache(const QString &dir)
{
    setDir(dir);
}

bool KivFileCache::setDir(const QString &dir)
{
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return false;
    // Adds a trailing slash so cacheDirOf() can append to it directly; a failed setDir keeps the
    // previous directory.
    m_dir = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    return true;
}

QString KivFileCache::cacheDirOf(const QString &lowerUrl) const
{
    const QString h = QString::fromLatin1(
        QCryptographicHash::hash(lowerUrl.toLocal8Bit(), QCryptographicHash::Md5).toHex());
    // Splits the hex digest 1/2/4: a hash starting "a1b2c3d" gives m_dir + "a/1b/2c3d/".
    return m_dir + h.left(1) + QLatin1Char('/') + h.mid(1, 2) + QLatin1Char('/') + h.mid(3, 4)
        + QLatin1Char('/');
}

QString KivFileCache::cachePath(const QString &url) const
{
    const QString lower = url.toLower();
    const QUrl parsed(lower);
    if (!parsed.isValid() || parsed.isEmpty())
        return QString();
    return cacheDirOf(lower) + parsed.fileName(QUrl::FullyDecoded);
}

QString KivFileCache::cachedFile(const QString &url) const
{
    const QString path = cachePath(url);
    if (path.isEmpty())
        return QString();
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return QString();
    return path;
}

QByteArray KivFileCache::read(const QString &url) const
{
    const QString path = cachePath(url);
    if (path.isEmpty())
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool KivFileCache::remove(const QString &url) const
{
    const QString path = cachePath(url);
    return path.isEmpty() || !QFile::exists(path) || QFile::remove(path);
}

QString KivFileCache::save(const QString &url, const QByteArray &data) const
{
    const QString path = cachePath(url);
    // Empty data is refused, so a stored file is never empty.
    if (path.isEmpty() || data.isEmpty())
        return QString();
    if (!QDir().mkpath(cacheDirOf(url.toLower())))
        return QString();

    // The old file is replaced only after the whole body has been written and flushed, so a failed
    // write never leaves a partial file at the cache path.
    const QString tempPath = path + QStringLiteral(".temp");
    QFile temp(tempPath);
    if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 n = temp.write(data.constData() + written, data.size() - written);
        if (n <= 0)
            break;
        written += n;
    }
    const bool complete = written == data.size() && temp.flush();
    temp.close();
    if (!complete || temp.error() != QFileDevice::NoError) {
        QFile::remove(tempPath);
        return QString();
    }

    if (QFile::exists(path))
        QFile::remove(path);
    if (!QFile::rename(tempPath, path)) {
        QFile::remove(tempPath);
        return QString();
    }
    return path;
}
