// Installs the crash reporter's handlers in the given dump directory, then
// dies the way the first argument says.

#include "CrashReporter.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    CrashReporter reporter(nullptr, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QString::fromLocal8Bit(argv[4]));
    const QByteArray how = argv[1];
    if (how == "segv") {
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    } else if (how == "abort") {
        std::abort();
    } else if (how == "fpe") {
        std::raise(SIGFPE);
    }
    return 0;
}
