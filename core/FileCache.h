#pragma once

#include "KivFileCache.h"

#include <QObject>
#include <QString>

// The process-wide cache of the chat's downloaded files, keyed by URL, under
// the application's "temp/cached/" folder.
class FileCache : public QObject
{
    Q_OBJECT

public:
    static FileCache *instance();
    // A cache in the given directory (the default one when empty).
    explicit FileCache(const QString &dir, QObject *parent = nullptr);

    QString filePath(const QString &url) const;
    QString preparePath(const QString &url) const;
    bool contains(const QString &url) const;
    bool save(const QString &url, const QByteArray &data) const;

    QString directory() const { return m_dir; }

private:
    QString m_dir;
    KivFileCache m_paths;
};
