/*
 * Line-based logger. One global KvLog is built during static initialisation and opens a new log
 * file, named by its start time, under the home folder's logs/main. The five level methods share
 * one macro that filters by m_level and hands a va_list to write(). write() formats each line in
 * one preallocated buffer under a mutex and sends it to the file and optionally to stdout.
 * Failures while opening the file wait as a pending notice until the event loop can show them
 * through AppContext.
 */
#include "KvLog.h"

#include "AppContext.h"
#include "GlobalUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Only one notice is held at a time: a later failure overwrites an earlier one not yet posted, and
// an empty title means nothing is pending.
struct PendingNotice
{
    QString title;
    QString text;
};

PendingNotice *pendingNotice()
{
    static PendingNotice notice;
    return &notice;
}

void postNotice()
{
    PendingNotice *notice = pendingNotice();
    if (notice->title.isEmpty() || !QCoreApplication::instance())
        return;
    // The title is cleared before posting, so whichever of reportFailure and the start-up hook
    // runs second finds nothing to post, and the notice appears once.
    const QString title = notice->title;
    const QString text = notice->text;
    notice->title.clear();
    QTimer::singleShot(0, QCoreApplication::instance(), [title, text] {
        // If no AppContext exists when the timer fires, the notice is dropped.
        if (AppContext *context = AppContext::instance())
            context->showFailureNotice(title, text);
    });
}

// The logger starts before the application object exists; its failures are
// shown by the program (when one is registered) once the event loop runs.
void reportFailure(const QString &title, const QString &text)
{
    pendingNotice()->title = title;
    pendingNotice()->text = text;
    postNotice();
}

// Runs postNotice when the application object is constructed, which picks up a notice stored
// before that object existed.
Q_COREAPP_STARTUP_FUNCTION(postNotice)

const char *levelWord(int level)
{
    switch (level) {
    case 1: return "verbose";
    case 2: return "info";
    case 4: return "trace";
    case 8: return "warn";
    case 15: return "error";
    default: return "default";
    }
}

// Appends to the buffer within the room left; returns the new used length.
size_t append(char *buffer, size_t used, size_t room, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
size_t append(char *buffer, size_t used, size_t room, const char *format, ...)
{
    if (used + 1 >= room)
        return used;
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buffer + used, room - used, format, args);
    va_end(args);
    if (n < 0)
        return used;
    // vsnprintf returns the full would-be length, so the result is clamped: with room 10, used 5
    // and 8 more characters, 4 are written plus the zero, and 9 is returned.
    return qMin(used + size_t(n), room - 1);
}

} // namespace

// Built before main runs, which is why open failures cannot be shown at once.
KvLog *kvLog = new KvLog;

KvLog::KvLog()
    : KvLog(homeDir())
{
}

KvLog::KvLog(const QString &homeFolder)
    : m_buffer(new char[409600])
{
    openLogFile(homeFolder);
}

KvLog::~KvLog()
{
    delete m_file;
    delete[] m_buffer;
}

void KvLog::openLogFile(const QString &homeFolder)
{
    m_logPath = QStringLiteral("%1/logs/main/").arg(homeFolder);
    if (!QDir().mkpath(m_logPath)) {
        reportFailure(QStringLiteral("错误"), QStringLiteral("创建日志目录失败"));
        return;
    }
    // The name is kiv_ plus the start time as yyyy_MM_dd_hh_mm_ss, so two starts within one second
    // share one file and the second truncates it.
    m_logPath = QStringLiteral("%1kiv_%2.log.txt")
                    .arg(m_logPath, QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")));
    m_fileOutput = true;
    m_file = new QFile(m_logPath);
    // On failure no file stays open and file output is off, so logFilePath() returns an empty
    // string.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        delete m_file;
        m_file = nullptr;
        m_fileOutput = false;
        reportFailure(QStringLiteral("提示"), QStringLiteral("日志文件打开失败"));
    }
}

QString KvLog::logFilePath() const
{
    return m_file ? m_logPath : QString();
}

// A message passes when m_level is below the level's number plus one: with m_level 4, verbose and
// info are dropped while trace, warn and error are written.
#define KVLOG_LEVEL(name, number, bound)                                                       \
    void KvLog::name(const char *file, unsigned short line, const char *function,              \
                     const char *extra, const char *format, ...)                               \
    {                                                                                          \
        if (!(m_level < bound))                                                                \
            return;                                                                            \
        va_list args;                                                                          \
        va_start(args, format);                                                                \
        write(number, file, line, function, extra, format, args);                              \
        va_end(args);                                                                          \
    }

