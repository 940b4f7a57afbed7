// Start-up benchmark of the workbench against a bare browser window.
//
//   QTWEBENGINE_DISABLE_SANDBOX=1 xvfb-run -a bench_startup [rounds]
//
// Both sides are timed from process start to the same first page loaded:
// the sign-in dialog's QR-code page. The workbench starts as its start runs
// it; as soon as its sign-in dialog is ready for typing (its version check
// answered) the dialog is switched to scanning, which loads that page in
// the dialog's browser view. The bare Qt WebEngine window loads the page
// straight from the demo school on an off-the-record profile, as the
// workbench's engine runs. Each round starts both as new processes of this
// program, each with a fresh HOME, against a demo school started here.
// min/median/max over the rounds (default 5) and the ratio of the medians
// are printed, with the workbench's time to its dialog ready beside them.
// (Accepted sign-in to the first module page: bench_firstpage.)

#include "Application.h"
#include "BenchChild.h"
#include "Login.h"
#include "LoginDialog.h"
#include "SystemTrayIcon.h"
#include "WebView.h"
#include "EngineBrowser.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>

namespace {

const char kQrPage[] = "/frontend/oa_web/static/qrcode.html";

void report(const char *event, qint64 ms = -1)
{
    if (ms >= 0)
        std::printf("%s %lld\n", event, static_cast<long long>(ms));
    else
        std::printf("%s\n", event);
    std::fflush(stdout);
}

// The program's application, run from the build's application directory
// with settings and temporary files of its own.
class BenchApp : public Application
{
public:
    BenchApp(int &argc, char **argv, const QString &dir) : Application(argc, argv), m_dir(dir) {}
    QString appDir() const override { return QStringLiteral(KIV_APP_DIR "/"); }
    QString tempDir() const override { return m_dir + QStringLiteral("/temp/"); }

private:
    QString m_dir;
};

// The workbench as its start runs it, signing in with the demo account.
int runProgram(int argc, char **argv, const QString &base)
{
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    QDir().mkpath(home + "/pavik");
    {
        QFile ini(home + "/pavik/pavik.ini");
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        ini.write(QStringLiteral("[app]\napp.multi=0\n[api]\napi.base=%1\n[upload]\nupload.host=%2\n"
                                 "[log]\nlog.collector=%1\n")
                      .arg(base, QUrl(base).authority())
                      .toUtf8());
    }
    BenchApp app(argc, argv, home);
    if (app.init() != 0)
        return 1;
    Login login(app.network());
    auto *dialog = new LoginDialog(&login);
    SystemTrayIcon tray(QStringLiteral(":/crm.ico"), QStringLiteral("岚翎师桌系统"));
    dialog->setTrayIcon(&tray);
    auto *username = dialog->findChild<QLineEdit *>(QStringLiteral("editUsername"));
    auto *scan = dialog->findChild<QPushButton *>(QStringLiteral("btnByScan"));
    auto *qrView = dialog->findChild<WebView *>(QStringLiteral("widgetQRCode"));
    if (!username || !scan || !qrView)
        return 1;
    QElapsedTimer clock;
    clock.start();
    QTimer ready;
    ready.setInterval(2);
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (dialog->isVisible() && username->isEnabled()) {
            ready.stop();
            report("SIGNIN", clock.elapsed());
            // The view's browser exists from the next turn of the event loop.
            QObject::connect(qrView, &WebView::webviewCreated, dialog, [qrView, dialog] {
                QObject::connect(qrView->browser(), &QWebEnginePage::loadFinished, dialog, [dialog](bool ok) {
                    if (ok)
                        report("SHOWN");
                    dialog->reject();
                });
            });
            scan->click();
        }
    });
    ready.start();
    QTimer::singleShot(60000, dialog, &QDialog::reject);
    dialog->exec();
    delete dialog;
    return 0;
}

