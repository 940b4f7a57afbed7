// First module page benchmark.
//
//   bench_firstpage [rounds]
//
// From an accepted sign-in to the first module page loaded: the main window
// is constructed for the demo teacher signed in against the demo school, and
// the clock stops when the page of its first module has finished loading.
// The same page is then loaded in a bare browser window (a plain web view on
// the engine's default profile). Rounds alternate between the two after one
// warm-up load; the medians and their ratio are printed.
//
// Runs under a display (xvfb-run -a) with QTWEBENGINE_DISABLE_SANDBOX=1, as
// the program does; its settings live in a temporary home folder.

#include "ShellFormsApp.h"
#include "Engine.h"
#include "EngineBrowser.h"
#include "Login.h"
#include "MainContentForm.h"
#include "MainWindow.h"
#include "SimpleHandler.h"
#include "WebView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Runs the event loop until done() holds or the time is up.
bool waitFor(const std::function<bool()> &done, int msec)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > msec)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Milliseconds from constructing the main window to its first page loaded.
double mainWindowRound(Login *login, int firstPage)
{
    QElapsedTimer clock;
    clock.start();
    auto *window = new MainWindow(login);
    window->show();
    bool loaded = false;
    QMetaObject::Connection watch;
    const bool ok = waitFor(
        [&] {
            if (loaded)
                return true;
            auto *page = qobject_cast<MainContentForm *>(window->page(firstPage));
            EngineBrowser *browser = page && page->webView() ? page->webView()->browser() : nullptr;
            if (browser && !watch)
                watch = QObject::connect(browser, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
            return false;
        },
        60000);
    const double ms = clock.nsecsElapsed() / 1e6;
    QObject::disconnect(watch);
    delete window;
    return ok ? ms : -1;
}

// Milliseconds from constructing a bare browser window to the page loaded.
double bareRound(const QUrl &url)
{
    QElapsedTimer clock;
    clock.start();
    auto *view = new QWebEngineView;
    view->resize(1356, 804);
    bool loaded = false;
    QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    view->setUrl(url);
    view->show();
    const bool ok = waitFor([&] { return loaded; }, 60000);
    const double ms = clock.nsecsElapsed() / 1e6;
    delete view;
    return ok ? ms : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    ShellFormsApp app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    QApplication::setQuitOnLastWindowClosed(false);

    DemoServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "the demo school did not start (%s)\n", qPrintable(DemoServer::program()));
        return 1;
    }
    QDir().mkpath(app.userDataDir());
    const QString ini = app.userDataDir() + QStringLiteral("/pavik.ini");
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write("[app]\napp.multi=0\n");
    file.close();
    server.writeSettings(ini);
    if (app.init() != 0) {
        std::fprintf(stderr, "start-up failed: %s\n", qPrintable(app.initErrorString()));
        return 1;
    }

    Login login(app.network());
    bool signedIn = false;
    QObject::connect(&login, &Login::loginFinished, [&](bool ok) { signedIn = ok; });
    login.login(DemoServer::account(), DemoServer::password());
    if (!waitFor([&] { return signedIn; }, 30000) || !app.setUserInfo(&login)) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    app.handler()->setSessionCookies();

    const QList<NaviModule> modules = app.naviModules();
    if (modules.isEmpty())
        return 1;
    const NaviModule &first = modules.first().sub_modules.isEmpty() ? modules.first()
                                                                     : modules.first().sub_modules.first();
    const QUrl url(QStringLiteral("https://%1%2").arg(Engine::apiHost(), first.url));

    // Warm-up: the engine starts its helper processes on the first page.
    bareRound(url);

    std::vector<double> shell;
    std::vector<double> bare;
    for (int i = 0; i < rounds; ++i) {
        const double a = mainWindowRound(&login, first.id);
        const double b = bareRound(url);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a page did not load in round %d\n", i + 1);
            return 1;
        }
        shell.push_back(a);
        bare.push_back(b);
        std::printf("round %d: main window %.1f ms, bare window %.1f ms\n", i + 1, a, b);
    }
    const double a = median(shell);
    const double b = median(bare);
    std::printf("first module page (%s), median of %d rounds:\n", qPrintable(url.toString()), rounds);
    std::printf("  main window after sign-in: %.1f ms\n", a);
    std::printf("  bare browser window:       %.1f ms\n", b);
    std::printf("  ratio: %.2f\n", b > 0 ? a / b : 0.0);
    return 0;
}
