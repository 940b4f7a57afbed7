/*
 * Owns one Worker on a dedicated log thread and forwards records and settings to it. instance()
 * builds the manager once and registers stopLogThread as a post routine, so the thread is quit and
 * joined while the application object goes. Once stop() has cleared m_worker, every forwarding
 * method drops its call.
 */
#include "LogDatabaseManager.h"

#include "Database.h"
#include "Deployment.h"
#include "Worker.h"

#include <QCoreApplication>

namespace {

LogDatabaseManager *manager = nullptr;

// The log thread must end before the application object and Qt's globals go:
// it stores what is still queued and closes its connection.
void stopLogThread()
{
    if (manager)
        manager->stop();
}

} // namespace

LogDatabaseManager *LogDatabaseManager::instance()
{
    // A function-local static: the lambda runs once under the language's thread-safe
    // initialisation, so every caller gets one manager and the post routine is registered only
    // once.
    static LogDatabaseManager *self = [] {
        manager = new LogDatabaseManager;
        qAddPostRoutine(stopLogThread);
        return manager;
    }();
    return self;
}

LogDatabaseManager::LogDatabaseManager()
    : m_worker(new Worker(Database::instance()->path(), Deployment::logCollector()))
{
    m_thread.setObjectName(QStringLiteral("kiv-log"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // The Worker is moved before start(), so both started connections run doWorkInsert and
    // doWorkTake on the log thread, not the caller's.
    connect(&m_thread, &QThread::started, m_worker, &Worker::doWorkInsert);
    connect(&m_thread, &QThread::started, m_worker, &Worker::doWorkTake);
    m_thread.start(QThread::InheritPriority);
}

LogDatabaseManager::~LogDatabaseManager()
{
    stop();
}

void LogDatabaseManager::stop()
{
    if (m_thread.isRunning()) {
        m_thread.quit();
        // wait() blocks until the thread has ended, which lets the Worker store what is queued
        // before the caller goes on; a second call finds the thread stopped and only clears the
        // pointer.
        m_thread.wait();
    }
    m_worker = nullptr;
}

void LogDatabaseManager::enqueue(const QString &text, int type)
{
    if (m_worker)
        m_worker->enqueue(text, type);
}

void LogDatabaseManager::enqueue(std::function<QString()> make, int type)
{
    if (m_worker)
        m_worker->enqueue(std::move(make), type);
}

void LogDatabaseManager::setGiveUpAfter(qint64 ms)
{
    if (m_worker)
        m_worker->setGiveUpAfter(ms);
}

void LogDatabaseManager::setUploadInterval(int ms)
{
    if (m_worker)
        m_worker->setUploadInterval(ms);
}
