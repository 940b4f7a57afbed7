#pragma once

#include "KivLog.h"

#include <QFile>

// Appends each message as one line to a file.
class KivLogFile : public KivLog::Handler
{
public:
    bool setLogFile(const QString &path);
    QString fileName() const { return m_fileName; }
    bool write(int level, const char *file, int line, const QString &message) override;

private:
    QString m_fileName;
    QFile m_file;
};
