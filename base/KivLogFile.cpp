#include "KivLogFile.h"

#include <QDebug>

bool KivLogFile::setLogFile(const QString &path)
{
    if (m_file.isOpen())
        m_file.close();
    m_fileName = path;
    m_file.setFileName(path);
    const bool opened = m_file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (!opened) {
        QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO).critical()
            << "Open log file failed: " << "[" << path << "] error code:" << opened;
    }
    return opened;
}

bool KivLogFile::write(int, const char *, int, const QString &message)
{
    if (!m_file.isOpen())
        return false;
    m_file.write(message.toLocal8Bit());
    m_file.write("\n");
    return m_file.flush();
}
