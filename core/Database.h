#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

// The program's SQLite file "pavik_1.1.db" under the application's "temp/"
// folder, opened as the default connection of the main thread.
class Database : public QObject
{
    Q_OBJECT

public:
    // The first call creates the database; a non-empty path names the file
    // to use instead of the default one.
    static Database *instance(const QString &path = QString());
    ~Database() override;

    bool open();
    bool isOpen() const;
    QSqlQuery exec(const QString &sql);
    // Prepares the statement, binds the values to its "?" placeholders in
    // order and runs it, forward only; check the query's lastError() for
    // failures.
    QSqlQuery exec(const QString &sql, const QVariantList &values);
    // A statement prepared on the shared connection, forward only, to be
    // bound and run many times.
    QSqlQuery prepare(const QString &sql);
    bool transaction();
    bool commit();
    bool rollback();
    QSqlError lastError() const;

    // The database file's path.
    QString path() const;
    // Opens a further connection to the same file for another thread.
    // The connection must be used and removed on that thread only.
    static QSqlDatabase openConnection(const QString &name, const QString &path);

private:
    explicit Database(const QString &path, QObject *parent = nullptr);

    QSqlDatabase m_db;
};
