#ifndef KIVCACHE_H
#define KIVCACHE_H

#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

// Key/blob cache in one SQLite file, one table per named channel.
// The "Unlocked" operations expect the caller to hold the cache's mutex.
class KivCache
{
public:
    explicit KivCache(const QString &path);
    ~KivCache();

    bool setCachedFileUnlocked(const QString &path);
    int openChannelUnlocked(const QString &name);
    void close();

    // Held by callers around the "Unlocked" operations.
    QMutex &mutex() { return m_mutex; }
    bool isOpen() const { return m_db.isValid() && m_db.isOpen(); }

private:
    Q_DISABLE_COPY(KivCache)

    QSqlDatabase m_db;
    QSet<QString> m_channels;
    QMutex m_mutex;
    QString m_lastError;
};

#endif // KIVCACHE_H
