#ifndef KIVFILECACHE_H
#define KIVFILECACHE_H

#include <QByteArray>
#include <QString>

// Downloaded files on disk under a directory tree derived from the MD5 of
// the lower-case URL, so that a URL always maps to the same path.
class KivFileCache
{
public:
    explicit KivFileCache(const QString &dir);

    bool setDir(const QString &dir);
    QString dir() const { return m_dir; }

    // Path of the URL's file when it exists and is readable, else empty.
    QString cachedFile(const QString &url) const;
    QByteArray read(const QString &url) const;
    // Stores the data under the URL's path; the path, or empty on failure.
    QString save(const QString &url, const QByteArray &data) const;
    // Removes the URL's file; true when none is left.
    bool remove(const QString &url) const;

    // Where the URL's file lives (whether it exists or not); empty for an
    // invalid URL.
    QString cachePath(const QString &url) const;

private:
    QString cacheDirOf(const QString &lowerUrl) const;

    QString m_dir;
};

#endif // KIVFILECACHE_H
