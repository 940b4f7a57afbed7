#pragma once

#include <QList>
#include <QMutex>
#include <QString>

class KivLogFile;

// The base library's own logger: a level and a list of output handlers,
// called one thread at a time. KivApp opens one on the monthly file.
class KivLog
{
public:
    // Levels in the order of Qt's message types.
    enum Level { Debug = 0, Warning = 1, Critical = 2, Fatal = 3, Info = 4 };

    class Handler
    {
    public:
        virtual ~Handler() = default;
        virtual bool write(int level, const char *file, int line, const QString &message) = 0;
    };

    KivLog(const QString &logFilePath, int level);
    ~KivLog();
    KivLog(const KivLog &) = delete;
    KivLog &operator=(const KivLog &) = delete;

    int level() const { return m_level; }
    static QString levelName(int level);

    // Ignores null and handlers already added; the log does not own added handlers.
    void addHandler(Handler *handler);
    QList<Handler *> handlers() const;

    // Passes a message at or above the log's level to every handler.
    bool write(int level, const QString &message, const char *file = nullptr, int line = 0);

private:
    int m_level = 0;
    mutable QMutex m_mutex;
    QList<Handler *> m_handlers;
    KivLogFile *m_file = nullptr;
};