// A bare browser window on the QR-code page.
int runBare(int argc, char **argv, const QString &base)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineProfile profile;
    QWebEngineView view;
    view.setPage(new QWebEnginePage(&profile, &view));
    view.resize(320, 460);
    view.show();
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) {
        if (ok)
            report("SHOWN");
        app.exit(ok ? 0 : 1);
    });
    view.load(QUrl(base + QLatin1String(kQrPage)));
    QTimer::singleShot(60000, &app, [&app] { app.exit(1); });
    return app.exec();
}

// Starts this program in a mode; milliseconds until it reports, -1 when
// it never does.
qint64 timeChild(const QString &mode, const QString &base, qint64 *ready = nullptr)
{
    QTemporaryDir home;
    QProcess child;
    child.setProcessEnvironment(benchFreshHome(home.path()));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {mode, base});
    qint64 shown = -1;
    QByteArray out;
    while (shown < 0 && timer.elapsed() < 90000
           && (child.state() != QProcess::NotRunning || child.bytesAvailable())) {
        child.waitForReadyRead(20);
        out += child.readAllStandardOutput();
        if (ready && *ready < 0 && out.contains("SIGNIN "))
            *ready = timer.elapsed();
        if (out.contains("SHOWN\n"))
            shown = timer.elapsed();
    }
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished(3000);
    }
    return shown;
}

qint64 median(QList<qint64> values)
{
    values.removeAll(-1);
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

int runDriver(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 5;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    QProcess server;
    server.setProgram(QStringLiteral(KIV_APP_DIR "/pavik-demo-server"));
    server.setArguments({"--port", "0"});
    server.start();
    int port = 0;
    QByteArray out;
    QElapsedTimer wait;
    wait.start();
    while (port <= 0 && wait.elapsed() < 10000 && server.waitForReadyRead(200)) {
        out += server.readAllStandardOutput();
        const int at = out.indexOf("PORT ");
        if (at >= 0 && out.indexOf('\n', at) > at)
            port = out.mid(at + 5, out.indexOf('\n', at) - at - 5).trimmed().toInt();
    }
    if (port <= 0) {
        std::fprintf(stderr, "bench_startup: the demo school did not start\n");
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    QList<qint64> program, bare, ready;
    for (int i = 0; i < rounds; ++i) {
        qint64 dialog = -1;
        program << timeChild(QStringLiteral("--program"), base, &dialog);
        ready << dialog;
        bare << timeChild(QStringLiteral("--bare"), base);
        std::printf("round %d: workbench %lld ms (its dialog ready at %lld ms), bare window %lld ms\n", i + 1,
                    static_cast<long long>(program.last()), static_cast<long long>(dialog),
                    static_cast<long long>(bare.last()));
        std::fflush(stdout);
    }
    auto line = [](const char *what, QList<qint64> v) {
        v.removeAll(-1);
        if (v.isEmpty())
            return;
        std::sort(v.begin(), v.end());
        std::printf("  %-44s min %6lld  median %6lld  max %6lld ms\n", what, static_cast<long long>(v.first()),
                    static_cast<long long>(v.at(v.size() / 2)), static_cast<long long>(v.last()));
    };
    std::printf("\nprocess start to the QR-code page loaded, %d rounds:\n", rounds);
    line("workbench (sign-in dialog, then its page):", program);
    line("bare Qt WebEngine window:", bare);
    line("workbench's sign-in dialog ready (no page):", ready);
    const qint64 a = median(program);
    const qint64 b = median(bare);
    std::printf("  ratio of the medians: %.2f\n", a > 0 && b > 0 ? double(a) / double(b) : 0.0);
    server.terminate();
    server.waitForFinished(3000);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--program") == 0)
        return runProgram(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc >= 3 && qstrcmp(argv[1], "--bare") == 0)
        return runBare(argc, argv, QString::fromLocal8Bit(argv[2]));
    return runDriver(argc, argv);
}
