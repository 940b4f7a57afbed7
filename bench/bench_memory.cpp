// Memory benchmark: the workbench with three modules open against a bare
// browser window showing the same pages.
//
//   QTWEBENGINE_DISABLE_SANDBOX=1 xvfb-run -a bench_memory [rounds]
//
// Each round starts two fresh processes of this program, each with a fresh
// HOME, against one demo school started here:
// - the workbench: signs in the demo teacher, opens the main window and
//   three web modules one after the other, and waits until every page it
//   made has loaded (the messenger page included);
// - a bare browser window: one web view per page the workbench loaded, on an
//   off-the-record profile, loading the same pages from the demo school.
// Two seconds after the last page, each side sums over its own process and
// every process below it (the engine's helpers and renderers) the
// proportional set size (PSS) and the unique set size (USS: private clean +
// private dirty) from /proc/<pid>/smaps_rollup. min/median/max over the
// rounds (default 3) and the ratio of the medians are printed.

#include "ShellFormsApp.h"
#include "BenchChild.h"
#include "EngineBrowser.h"
#include "Login.h"
#include "MainContentForm.h"
#include "MainNaviForm.h"
#include "MainWindow.h"
#include "SimpleHandler.h"
#include "WebView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

void settle(int msec)
{
    QElapsedTimer timer;
    timer.start();
    benchWaitFor([&] { return timer.elapsed() >= msec; }, msec + 1000);
}

// Kilobytes of PSS and USS of this process and every process below it.
void reportMemory()
{
    QMap<int, int> parents;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = name.toInt(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(pid, fields.at(1).toInt());
    }
    QList<int> tree{int(QCoreApplication::applicationPid())};
    for (int i = 0; i < tree.size(); ++i)
        for (auto it = parents.cbegin(); it != parents.cend(); ++it)
            if (it.value() == tree.at(i))
                tree.append(it.key());
    long pss = 0, uss = 0;
    for (int pid : tree) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        long ownPss = 0, ownUss = 0;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2)
                continue;
            if (parts.at(0) == "Pss:")
                ownPss += parts.at(1).toLong();
            else if (parts.at(0) == "Private_Clean:" || parts.at(0) == "Private_Dirty:")
                ownUss += parts.at(1).toLong();
        }
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        cmdline.open(QIODevice::ReadOnly);
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        QByteArray kind = "main";
        for (const QByteArray &arg : args)
            if (arg.startsWith("--type="))
                kind = arg.mid(7);
        std::printf("PROCESS %s %.1f %.1f\n", kind.constData(), ownPss / 1024.0, ownUss / 1024.0);
        pss += ownPss;
        uss += ownUss;
    }
    std::printf("MEMORY %ld %ld %d\n", pss, uss, int(tree.size()));
    std::fflush(stdout);
}

int runProgram(int argc, char **argv)
{
    ShellFormsApp app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (app.init() != 0)
        return 1;
    Login login(app.network());
    bool signedIn = false;
    QObject::connect(&login, &Login::loginFinished, [&](bool ok) { signedIn = ok; });
    login.login(DemoServer::account(), DemoServer::password());
    if (!benchWaitFor([&] { return signedIn; }, 30000) || !app.setUserInfo(&login))
        return 1;
    app.handler()->setSessionCookies();

    // The first three web modules (leaves of the navigation with a page).
    QList<int> ids;
    for (const NaviModule &m : app.naviModules()) {
        const QList<NaviModule> leaves = m.sub_modules.isEmpty() ? QList<NaviModule>{m} : m.sub_modules;
        for (const NaviModule &leaf : leaves)
            if (ids.size() < 3 && leaf.url.startsWith(QLatin1Char('/')))
                ids << leaf.id;
    }
    auto *window = new MainWindow(&login);
    window->show();
    auto *navi = window->findChild<MainNaviForm *>();
    QSet<EngineBrowser *> loaded;
    auto allLoaded = [&] {
        int pages = 0;
        for (MainContentForm *page : window->findChildren<MainContentForm *>()) {
            EngineBrowser *browser = page->webView() ? page->webView()->browser() : nullptr;
            if (!browser)
                return false;
            if (!browser->property("benchWatched").toBool()) {
                browser->setProperty("benchWatched", true);
                QObject::connect(browser, &QWebEnginePage::loadFinished, [&loaded, browser] { loaded.insert(browser); });
            }
            ++pages;
        }
        return pages > 0 && loaded.size() == pages;
    };
    for (int id : ids) {
        navi->selectMenu(id);
        if (!benchWaitFor(allLoaded, 60000))
            return 1;
    }
    if (!benchWaitFor([&] { return window->page(20001) != nullptr; }, 30000) || !benchWaitFor(allLoaded, 60000))
        return 1;
    for (MainContentForm *page : window->findChildren<MainContentForm *>()) {
        const QUrl url = page->webView()->browser()->url();
        std::printf("PAGE %s\n", qPrintable(url.path() + (url.hasQuery() ? QLatin1Char('?') + url.query() : QString())));
    }
    settle(2000);
    reportMemory();
    return 0;
}

