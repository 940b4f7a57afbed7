// First module page benchmark, cold.
//
//   QTWEBENGINE_DISABLE_SANDBOX=1 xvfb-run -a bench_firstpage [rounds]
//
// Each round starts two fresh processes of this program, each with a fresh
// HOME, against one demo school started here:
// - the workbench: the application starts as the program does, the demo
//   teacher signs in, and the clock runs from constructing the main window to
//   the page of its first module loaded (the first main window of the
//   process, with the browser engine not yet started, as after a real
//   sign-in);
// - a bare browser window: a plain web view on an off-the-record profile
//   made beforehand (as the workbench makes its own at start-up), from
//   constructing the view to the same page loaded from the demo school.
// Nothing warms either side. min/median/max over the rounds (default 5) and
// the ratio of the medians are printed.

#include "ShellFormsApp.h"
#include "BenchChild.h"
#include "EngineBrowser.h"
#include "Login.h"
#include "MainContentForm.h"
#include "MainWindow.h"
#include "SimpleHandler.h"
#include "WebView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

void report(const char *what, double value)
{
    std::printf("%s %.1f\n", what, value);
    std::fflush(stdout);
}

// The workbench child: signs in, then times its first main window.
int runProgram(int argc, char **argv)
{
    ShellFormsApp app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (app.init() != 0) {
        std::fprintf(stderr, "start-up failed: %s\n", qPrintable(app.initErrorString()));
        return 1;
    }
    Login login(app.network());
    bool signedIn = false;
    QObject::connect(&login, &Login::loginFinished, [&](bool ok) { signedIn = ok; });
    login.login(DemoServer::account(), DemoServer::password());
    if (!benchWaitFor([&] { return signedIn; }, 30000) || !app.setUserInfo(&login)) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    app.handler()->setSessionCookies();
    const QList<NaviModule> modules = app.naviModules();
    if (modules.isEmpty())
        return 1;
    const NaviModule &first = modules.first().sub_modules.isEmpty() ? modules.first()
                                                                     : modules.first().sub_modules.first();
    std::printf("URL %s\n", qPrintable(first.url));

    QElapsedTimer clock;
    clock.start();
    auto *window = new MainWindow(&login);
    window->show();
    report("BUILT", clock.nsecsElapsed() / 1e6);
    bool loaded = false;
    QMetaObject::Connection watch;
    const bool ok = benchWaitFor(
        [&] {
            if (loaded)
                return true;
            auto *page = qobject_cast<MainContentForm *>(window->page(first.id));
            EngineBrowser *browser = page && page->webView() ? page->webView()->browser() : nullptr;
            if (browser && !watch)
                watch = QObject::connect(browser, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
            return false;
        },
        60000);
    if (!ok)
        return 1;
    report("LOADED", clock.nsecsElapsed() / 1e6);
    QObject::disconnect(watch);
    delete window;
    return 0;
}

// The bare child: a plain web view on the given page.
int runBare(int argc, char **argv, const QUrl &url)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The workbench makes its profile when it starts, before the sign-in.
    auto *profile = new QWebEngineProfile(&app);
    QElapsedTimer clock;
    clock.start();
    auto *view = new QWebEngineView;
    view->setPage(new QWebEnginePage(profile, view));
    view->resize(1356, 804);
    bool loaded = false;
    QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    view->setUrl(url);
    view->show();
    if (!benchWaitFor([&] { return loaded; }, 60000))
        return 1;
    report("LOADED", clock.nsecsElapsed() / 1e6);
    delete view;
    return 0;
}

// The figure a child reported, -1 when it reported none.
double loadedMs(const QByteArray &out)
{
    const int at = out.indexOf("LOADED ");
    return at < 0 ? -1 : out.mid(at + 7, out.indexOf('\n', at) - at - 7).toDouble();
}

int runDriver(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    DemoServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "the demo school did not start (%s)\n", qPrintable(DemoServer::program()));
        return 1;
    }
    std::vector<double> shell, bare;
    QString path;
    for (int i = 0; i < rounds; ++i) {
        QByteArray out = benchRunChild({QStringLiteral("--program")}, server);
        const double a = loadedMs(out);
        const int built = out.indexOf("BUILT ");
        const QByteArray builtMs = built < 0 ? QByteArray("?") : out.mid(built + 6, out.indexOf('\n', built) - built - 6);
        const int at = out.indexOf("URL ");
        if (at >= 0)
            path = QString::fromUtf8(out.mid(at + 4, out.indexOf('\n', at) - at - 4));
        const double b = path.isEmpty()
            ? -1
            : loadedMs(benchRunChild({QStringLiteral("--bare"), server.url(path).toString()}, server));
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a page did not load in round %d\n", i + 1);
            return 1;
        }
        shell.push_back(a);
        bare.push_back(b);
        std::printf("round %d: main window %.1f ms (constructed and shown after %s ms), bare window %.1f ms, ratio %.2f\n",
                    i + 1, a, builtMs.constData(), b, a / b);
        std::fflush(stdout);
    }
    auto line = [](const char *what, const std::vector<double> &v) {
        std::printf("  %-34s min %7.1f  median %7.1f  max %7.1f ms\n", what, *std::min_element(v.begin(), v.end()),
                    benchMedian(v), *std::max_element(v.begin(), v.end()));
    };
    std::printf("first module page (%s), cold, %d rounds:\n", qPrintable(path), rounds);
    line("first main window after sign-in:", shell);
    line("bare browser window:", bare);
    std::printf("  ratio of the medians: %.2f\n", benchMedian(shell) / benchMedian(bare));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (argc >= 2 && qstrcmp(argv[1], "--program") == 0)
        return runProgram(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--bare") == 0)
        return runBare(argc, argv, QUrl(QString::fromLocal8Bit(argv[2])));
    return runDriver(argc, argv);
}
