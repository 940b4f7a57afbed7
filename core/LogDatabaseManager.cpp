#include "LogDatabaseManager.h"

#include "Database.h"
#include "Deployment.h"
#include "Worker.h"

LogDatabaseManager *LogDatabaseManager::instance()
{
    static LogDatabaseManager *self = new LogDatabaseManager;
    return self;
}

LogDatabaseManager::LogDatabaseManager()
    : m_worker(new Worker(Database::instance()->path(), Deployment::logCollector()))
{
    m_thread.setObjectName(QStringLiteral("kiv-log"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(&m_thread, &QThread::started, m_worker, &Worker::doWorkInsert);
    connect(&m_thread, &QThread::started, m_worker, &Worker::doWorkTake);
    m_thread.start(QThread::InheritPriority);
}

LogDatabaseManager::~LogDatabaseManager()
{
    if (m_thread.isRunning()) {
        m_thread.quit();
        m_thread.wait();
    }
}

void LogDatabaseManager::enqueue(const QString &text, int type)
{
    m_worker->enqueue(text, type);
}

void LogDatabaseManager::setUploadInterval(int ms)
{
    m_worker->setUploadInterval(ms);
}
