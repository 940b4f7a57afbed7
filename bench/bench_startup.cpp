// Start-up benchmark of the workbench against a bare browser window.
//
//   QTWEBENGINE_DISABLE_SANDBOX=1 xvfb-run -a bench_startup [rounds]
//
// From process start to the sign-in dialog shown and ready for typing (its
// version check answered), against a bare Qt WebEngine window from its
// process start to the sign-in dialog's QR-code page loaded. Each round
// starts both as new processes of this program against a demo school
// started here; the bare window loads the page straight from it. The medians
// of the rounds (default 5) and their ratio, workbench / bare, are printed.
// (Accepted sign-in to the first module page: bench_firstpage.)

#include "Application.h"
#include "Login.h"
#include "LoginDialog.h"
#include "SystemTrayIcon.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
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
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QDir().mkpath(home.path() + "/pavik");
    {
        QFile ini(home.path() + "/pavik/pavik.ini");
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        ini.write(QStringLiteral("[app]\napp.multi=0\n[api]\napi.base=%1\n[upload]\nupload.host=%2\n"
                                 "[log]\nlog.collector=%1\n")
                      .arg(base, QUrl(base).authority())
                      .toUtf8());
    }
    BenchApp app(argc, argv, home.path());
    if (app.init() != 0)
        return 1;
    Login login(app.network());
    auto *dialog = new LoginDialog(&login);
    SystemTrayIcon tray(QStringLiteral(":/crm.ico"), QStringLiteral("岚翎师桌系统"));
    dialog->setTrayIcon(&tray);
    auto *username = dialog->findChild<QLineEdit *>(QStringLiteral("editUsername"));
    QTimer ready;
    ready.setInterval(2);
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (dialog->isVisible() && username->isEnabled()) {
            ready.stop();
            report("SIGNIN");
            dialog->reject();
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
    QWebEngineView view;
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
qint64 timeChild(const QString &mode, const QString &base)
{
    QProcess child;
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
        if (out.contains("SIGNIN\n") || out.contains("SHOWN\n"))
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

    QList<qint64> program, bare;
    for (int i = 0; i < rounds; ++i) {
        program << timeChild(QStringLiteral("--program"), base);
        bare << timeChild(QStringLiteral("--bare"), base);
        std::printf("round %d: sign-in dialog ready %lld ms, bare window with the QR-code page %lld ms\n", i + 1,
                    static_cast<long long>(program.last()), static_cast<long long>(bare.last()));
        std::fflush(stdout);
    }
    const qint64 a = median(program);
    const qint64 b = median(bare);
    std::printf("\nmedians of %d rounds: process start to sign-in dialog ready %lld ms; "
                "bare Qt WebEngine window to the same page %lld ms; ratio %.2f\n",
                rounds, static_cast<long long>(a), static_cast<long long>(b),
                a > 0 && b > 0 ? double(a) / double(b) : 0.0);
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
