// pavik-demo-server: the demo school's back end on a loopback port.
//
//   pavik-demo-server [--port N] [--host ADDR] [--data DIR] [--web DIR]
//                     [--record FILE] [--uploads DIR] [--upload-key KEY] [--lively] [--large-school]
//                     [--offer-upgrade] [--keep-requests N] [--keep-bytes N]
//
// --uploads DIR: every uploaded file is also written under DIR by its path
// on the server (question/<id>/..., video/<teacher>/...).
// --lively: students answer the teacher's messages after a while and new
// questions arrive in the pool every two minutes (for the demo command); the
// teacher who watches the waiting list soon gets a re-ask and a new question.
// --large-school: the waiting list's figures are those of a large school
// (a million more of each), for the desk's lines of figures at their longest.
// --offer-upgrade: the version check offers a newer client for this system
// with a small installer to download (DemoSchool::setUpgradeOffer).
// --keep-requests N, --keep-bytes N: the most requests GET /__demo/requests
// keeps in memory, and the most bytes they take (2000 within 8 MiB by
// default); the --record file keeps every one.
//
// Port 0 (the default) picks a free port. The first line on standard output
// is "PORT <n>" once the server accepts connections.
//
// GET or POST /__demo/trouble makes the requests to a path fail, drop half-way,
// come late, slowly or spoilt (see DemoTrouble.h).

#include "DemoHttpServer.h"

#include <QString>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: pavik-demo-server [--port N] [--host ADDR] [--data DIR] [--web DIR]\n"
                 "                         [--record FILE] [--uploads DIR] [--upload-key KEY] [--lively] [--large-school]\n"
                 "                         [--offer-upgrade] [--keep-requests N] [--keep-bytes N]\n");
}

} // namespace

int main(int argc, char **argv)
{
    // The server ends with whoever started it (a test, the demo command).
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    DemoHttpServer::Options options;
    options.dataDir = QStringLiteral(DEMO_DATA_DIR);
    options.webDir = QStringLiteral(DEMO_WEB_DIR);
    options.uploadKey = QStringLiteral("pavik.demos");
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            usage();
            return 0;
        }
        if (arg == QLatin1String("--lively")) {
            options.lively = true;
            continue;
        }
        if (arg == QLatin1String("--large-school")) {
            options.largeSchool = true;
            continue;
        }
        if (arg == QLatin1String("--offer-upgrade")) {
            options.offerUpgrade = true;
            continue;
        }
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const QString value = QString::fromLocal8Bit(argv[++i]);
        if (arg == QLatin1String("--port")) {
            bool ok = false;
            options.port = value.toInt(&ok);
            if (!ok || options.port < 0 || options.port > 65535) {
                std::fprintf(stderr, "pavik-demo-server: bad port %s\n", argv[i]);
                return 2;
            }
        } else if (arg == QLatin1String("--host")) {
            options.host = value;
        } else if (arg == QLatin1String("--data")) {
            options.dataDir = value;
        } else if (arg == QLatin1String("--web")) {
            options.webDir = value;
        } else if (arg == QLatin1String("--record")) {
            options.recordFile = value;
        } else if (arg == QLatin1String("--uploads")) {
            options.uploadsDir = value;
        } else if (arg == QLatin1String("--upload-key")) {
            options.uploadKey = value;
        } else if (arg == QLatin1String("--keep-bytes")) {
            bool ok = false;
            options.keptRequestBytes = value.toLongLong(&ok);
            if (!ok || options.keptRequestBytes < 1) {
                std::fprintf(stderr, "pavik-demo-server: bad size %s\n", argv[i]);
                return 2;
            }
        } else if (arg == QLatin1String("--keep-requests")) {
            bool ok = false;
            options.keptRequests = value.toInt(&ok);
            if (!ok || options.keptRequests < 1) {
                std::fprintf(stderr, "pavik-demo-server: bad count %s\n", argv[i]);
                return 2;
            }
        } else {
            usage();
            return 2;
        }
    }

    // SIGINT and SIGTERM end the server cleanly from a thread of their own.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    DemoHttpServer server(options);
    QString error;
    const int port = server.start(&error);
    if (port < 0) {
        std::fprintf(stderr, "pavik-demo-server: %s\n", qPrintable(error));
        return 1;
    }
    std::thread waiter([stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        // Every record is on disk already; end at once rather than wait
        // for connections that are kept alive.
        std::fflush(nullptr);
        _exit(0);
    });
    waiter.detach();
    std::printf("PORT %d\n", port);
    std::fflush(stdout);
    server.run();
    // Connections still kept alive would hold the worker threads for seconds;
    // everything that matters is written already.
    std::fflush(nullptr);
    _exit(0);
}
