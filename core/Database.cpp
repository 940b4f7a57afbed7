/*
 * Wraps the SQLite connection the program shares on the main thread and opens further connections
 * for other threads. instance() builds it on the first call. open() opens the file and switches it
 * to write-ahead logging, and the exec and prepare helpers build queries on that connection. Every
 * connection gets the same busy timeout.
 */
#include "Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

// A connect option of Qt's SQLite driver: a statement meeting a locked file retries for up to 5000
// ms before failing.
const char *const busyTimeout = "QSQLITE_BUSY_TIMEOUT=5000";

QString defaultPath()
{
    QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/temp/");
    QDir().mkpath(dir);
    // The old pavik.db is deleted whenever the default path is worked out, so only pavik_1.1.db is
    // left.
    const QString old = dir + QStringLiteral("pavik.db");
    if (QFile::exists(old))
        QFile::remove(old);
    return dir + QStringLiteral("pavik_1.1.db");
}

// Readers and the writer of the other threads (the log store, the chat
// store) no longer wait for each other: a long batch written on one thread
// never holds up a read of the GUI thread. The mode stays with the file.
void writeAheadLog(const QSqlDatabase &db)
{
    if (db.isOpen())
        QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
}

} // namespace

Database *Database::instance(const QString &path)
{
    // Only the first call's path counts; later calls return the same object, whatever path they
    // pass.
    static Database *self = new Database(path.isEmpty() ? defaultPath() : path);
    return self;
}

Database::Database(const QString &path, QObject *parent)
    : QObject(parent)
    , m_db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE")))
{
    m_db.setDatabaseName(path);
    m_db.setConnectOptions(QLatin1String(busyTimeout));
}

Database::~Database()
{
    if (m_db.isValid() && m_db.isOpen())
        m_db.close();
}

bool Database::open()
{
    if (m_db.isOpen())
        return true;
    if (!m_db.open())
        return false;
    writeAheadLog(m_db);
    return true;
}

bool Database::isOpen() const
{
    return m_db.isOpen();
}

QSqlQuery Database::exec(const QString &sql)
{
    QSqlQuery query(m_db);
    query.exec(sql);
    return query;
}

QSqlQuery Database::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // When preparing fails, the query is returned without being run, and its lastError() holds the
    // reason.
    if (!query.prepare(sql))
        return query;
    for (const QVariant &value : values)
        query.addBindValue(value);
    query.exec();
    return query;
}

QSqlQuery Database::prepare(const QString &sql)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(sql);
    return query;
}

bool Database::transaction()
{
    return m_db.transaction();
}

bool Database::commit()
{
    return m_db.commit();
}

bool Database::rollback()
{
    return m_db.rollback();
}

QSqlError Database::lastError() const
{
    return m_db.lastError();
}

QString Database::path() const
{
    return m_db.databaseName();
}

QSqlDatabase Database::openConnection(const QString &name, const QString &path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(QLatin1String(busyTimeout));
    // The connection is returned even when opening failed, so the caller checks isOpen().
    if (db.open())
        writeAheadLog(db);
    return db;
}