int runBare(int argc, char **argv, const QString &base, const QStringList &paths)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineProfile profile;
    QStackedWidget window;
    window.resize(1356, 804);
    int done = 0;
    for (const QString &path : paths) {
        auto *view = new QWebEngineView(&window);
        view->setPage(new QWebEnginePage(&profile, view));
        QObject::connect(view, &QWebEngineView::loadFinished, [&done] { ++done; });
        view->setUrl(QUrl(base + path));
        window.addWidget(view);
    }
    window.show();
    if (!benchWaitFor([&] { return done >= paths.size(); }, 60000))
        return 1;
    settle(2000);
    reportMemory();
    return 0;
}

struct Figure
{
    std::vector<double> v;
    double median() const
    {
        return benchMedian(v);
    }
    void print(const char *what) const
    {
        std::printf("  %-34s min %7.1f  median %7.1f  max %7.1f MB\n", what, *std::min_element(v.begin(), v.end()),
                    median(), *std::max_element(v.begin(), v.end()));
    }
};

bool parseMemory(const QByteArray &out, Figure &pss, Figure &uss, int &processes)
{
    const int at = out.indexOf("MEMORY ");
    if (at < 0)
        return false;
    const QList<QByteArray> parts = out.mid(at + 7, out.indexOf('\n', at) - at - 7).split(' ');
    if (parts.size() < 3)
        return false;
    pss.v.push_back(parts.at(0).toLong() / 1024.0);
    uss.v.push_back(parts.at(1).toLong() / 1024.0);
    processes = parts.at(2).toInt();
    return true;
}

int runDriver(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    DemoServer server;
    if (!server.isRunning())
        return 1;
    Figure pssA, ussA, pssB, ussB;
    int procA = 0, procB = 0;
    QStringList paths;
    for (int i = 0; i < rounds; ++i) {
        const QByteArray a = benchRunChild({QStringLiteral("--program")}, server);
        paths.clear();
        for (const QByteArray &line : a.split('\n'))
            if (line.startsWith("PAGE "))
                paths << QString::fromUtf8(line.mid(5));
        const QByteArray b = benchRunChild(QStringList{QStringLiteral("--bare"), server.baseUrl().toString()} + paths, server);
        if (!parseMemory(a, pssA, ussA, procA) || !parseMemory(b, pssB, ussB, procB)) {
            std::fprintf(stderr, "a side did not finish in round %d\n", i + 1);
            return 1;
        }
        for (const QByteArray &line : a.split('\n') + QList<QByteArray>{"BARE"} + b.split('\n'))
            if (line.startsWith("PROCESS ") || line == "BARE")
                std::printf("    %s\n", line == "BARE" ? "bare window:" : line.mid(8).constData());
        std::printf("round %d: workbench PSS %.1f MB USS %.1f MB (%d processes), bare PSS %.1f MB USS %.1f MB "
                    "(%d processes)\n",
                    i + 1, pssA.v.back(), ussA.v.back(), procA, pssB.v.back(), ussB.v.back(), procB);
        std::fflush(stdout);
    }
    std::printf("pages: %s\n", qPrintable(paths.join(QStringLiteral(", "))));
    pssA.print("workbench PSS:");
    pssB.print("bare window PSS:");
    ussA.print("workbench USS:");
    ussB.print("bare window USS:");
    std::printf("  ratio PSS %.2f, USS %.2f\n", pssA.median() / pssB.median(), ussA.median() / ussB.median());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (argc >= 2 && qstrcmp(argv[1], "--program") == 0)
        return runProgram(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--bare") == 0) {
        QStringList paths;
        for (int i = 3; i < argc; ++i)
            paths << QString::fromLocal8Bit(argv[i]);
        return runBare(argc, argv, QString::fromLocal8Bit(argv[2]), paths);
    }
    return runDriver(argc, argv);
}
