// Memory benchmark: the workbench with three modules open against a bare
// browser program showing the same pages.
//
//   QTWEBENGINE_DISABLE_SANDBOX=1 xvfb-run -a bench_memory [rounds] [rest seconds]
//
// Each round starts two fresh processes, each with a fresh HOME, against one
// demo school started here:
// - the workbench (this program with --program): the tray icon and the
//   real sign-in dialog as the program's main makes them, the dialog filled
//   in and sent as a teacher would; then the main window, and three
//   web modules opened one after the other, each waited for until loaded;
// - a bare browser program (bench_memory_bare, linking only Qt WebEngine):
//   one view per page the workbench showed, on an off-the-record profile,
//   the same pages shown in turn from the demo school.
// Like for like: both keep every page (neither discards one; the
// workbench only does when the machine is short of memory), both freeze the
// workbench's module pages 10 s after they are hidden (each page's
// lifecycle state is printed with each figure, "STATE") and both run the
// engine with the workbench's --process-per-site and its language (Chinese
// text in the same faces: the font files each tree maps are printed,
// "FONTS"). Otherwise the bare program
// keeps the engine's defaults, and the workbench runs as it always does
// (what it does to hold less, its trims and its drawing on the processor
// where OpenGL is software, counts as its own). BENCH_BARE_AS_WORKBENCH=1
// makes the bare program also trim its heap as the workbench does.
// The two sides take turns in either order round by round.
// Each side reports the memory of its process tree (BenchMemory.h) 2 s
// after its last page ("shown") and again after the rest time (default 70 s:
// module pages not looked at are frozen after 10 s). min/median/max over
// the rounds (default 3) and the ratio of the medians are printed for both.
// PSS and USS depend on what else runs (a library page another program maps
// counts in part or not at all); the footprint, each physical page of the
// tree counted once, does not: on a shared machine it is the figure to
// compare (run as root, or it reads -1).
//
// BENCH_WORKBENCH_SWITCHES="--switch ..." adds Chromium switches to the
// workbench's side only (the bare side keeps its own): how a switch moves
// the workbench against the same reference; QTWEBENGINE_CHROMIUM_FLAGS in
// the bench's environment reaches both sides (a switch the workbench adopts
// given to the bare program too);
// BENCH_WORKBENCH_ENV="NAME=value ..." sets environment variables alike.
// BENCH_PICTURE_LOADER=1 has the workbench fetch one picture through its
// picture loader after its pages (the loader's thread and its network
// manager then exist, as once the question desk has shown a picture).
//
// Each process tree is measured from outside (BenchMemory.h); the main
// process's threads are listed with each figure ("THREADS"). The bare
// program's views take the size of the workbench's page views ("VIEW").

#include "ShellFormsApp.h"
#include "BenchChild.h"
#include "BenchMemory.h"
#include "EngineBrowser.h"
#include "EngineView.h"
#include "Login.h"
#include "LoginDialog.h"
#include "MainContentForm.h"
#include "MainNaviForm.h"
#include "MainWindow.h"
#include "PictureLoader.h"
#include "SystemTrayIcon.h"
#include "WebView.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

void settle(int msec)
{
    QElapsedTimer timer;
    timer.start();
    benchWaitFor([&] { return timer.elapsed() >= msec; }, msec + 1000);
}

// Signs in through the sign-in dialog as the teacher does: waits for the
// version check, types the account and password, presses the button.
bool signIn(Login *login, SystemTrayIcon *tray)
{
    LoginDialog dialog(login);
    dialog.setTrayIcon(tray);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.show();
    auto *account = dialog.findChild<QLineEdit *>(QStringLiteral("editUsername"));
    auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("editPassword"));
    auto *button = dialog.findChild<QPushButton *>(QStringLiteral("btnLogin"));
    if (!account || !password || !button) {
        std::fprintf(stderr, "the sign-in dialog has no account, password or button\n");
        return false;
    }
    if (!benchWaitFor([&] { return account->isEnabled() && button->isEnabled(); }, 60000)) {
        std::fprintf(stderr, "the sign-in dialog stayed disabled\n");
        return false;
    }
    // typed key by key, as the dialog watches the keys
    account->clear();
    QTest::keyClicks(account, DemoServer::account());
    password->clear();
    QTest::keyClicks(password, DemoServer::password());
    if (!benchWaitFor([&] { return button->isVisible(); }, 10000)) {
        std::fprintf(stderr, "the sign-in button did not show\n");
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    if (!benchWaitFor([&] { return !accepted.isEmpty(); }, 60000)) {
        std::fprintf(stderr, "the sign-in was not accepted\n");
        return false;
    }
    return true;
}

