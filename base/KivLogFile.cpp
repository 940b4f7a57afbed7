/*
 * Appends each message as one line to one file and keeps trying after a failure: a failed open or
 * write closes the file, marks it failing and restarts m_lastTry, and each later write() goes
 * through reopen(), which opens the file again only when a path is set and retryMs has passed.
 */
#include "KivLogFile.h"

#include <QDebug>

#include <cstdio>

bool KivLogFile::setLogFile(const QString &path)
{
    if (m_file.isOpen())
        m_file.close();
    m_fileName = path;
    m_file.setFileName(path);
    // Starting the clock here makes a failed open wait retryMs before write() tries again.
    m_lastTry.start();
    const bool opened = m_file.open(QIODevice::WriteOnly | QIODevice::Append);
    m_failing = !opened;
    if (!opened) {
        QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO).critical()
            << "Open log file failed: " << "[" << path << "] error code:" << opened;
    }
    return opened;
}

bool KivLogFile::reopen()
{
    if (m_fileName.isEmpty() || (m_lastTry.isValid() && m_lastTry.elapsed() < retryMs))
        return false;
    m_lastTry.start();
    m_file.unsetError();
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

bool KivLogFile::write(int, const char *, int, const QString &message)
{
    if (!m_file.isOpen() && !reopen())
        return false;
    const QByteArray line = message.toLocal8Bit() + '\n';
    // A short write or a failed flush counts as failed; flushing each line puts it in the file at
    // once.
    const bool ok = m_file.write(line) == line.size() && m_file.flush();
    if (!ok) {
        // Said once per outage, on the standard error: the log file cannot
        // take it, and Qt's handlers may lead back here.
        if (!m_failing)
            std::fprintf(stderr, "Write log file failed: [%s] %s\n", qPrintable(m_fileName),
                         qPrintable(m_file.errorString()));
        m_failing = true;
        m_file.close();
        m_file.unsetError();
        m_lastTry.start();
        return false;
    }
    if (m_failing) {
        m_failing = false;
        std::fprintf(stderr, "Write log file resumed: [%s]\n", qPrintable(m_fileName));
    }
    return true;
}
