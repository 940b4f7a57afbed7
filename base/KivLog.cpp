/*
 * Filters messages by a minimum level and passes each one to every registered handler; the first
 * handler is the log file that the constructor creates and owns.
 */
#include "KivLog.h"

#include "KivLogFile.h"

#include <QMutexLocker>

KivLog::KivLog(const QString &logFilePath, int level)
{
    // An out-of-range level leaves m_level at its default.
    if (level >= Debug && level <= Info)
        m_level = level;
    m_file = new KivLogFile;
    m_file->setLogFile(logFilePath);
    addHandler(m_file);
}

KivLog::~KivLog()
{
    delete m_file;
}

QString KivLog::levelName(int level)
{
    static const char *const names[] = {"DEBUG", "WARNING", "CRITICAL", "FATAL", "INFO"};
    return level >= Debug && level <= Info ? QString::fromLatin1(names[level]) : QString();
}

void KivLog::addHandler(Handler *handler)
{
    QMutexLocker locker(&m_mutex);
    if (handler && !m_handlers.contains(handler))
        m_handlers.append(handler);
}

QList<KivLog::Handler *> KivLog::handlers() const
{
    QMutexLocker locker(&m_mutex);
    return m_handlers;
}

bool KivLog::write(int level, const QString &message, const char *file, int line)
{
    if (level < m_level)
        return false;
    QMutexLocker locker(&m_mutex);
    // With no handlers, write reports false.
    bool ok = !m_handlers.isEmpty();
    for (Handler *handler : qAsConst(m_handlers))
        ok = handler->write(level, file, line, message) && ok;
    return ok;
}