int runProgram(int argc, char **argv, int restSeconds)
{
    const QByteArray extra = qgetenv("BENCH_WORKBENCH_SWITCHES").trimmed();
    if (!extra.isEmpty())
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + ' ' + extra).trimmed());
    for (const QByteArray &setting : qgetenv("BENCH_WORKBENCH_ENV").simplified().split(' ')) {
        const int eq = setting.indexOf('=');
        if (eq > 0)
            qputenv(setting.left(eq).constData(), setting.mid(eq + 1));
    }
    ShellFormsApp app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (app.init() != 0) {
        std::fprintf(stderr, "start-up failed\n");
        return 1;
    }
    Login login(app.network());
    // the tray icon the program makes beside the sign-in
    SystemTrayIcon tray(QStringLiteral(":/crm.ico"), QStringLiteral("岚翎师桌系统"));
    if (!signIn(&login, &tray))
        return 1;

    // The first three web modules (leaves of the navigation with a page).
    QList<int> ids;
    for (const NaviModule &m : app.naviModules()) {
        const QList<NaviModule> leaves = m.sub_modules.isEmpty() ? QList<NaviModule>{m} : m.sub_modules;
        for (const NaviModule &leaf : leaves)
            if (ids.size() < 3 && leaf.url.startsWith(QLatin1Char('/')))
                ids << leaf.id;
    }
    // gone before the engine's profile, which the application object takes
    // with it (pages left behind crash the engine on the way out)
    std::unique_ptr<MainWindow> ownedWindow(new MainWindow(&login));
    MainWindow *window = ownedWindow.get();
    window->setTrayIcon(&tray);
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
        if (!benchWaitFor(allLoaded, 60000)) {
            std::fprintf(stderr, "module %d did not load\n", id);
            return 1;
        }
    }
    if (!benchWaitFor([&] { return window->page(20001) != nullptr; }, 30000) || !benchWaitFor(allLoaded, 60000))
        return 1;
    // each page, marked "rest:" when the workbench lets it rest while
    // hidden (the bare side rests it alike)
    for (MainContentForm *page : window->findChildren<MainContentForm *>()) {
        EngineBrowser *browser = page->webView()->browser();
        const QUrl url = browser->url();
        auto *view = qobject_cast<EngineView *>(browser->parent());
        std::printf("PAGE %s%s\n", view && view->restsWhenHidden() ? "rest:" : "",
                    qPrintable(url.path() + (url.hasQuery() ? QLatin1Char('?') + url.query() : QString())));
    }
    // With BENCH_PICTURE_LOADER=1: one picture fetched through the picture
    // loader (its thread and that thread's network manager), as the question
    // desk's lists and chats do; the memory that costs at rest.
    const QString picture = qEnvironmentVariable("BENCH_PICTURE_URL");
    if (!picture.isEmpty()) {
        PictureLoader *loader = PictureLoader::instance();
        if (loader->request(picture, QSize(60, 60)).isNull()
            && !benchWaitFor([loader] { return loader->pendingCount() == 0; }, 30000)) {
            std::fprintf(stderr, "the picture did not come\n");
            return 1;
        }
        std::printf("PICTURE %s cached %d\n", qPrintable(picture), loader->cachedCount());
    }
    // the size of the page view on show (a page never shown has not been
    // laid out), which the bare program's views take
    QSize viewSize;
    for (MainContentForm *page : window->findChildren<MainContentForm *>())
        if (page->isVisible())
            viewSize = page->webView()->size();
    std::printf("VIEW %dx%d\n", viewSize.width(), viewSize.height());
    auto states = [window] {
        for (MainContentForm *page : window->findChildren<MainContentForm *>()) {
            EngineBrowser *browser = page->webView()->browser();
            const auto state = browser->lifecycleState();
            std::printf("STATE %s %s\n", qPrintable(browser->url().path()),
                        state == QWebEnginePage::LifecycleState::Active   ? "active"
                        : state == QWebEnginePage::LifecycleState::Frozen ? "frozen"
                                                                          : "discarded");
        }
    };
    settle(2000);
    states();
    benchReportMemoryFromOutside("shown");
    settle(restSeconds * 1000);
    states();
    benchReportMemoryFromOutside("rested");
    return 0;
}

