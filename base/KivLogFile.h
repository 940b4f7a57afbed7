#pragma once

#include "KivLog.h"

#include <QElapsedTimer>
#include <QFile>

// Appends each message as one line to a file. A file that cannot be opened or
// written (its folder gone or unwritable, the disk full) is opened anew, at
// most once a second, so that logging resumes once it can.
class KivLogFile : public KivLog::Handler
{
public:
    bool setLogFile(const QString &path);
    QString fileName() const { return m_fileName; }
    bool write(int level, const char *file, int line, const QString &message) override;

    // Least time between two tries to open the file again.
    static const int retryMs = 1000;

private:
    bool reopen();

    QString m_fileName;
    QFile m_file;
    QElapsedTimer m_lastTry;
    bool m_failing = false;
};
