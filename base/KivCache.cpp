/*
 * Opens one SQLite file through a Qt SQL connection named after its path and creates a table per
 * channel on demand. It remembers the channel names so that switching files recreates their
 * tables. close() drops the connection, and the Unlocked methods leave locking to callers.
 */
#include "KivCache.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {
const char kChannelTable[] =
    "CREATE TABLE  IF NOT EXISTS main.%1('id'  INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,  "
    "'key'          TEXT,     'user'         INTEGER,  'modify_time'  TEXT,     "
    "'data'         BLOB,      UNIQUE('id' ASC) ON CONFLICT REPLACE);";
}

KivCache::KivCache(const QString &path)
{
    // Run without the mutex: nothing else can reach the object yet.
    if (!setCachedFileUnlocked(path))
        qCritical() << "KivCache: cannot open" << path << ":" << m_lastError;
}

KivCache::~KivCache()
{
    close();
}

bool KivCache::setCachedFileUnlocked(const QString &path)
{
    // An empty path fails without closing the current file.
    if (path.isEmpty())
        return false;

    close();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), path);
    m_db.setDatabaseName(path);
    bool ok = m_db.open();
    if (ok) {
        // The known channels get their tables in the new file too.
        const QSet<QString> channels = m_channels;
        // Cleared so openChannelUnlocked doesn't skip names it already knows.
        m_channels.clear();
        for (const QString &name : channels) {
            if (openChannelUnlocked(name) != 0) {
                ok = false;
                break;
            }
        }
        // Every name is kept, including one whose table failed, so the next file opened tries it
        // again.
        m_channels.unite(channels);
    }
    if (!ok) {
        m_lastError = m_db.lastError().text();
        close();
        qDebug() << "KivCache:" << m_lastError;
    }
    return ok;
}

int KivCache::openChannelUnlocked(const QString &name)
{
    if (m_channels.contains(name))
        return 0;
    // The name becomes part of the statement: only plain identifiers pass.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch()) {
        qDebug() << "KivCache: invalid channel name" << name;
        return -1;
    }
    const QString statement = QString::fromLatin1(kChannelTable).arg(name);
    QSqlQuery query(m_db);
    if (!query.prepare(statement) || !query.exec()) {
        qDebug() << statement << " query failed: " << query.lastError().text();
        return -1;
    }
    m_channels.insert(name);
    return 0;
}

void KivCache::close()
{
    if (!m_db.isValid())
        return;
    const QString connection = m_db.connectionName();
    // The handle is dropped before removeDatabase, which needs no QSqlDatabase still referring to
    // the connection.
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
}
