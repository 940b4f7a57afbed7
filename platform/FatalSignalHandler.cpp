/*
 * Writes a plain-text crash report when the process receives SIGSEGV, SIGBUS, SIGFPE, SIGILL or
 * SIGABRT. install() copies the directory and prefix into fixed buffers, records the UTC offset,
 * gives the calling thread an alternate stack and points these signals at onFatalSignal. On the
 * first fatal signal, writeDump creates the directory and a file named from the prefix, a local
 * timestamp and ".dmp". It then writes the signal, fault address, process and thread ids,
 * registers on x86-64, a backtrace and a copy of /proc/self/maps. Afterwards the signal is raised
 * again under its default action.
 */
#include "FatalSignalHandler.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

const int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

char dumpDirectory[2048];
char dumpPrefix[1024];
long utcOffsetSeconds = 0;
volatile sig_atomic_t handling = 0;

// A small writer over a file descriptor that formats without allocating.
class DumpWriter
{
public:
    explicit DumpWriter(int fd)
        : m_fd(fd)
    {
    }

    void text(const char *s)
    {
        size_t left = strlen(s);
        while (left > 0) {
            // write may accept fewer bytes than asked; the loop sends the rest, and stops quietly
            // on an error or zero.
            const ssize_t n = ::write(m_fd, s, left);
            if (n <= 0)
                return;
            s += n;
            left -= size_t(n);
        }
    }

    void hex(unsigned long value)
    {
        // Up to 16 hex digits fill the buffer from the right, then "0x" goes in front: 255 gives
        // "0xff" and 0 gives "0x0".
        char buf[19];
        buf[18] = '\0';
        int i = 18;
        do {
            buf[--i] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value && i > 2);
        buf[--i] = 'x';
        buf[--i] = '0';
        text(buf + i);
    }

    void dec(long value)
    {
        char buf[24];
        int i = 23;
        buf[i] = '\0';
        const bool negative = value < 0;
        // The value is negated in unsigned arithmetic, so the smallest long still gets its
        // magnitude printed; the buffer holds up to 20 digits, the sign and the NUL.
        unsigned long v = negative ? 0UL - (unsigned long)value : (unsigned long)value;
        do {
            buf[--i] = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative)
            buf[--i] = '-';
        text(buf + i);
    }

    void field(const char *name, unsigned long value)
    {
        text(name);
        text(": ");
        hex(value);
        text("\n");
    }

private:
    int m_fd;
};

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Appends digits of value, zero-padded to width, at *p.
void putDigits(char **p, long value, int width)
{
    // Only the lowest width digits are written, filled from the right: 7 with width 3 gives "007".
    for (int i = width - 1; i >= 0; --i) {
        (*p)[i] = char('0' + value % 10);
        value /= 10;
    }
    *p += width;
}

// Local time as yyyyMMddhhmmsszzz, from the offset taken at installation.
void localStamp(char *out)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // The offset is the one recorded in install(); a later change of offset is not seen.
    long long secs = (long long)now.tv_sec + utcOffsetSeconds;
    const long millis = now.tv_nsec / 1000000;
    long long days = secs / 86400;
    long rest = long(secs % 86400);
    // Division truncates toward zero, so before 1970 the remainder is negative and is moved into
    // the previous day.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01.
    days += 719468;
    // For 1970-01-01, days 0 becomes 719468, giving era 4, doe 135080, yoe 369, doy 306, mp 10,
    // day 1 and month 1. Because the month is at most 2, year 1969 steps to 1970.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long doe = long(days - era * 146097);
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long year = long(yoe + era * 400);
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long day = doy - (153 * mp + 2) / 5 + 1;
    const long month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2)
        ++year;
    char *p = out;
    putDigits(&p, year, 4);
    putDigits(&p, month, 2);
    putDigits(&p, day, 2);
    putDigits(&p, rest / 3600, 2);
    putDigits(&p, rest / 60 % 60, 2);
    putDigits(&p, rest % 60, 2);
    putDigits(&p, millis, 3);
    *p = '\0';
}

void writeRegisters(DumpWriter &out, const ucontext_t *uc)
{
#if defined(__x86_64__)
    static const struct
    {
        const char *name;
        int index;
    } regs[] = {
        {"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX},
        {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},
        {"r9", REG_R9}, {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13},
        {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL},
    };
    out.text("registers:\n");
    for (const auto &r : regs) {
        out.text("  ");
        out.field(r.name, (unsigned long)uc->uc_mcontext.gregs[r.index]);
    }
#else
    (void)out;
    (void)uc;
#endif
}

void writeBacktrace(DumpWriter &out, ucontext_t *uc)
{
    out.text("backtrace:\n");
    unw_cursor_t cursor;
    // UNW_INIT_SIGNAL_FRAME tells libunwind that the context comes from a signal, so the walk
    // starts at the interrupted code. If it fails, only the heading is written.
    if (unw_init_local2(&cursor, reinterpret_cast<unw_context_t *>(uc), UNW_INIT_SIGNAL_FRAME) != 0)
        return;
    // The walk is capped at 128 frames. unw_step returns 0 at the outermost frame and a negative
    // value on error, and either ends the walk.
    for (int frame = 0; frame < 128; ++frame) {
        unw_word_t ip = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &ip);
        out.text("  #");
        out.dec(frame);
        out.text(" ");
        out.hex((unsigned long)ip);
        out.text("\n");
        if (unw_step(&cursor) <= 0)
            break;
    }
}

