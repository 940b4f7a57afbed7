// Installs the crash reporter's handlers in the given dump directory, then
// dies the way the first argument says.

#include "CrashReporter.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>

// In the sanitizer build the faults below must reach the reporter's own
// handlers, not the sanitizers' reports.
extern "C" const char *__asan_default_options()
{
    return "handle_segv=0:handle_sigfpe=0:handle_abort=0:detect_leaks=0";
}

namespace {
__attribute__((no_sanitize("undefined"))) void writeNowhere()
{
    volatile int *nowhere = nullptr;
    *nowhere = 1;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    CrashReporter reporter(nullptr, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QString::fromLocal8Bit(argv[4]));
    const QByteArray how = argv[1];
    if (how == "segv") {
        writeNowhere();
    } else if (how == "abort") {
        std::abort();
    } else if (how == "fpe") {
        std::raise(SIGFPE);
    }
    return 0;
}
