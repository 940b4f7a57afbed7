#pragma once

#include <QString>

// Stands in for Windows' SetUnhandledExceptionFilter and MiniDumpWriteDump.
//
// Fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) are caught on an
// alternate stack. The handler writes one dump file, named
// <directory><prefix><local time yyyyMMddhhmmsszzz>.dmp, holding the signal,
// its code, the fault address, the thread, the registers, a backtrace and the
// module map (/proc/self/maps). It uses async-signal-safe calls only:
// everything it needs is prepared by install(). The process then ends with
// the signal's default action.
class FatalSignalHandler
{
public:
    // Installs the handlers (again, with new names, when called again).
    // Returns false when the names do not fit the prepared buffers or a
    // handler could not be installed.
    static bool install(const QString &directory, const QString &prefix);
};