void writeModules(DumpWriter &out, int fd)
{
    out.text("modules:\n");
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    char buf[4096];
    ssize_t n;
    // The maps go raw to fd. A failed write drops the rest of that chunk, and reading goes on with
    // the next one.
    while ((n = ::read(maps, buf, sizeof buf)) > 0) {
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(fd, buf + done, size_t(n - done));
            if (w <= 0)
                break;
            done += w;
        }
    }
    ::close(maps);
}

// Creates the dump directory with every missing parent.
void makeDumpDirectory()
{
    // The walk starts past the first character, so a leading '/' never becomes an empty path. Each
    // '/' is cut briefly so every parent is made in turn; mkdir errors, such as an existing
    // directory, are ignored.
    for (char *p = dumpDirectory + 1; *p; ++p) {
        if (*p != '/')
            continue;
        *p = '\0';
        ::mkdir(dumpDirectory, 0755);
        *p = '/';
    }
    ::mkdir(dumpDirectory, 0755);
}

void writeDump(int sig, siginfo_t *info, ucontext_t *uc)
{
    makeDumpDirectory();
    // The extra 32 bytes hold the 17-character stamp and ".dmp".
    char path[sizeof dumpDirectory + sizeof dumpPrefix + 32];
    char stamp[24];
    localStamp(stamp);
    path[0] = '\0';
    strcat(path, dumpDirectory);
    strcat(path, dumpPrefix);
    strcat(path, stamp);
    strcat(path, ".dmp");
    // If the file cannot be created, no report is written.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    DumpWriter out(fd);
    out.text("signal: ");
    out.dec(sig);
    out.text(" ");
    out.text(signalName(sig));
    out.text("\ncode: ");
    // info may be null; code and address then read 0.
    out.dec(info ? info->si_code : 0);
    out.text("\n");
    out.field("address", info ? (unsigned long)info->si_addr : 0UL);
    out.text("process: ");
    out.dec(long(getpid()));
    out.text("\nthread: ");
    out.dec(long(syscall(SYS_gettid)));
    out.text("\n");
    if (uc) {
        writeRegisters(out, uc);
        writeBacktrace(out, uc);
    }
    writeModules(out, fd);
    ::close(fd);
}

void onFatalSignal(int sig, siginfo_t *info, void *context)
{
    // Only the first fatal signal writes a report. A later one, from another thread or another of
    // these signals, goes straight to the default action.
    if (!handling) {
        handling = 1;
        writeDump(sig, info, static_cast<ucontext_t *>(context));
    }
    // The handler was reset to the default action on entry; the signal is
    // delivered again once the handler returns and ends the process.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

bool copyName(char *target, size_t size, const QString &name)
{
    // The name is converted to the local 8-bit encoding. A name that leaves no room for the NUL is
    // refused, which makes install() fail.
    const QByteArray bytes = name.toLocal8Bit();
    if (size_t(bytes.size()) >= size)
        return false;
    memcpy(target, bytes.constData(), size_t(bytes.size()));
    target[bytes.size()] = '\0';
    return true;
}

} // namespace

bool FatalSignalHandler::install(const QString &directory, const QString &prefix)
{
    QString dir = directory;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    if (!copyName(dumpDirectory, sizeof dumpDirectory, dir) || !copyName(dumpPrefix, sizeof dumpPrefix, prefix))
        return false;

    // The offset is taken here, so localStamp in the handler only adds it and needs no time-zone
    // lookup.
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    utcOffsetSeconds = local.tm_gmtoff;

    // The stack is allocated on the first install and reused afterwards; sigaltstack sets it for
    // the calling thread only.
    static char *altStack = nullptr;
    const size_t stackSize = 256 * 1024;
    if (!altStack) {
        altStack = static_cast<char *>(malloc(stackSize));
        if (!altStack)
            return false;
    }
    stack_t ss;
    ss.ss_sp = altStack;
    ss.ss_size = stackSize;
    ss.ss_flags = 0;
    if (sigaltstack(&ss, nullptr) != 0)
        return false;

    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = onFatalSignal;
    // SA_SIGINFO supplies info and context, and SA_ONSTACK uses the alternate stack where one is
    // set. SA_RESETHAND restores the default action on entry.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    // sigaction is evaluated before "&& ok", so every signal is still tried after a failure, and
    // any failure makes the result false.
    for (int sig : fatalSignals)
        ok = sigaction(sig, &action, nullptr) == 0 && ok;
    return ok;
}