struct Figure
{
    std::vector<double> v;
    double median() const { return benchMedian(v); }
    void print(const char *what) const
    {
        std::printf("  %-34s min %7.1f  median %7.1f  max %7.1f MB\n", what, *std::min_element(v.begin(), v.end()),
                    median(), *std::max_element(v.begin(), v.end()));
    }
};

struct Side
{
    Figure pss, uss, footprint;
    int processes = 0;
};

bool parseMemory(const QByteArray &out, const QByteArray &tag, Side &side)
{
    const QByteArray key = "MEMORY " + tag + ' ';
    const int at = out.indexOf(key);
    if (at < 0)
        return false;
    const int from = at + key.size();
    const QList<QByteArray> parts = out.mid(from, out.indexOf('\n', at) - from).split(' ');
    if (parts.size() < 3)
        return false;
    side.pss.v.push_back(parts.at(0).toLong() / 1024.0);
    side.uss.v.push_back(parts.at(1).toLong() / 1024.0);
    side.processes = parts.at(2).toInt();
    side.footprint.v.push_back(parts.value(3, "-1024").toLong() / 1024.0);
    return true;
}

QByteArray runBare(const QStringList &urls, const QString &viewSize, int restSeconds, const DemoServer &server)
{
    QTemporaryDir home;
    QProcess child;
    child.setProcessEnvironment(benchFreshHome(home.path()));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_memory_bare"),
                QStringList{QStringLiteral("--size=") + viewSize, QString::number(restSeconds)} + urls);
    Q_UNUSED(server)
    if (!child.waitForFinished((restSeconds + 240) * 1000)) {
        child.kill();
        child.waitForFinished(3000);
        return QByteArray();
    }
    return child.readAllStandardOutput();
}

