#pragma once

#include <QMutex>

#include <limits>

#include <cstdarg>
#include <QString>

class QFile;

// The program's own text logger: one line per call, to standard output and to
// one file per program start under "<home>/pavik/logs/main/". Only the trace,
// warn and error levels are written.
class KvLog
{
public:
    KvLog();
    // Logs under the given home folder instead of the user's one.
    explicit KvLog(const QString &homeFolder);
    ~KvLog();

    KvLog(const KvLog &) = delete;
    KvLog &operator=(const KvLog &) = delete;

#define KVLOG_PRINTF __attribute__((format(printf, 6, 7)))
    virtual void verbose(const char *file, unsigned short line, const char *function,
                         const char *extra, const char *format, ...) KVLOG_PRINTF;
    virtual void info(const char *file, unsigned short line, const char *function,
                      const char *extra, const char *format, ...) KVLOG_PRINTF;
    virtual void trace(const char *file, unsigned short line, const char *function,
                       const char *extra, const char *format, ...) KVLOG_PRINTF;
    virtual void warn(const char *file, unsigned short line, const char *function,
                      const char *extra, const char *format, ...) KVLOG_PRINTF;
    virtual void error(const char *file, unsigned short line, const char *function,
                       const char *extra, const char *format, ...) KVLOG_PRINTF;
#undef KVLOG_PRINTF

    // The full path of this start's log file; empty when there is no file.
    QString logFilePath() const;

private:
    void openLogFile(const QString &homeFolder);
    void write(int level, const char *file, unsigned short line, const char *function,
               const char *extra, const char *format, va_list args);

    int m_level = 4;
    bool m_console = true;
    bool m_fileOutput = false;
    bool m_showFile = false;
    bool m_showLine = false;
    bool m_showFunction = true;
    bool m_consoleFilter = true;
    QFile *m_file = nullptr;
    char *m_buffer = nullptr;
    unsigned int m_bufferSize = 409600;
    QString m_timeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    // the time of the lines written in this second, made once a second
    QByteArray m_timeText;
    qint64 m_timeSecond = std::numeric_limits<qint64>::min();
    QString m_logPath;
    QMutex m_mutex;
};

// The program's one logger, created before main().
extern KvLog *kvLog;

// The qualified name ("Class::function") of a compiler's full function
// signature, written into out; returns out. Allocates nothing.
const char *kvFunctionName(const char *signature, char *out, unsigned int size);

#define KV_LOG_AT(level, ...)                                                                    \
    do {                                                                                         \
        if (kvLog) {                                                                             \
            char kvFunction_[256];                                                               \
            kvLog->level(__FILE__, __LINE__, kvFunctionName(Q_FUNC_INFO, kvFunction_, sizeof kvFunction_), \
                         nullptr, __VA_ARGS__);                                                  \
        }                                                                                        \
    } while (0)
#define KV_TRACE(...) KV_LOG_AT(trace, __VA_ARGS__)
#define KV_WARN(...) KV_LOG_AT(warn, __VA_ARGS__)
#define KV_ERROR(...) KV_LOG_AT(error, __VA_ARGS__)