KVLOG_LEVEL(verbose, 1, 2)
KVLOG_LEVEL(info, 2, 3)
KVLOG_LEVEL(trace, 4, 5)
KVLOG_LEVEL(warn, 8, 9)
KVLOG_LEVEL(error, 15, 16)

#undef KVLOG_LEVEL

void KvLog::write(int level, const char *file, unsigned short line, const char *function,
                  const char *extra, const char *format, va_list args)
{
    // The mutex guards the shared buffer and the cached time text, so lines from several threads
    // do not interleave.
    QMutexLocker locker(&m_mutex);
    // The time, to the second, is made once a second: the local time and its
    // text cost more than the rest of a line.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != m_timeSecond) {
        m_timeText = QDateTime::fromSecsSinceEpoch(second).toString(m_timeFormat).toUtf8();
        m_timeSecond = second;
    }
    const QByteArray &time = m_timeText;
    // Two bytes stay free for the line end, one for the terminating zero.
    const size_t room = m_bufferSize - 2;
    size_t used = 0;
    used = append(m_buffer, used, room, "[%s]", time.constData());
    used = append(m_buffer, used, room, "[%s]", levelWord(level));
    if (m_showFile)
        used = append(m_buffer, used, room, "[%s]", file ? file : "");
    if (m_showLine)
        used = append(m_buffer, used, room, "[%d]", int(line));
    if (m_showFunction)
        used = append(m_buffer, used, room, "[%s]", function ? function : "");
    if (extra)
        used = append(m_buffer, used, room, "[%s]", extra);
    // When the prefix fills the buffer, the message text is dropped but the line still gets its
    // end.
    if (used + 1 < room) {
        const int n = vsnprintf(m_buffer + used, room - used, format, args);
        if (n > 0)
            used = qMin(used + size_t(n), room - 1);
    }
    m_buffer[used++] = '\r';
    m_buffer[used++] = '\n';
    m_buffer[used] = '\0';

    // With the filter on, levels up to 4 and the levels 8 and 15 still reach the console.
    const bool consoleLevel = !m_consoleFilter || level <= 4 || level == 8 || level == 15;
    if (m_console && consoleLevel)
        fwrite(m_buffer, 1, used, stdout);
    if (m_fileOutput && m_file && m_file->isOpen()) {
        m_file->write(m_buffer, qint64(used));
        m_file->flush();
    }
    // stdout is flushed after every line, even when nothing was written to the console.
    fflush(stdout);
}

const char *kvFunctionName(const char *signature, char *out, unsigned int size)
{
    // Returns a literal empty string, not out, when out is null or size is 0.
    if (!out || size == 0)
        return "";
    out[0] = '\0';
    if (!signature)
        return out;
    // The name ends at the first parenthesis outside template arguments and
    // starts after the last blank before it (the return type and qualifiers
    // come first).
    int depth = 0;
    const char *start = signature;
    const char *end = nullptr;
    auto afterOperator = [signature](const char *p) {
        return p - signature >= 8 && strncmp(p - 8, "operator", 8) == 0;
    };
    // For "void ns::Foo<int>::bar(int) const", the blank after "void" moves start, "<int>" is
    // skipped by depth, and the '(' ends the name, giving "ns::Foo<int>::bar".
    for (const char *p = signature; *p; ++p) {
        // In "bool A::operator<(const A&)" the '<' belongs to the name, so depth stays 0 and the
        // result is "A::operator<".
        if ((*p == '<' || *p == '>') && afterOperator(p)) {
            // operator<, operator<<, operator>= ... are names, not templates.
            while (p[1] == '<' || p[1] == '>' || p[1] == '=')
                ++p;
        } else if (*p == '<') {
            ++depth;
        } else if (*p == '>') {
            if (depth > 0)
                --depth;
        } else if (depth == 0 && *p == ' ') {
            start = p + 1;
        } else if (depth == 0 && *p == '(') {
            // "operator()" keeps its own parentheses.
            if (afterOperator(p) && p[1] == ')') {
                // p moves onto the ')', so the second '(' of "operator()(int)" ends the name.
                ++p;
                continue;
            }
            end = p;
            break;
        }
    }
    // Without a parenthesis, the name runs to the end of the text.
    if (!end)
        end = start + strlen(start);
    // Drops pointer or reference marks left over from a return type: "char *f(int)" gives "f".
    while (start < end && (*start == '*' || *start == '&'))
        ++start;
    size_t n = size_t(end - start);
    // Longer names are cut to size-1 bytes and still end with a zero.
    if (n >= size)
        n = size - 1;
    memcpy(out, start, n);
    out[n] = '\0';
    return out;
}