int runDriver(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    const int rest = argc > 2 ? qMax(0, QString::fromLocal8Bit(argv[2]).toInt()) : 70;
    DemoServer server;
    if (!server.isRunning())
        return 1;
    if (qEnvironmentVariableIntValue("BENCH_PICTURE_LOADER") == 1)
        qputenv("BENCH_PICTURE_URL", server.url(QStringLiteral("/media/head04.png")).toString().toUtf8());
    Side programShown, programRested, bareShown, bareRested;
    QStringList paths;
    QStringList urls;
    QString viewSize;
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    std::printf("load average at the start: %s", loadavg.readAll().constData());
    const QByteArray extra = qgetenv("BENCH_WORKBENCH_SWITCHES").trimmed();
    if (!extra.isEmpty())
        std::printf("workbench's own switches: %s\n", extra.constData());
    if (!qgetenv("BENCH_WORKBENCH_ENV").isEmpty())
        std::printf("workbench's own environment: %s\n", qgetenv("BENCH_WORKBENCH_ENV").constData());
    if (!qgetenv("BENCH_PICTURE_URL").isEmpty())
        std::printf("workbench: one picture fetched through the picture loader\n");
    std::printf("bare program: %s\n", qEnvironmentVariableIntValue("BENCH_BARE_AS_WORKBENCH") == 1
                                          ? "freezes and trims as the workbench does"
                                          : "the engine's defaults, --process-per-site, freezes as the workbench does");
    for (int i = 0; i < rounds; ++i) {
        // The bare side shows the pages the workbench showed: the first
        // round learns them; later rounds take turns in either order, so
        // that neither side always runs first.
        QByteArray a, b;
        const bool bareFirst = i % 2 == 1 && !urls.isEmpty();
        if (bareFirst)
            b = runBare(urls, viewSize, rest, server);
        a = benchRunChild({QStringLiteral("--program"), QString::number(rest)}, server, (rest + 240) * 1000);
        paths.clear();
        urls.clear();
        for (const QByteArray &line : a.split('\n')) {
            if (line.startsWith("VIEW "))
                viewSize = QString::fromLatin1(line.mid(5));
            if (line.startsWith("PAGE ")) {
                QString path = QString::fromUtf8(line.mid(5));
                const bool rests = path.startsWith(QLatin1String("rest:"));
                if (rests)
                    path = path.mid(5);
                paths << path;
                urls << (rests ? QStringLiteral("rest:") : QString())
                            + server.baseUrl().toString(QUrl::StripTrailingSlash) + path;
            }
        }
        if (!bareFirst)
            b = runBare(urls, viewSize, rest, server);
        if (!parseMemory(a, "shown", programShown) || !parseMemory(a, "rested", programRested)
            || !parseMemory(b, "shown", bareShown) || !parseMemory(b, "rested", bareRested)) {
            std::fprintf(stderr, "a side did not finish in round %d\n", i + 1);
            return 1;
        }
        for (const QByteArray &line : a.split('\n') + QList<QByteArray>{"BARE"} + b.split('\n'))
            if (line.startsWith("PROCESS ") || line.startsWith("THREADS ") || line.startsWith("FONTS ")
                || line.startsWith("STATE ")
                || line.startsWith("VIEW ") || line.startsWith("PICTURE ") || line == "BARE")
                std::printf("    %s\n", line == "BARE" ? "bare program:" : line.constData());
        std::printf("round %d: shown: workbench PSS %.1f USS %.1f footprint %.1f MB, bare PSS %.1f USS %.1f "
                    "footprint %.1f MB; rested: workbench PSS %.1f USS %.1f footprint %.1f MB, bare PSS %.1f USS "
                    "%.1f footprint %.1f MB\n",
                    i + 1, programShown.pss.v.back(), programShown.uss.v.back(), programShown.footprint.v.back(),
                    bareShown.pss.v.back(), bareShown.uss.v.back(), bareShown.footprint.v.back(),
                    programRested.pss.v.back(), programRested.uss.v.back(), programRested.footprint.v.back(),
                    bareRested.pss.v.back(), bareRested.uss.v.back(), bareRested.footprint.v.back());
        std::fflush(stdout);
    }
    std::printf("pages: %s\n", qPrintable(paths.join(QStringLiteral(", "))));
    std::printf("2 s after the last page:\n");
    programShown.pss.print("workbench PSS:");
    bareShown.pss.print("bare program PSS:");
    programShown.uss.print("workbench USS:");
    bareShown.uss.print("bare program USS:");
    programShown.footprint.print("workbench footprint:");
    bareShown.footprint.print("bare program footprint:");
    std::printf("  ratio PSS %.2f, USS %.2f, footprint %.2f\n", programShown.pss.median() / bareShown.pss.median(),
                programShown.uss.median() / bareShown.uss.median(),
                programShown.footprint.median() / bareShown.footprint.median());
    std::printf("%d s later:\n", rest);
    programRested.pss.print("workbench PSS:");
    bareRested.pss.print("bare program PSS:");
    programRested.uss.print("workbench USS:");
    bareRested.uss.print("bare program USS:");
    programRested.footprint.print("workbench footprint:");
    bareRested.footprint.print("bare program footprint:");
    std::printf("  ratio PSS %.2f, USS %.2f, footprint %.2f\n", programRested.pss.median() / bareRested.pss.median(),
                programRested.uss.median() / bareRested.uss.median(),
                programRested.footprint.median() / bareRested.footprint.median());
    loadavg.seek(0);
    std::printf("load average at the end: %s", loadavg.readAll().constData());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (argc >= 3 && qstrcmp(argv[1], "--program") == 0)
        return runProgram(argc, argv, QByteArray(argv[2]).toInt());
    return runDriver(argc, argv);
}
