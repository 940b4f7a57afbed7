#ifndef LOGROWS_H
#define LOGROWS_H

// The usage-log store of a widget test: a fresh database in a temporary
// folder whose rows stay put (no upload runs during the test).

#include "Database.h"
#include "LogDatabaseManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

class LogRows
{
public:
    void open()
    {
        const QString path = m_dir.filePath(QStringLiteral("pavik_1.1.db"));
        Database::instance(path);
        LogDatabaseManager::instance()->setUploadInterval(24 * 3600 * 1000);
        m_view = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("widget_test_view"));
        m_view.setDatabaseName(path);
        m_view.open();
    }

    // The stored records of a log type, oldest first.
    QList<QJsonObject> records(int type)
    {
        QList<QJsonObject> out;
        QSqlQuery q(m_view);
        q.prepare(QStringLiteral("SELECT log_data FROM log WHERE log_type = ? ORDER BY rowid"));
        q.addBindValue(type);
        q.exec();
        while (q.next())
            out << QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
        return out;
    }

private:
    QTemporaryDir m_dir;
    QSqlDatabase m_view;
};

#endif // LOGROWS_H
