// Browser resource routing benchmark.
//
//   xvfb-run -a bench_browser [rounds]
//
// 1. Page load: a page with 50 assets (20 scripts, 10 style sheets, 20
//    pictures, about 10 KB each) loaded from the web bundle against the same
//    page fetched from the upstream through the resource server; time from
//    the load request to the end of the load, median of the rounds.
// 2. API call: a page's fetch of an API address forwarded by the resource
//    server to the upstream against the same fetch sent to the upstream
//    directly, for a small reply and a 256 KB reply; mean time per call of
//    200 (small) or 50 (large) calls in a row, median of the rounds.
// 3. Idle flood: the page from the upstream loaded with 30 idle connections
//    open to the resource server (15 that never send a byte, 15 that finish
//    the TLS handshake and then say nothing) against the same load without
//    them; median of the rounds.
// The upstream is a local HTTP server of the benchmark's own on 127.0.0.1.

#include "AppRouter.h"
#include "Engine.h"
#include "EngineBrowser.h"
#include "EngineResourceServer.h"
#include "SimpleHandler.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebEngineProfile>

#include <httplib.h>
#include <quazip/JlCompress.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const char kHost[] = "oa.bench.test";

// The API host's stand-in: files under a folder, and "/api/ping" with a
// reply of the asked size ("?size=N"), open to pages of any origin.
class BenchUpstream
{
public:
    explicit BenchUpstream(const QString &root)
    {
        m_server.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
        m_server.set_tcp_nodelay(true);
        m_server.set_mount_point("/", root.toStdString());
        m_server.Get("/api/ping", [](const httplib::Request &req, httplib::Response &res) {
            const size_t size = req.has_param("size") ? std::stoul(req.get_param_value("size")) : 64;
            res.set_content(std::string(size, 'x'), "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = QThread::create([this] { m_server.listen_after_bind(); });
        m_thread->start();
    }
    ~BenchUpstream()
    {
        m_server.stop();
        m_thread->wait();
        delete m_thread;
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    httplib::Server m_server;
    int m_port = 0;
    QThread *m_thread = nullptr;
};

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
}

QByteArray filler(int size, char c)
{
    return QByteArray(size, c);
}

// The page and its 50 assets under dir (relative addresses only).
void writePage(const QString &dir)
{
    QByteArray head;
    QByteArray body;
    for (int i = 0; i < 20; ++i) {
        writeFile(dir + QStringLiteral("/js/a%1.js").arg(i),
                  "window.loaded" + QByteArray::number(i) + " = true;/*" + filler(10000, 'j') + "*/");
        head += "<script src=\"js/a" + QByteArray::number(i) + ".js\"></script>";
    }
    for (int i = 0; i < 10; ++i) {
        writeFile(dir + QStringLiteral("/css/s%1.css").arg(i),
                  ".c" + QByteArray::number(i) + " { color: red; }/*" + filler(10000, 'c') + "*/");
        head += "<link rel=\"stylesheet\" href=\"css/s" + QByteArray::number(i) + ".css\">";
    }
    for (int i = 0; i < 20; ++i) {
        // An SVG picture padded with a comment to about 10 KB.
        writeFile(dir + QStringLiteral("/img/p%1.svg").arg(i),
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><!--" + filler(10000, 'p')
                      + "--><rect width=\"10\" height=\"10\" fill=\"blue\"/></svg>");
        body += "<img src=\"img/p" + QByteArray::number(i) + ".svg\">";
    }
    writeFile(dir + QStringLiteral("/page.html"),
              "<html><head><title>bench</title>" + head + "</head><body>" + body + "</body></html>");
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

QVariant runScript(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return result;
}

// Milliseconds from the load request to the end of the load.
double loadTime(EngineBrowser *page, const QString &url)
{
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    QElapsedTimer clock;
    clock.start();
    page->loadUrl(url);
    if (!finished.wait(60000) || !finished.last().value(0).toBool()) {
        std::fprintf(stderr, "load failed: %s\n", qPrintable(url));
        return -1.0;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

// Mean milliseconds per call of calls sequential fetches of url.
double callTime(EngineBrowser *page, const QString &url, int calls)
{
    const QString script = QStringLiteral(
        "(async function () {"
        "  const t0 = performance.now();"
        "  for (let i = 0; i < %1; ++i) { const r = await fetch('%2&i=' + i); await r.text(); }"
        "  window.benchResult = (performance.now() - t0) / %1;"
        "})().catch(e => { window.benchError = String(e); window.benchResult = -1; }); 0").arg(calls).arg(url);
    runScript(page, QStringLiteral("window.benchResult = undefined; 0"));
    runScript(page, script);
    QVariant value;
    while (!(value = runScript(page, QStringLiteral("window.benchResult"))).isValid() || value.isNull()) {
        QEventLoop pause;
        QTimer::singleShot(20, &pause, &QEventLoop::quit);
        pause.exec();
    }
    if (value.toDouble() < 0)
        std::fprintf(stderr, "calls failed: %s: %s\n", qPrintable(url),
                     qPrintable(runScript(page, QStringLiteral("window.benchError")).toString()));
    return value.toDouble();
}

// Connections to the resource server that stay idle until destroyed.
class IdleFlood
{
public:
    IdleFlood(quint16 port, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<QSslSocket>();
            socket->setPeerVerifyMode(QSslSocket::VerifyNone);
            if (i % 2)
                socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            else
                socket->connectToHost(QStringLiteral("127.0.0.1"), port);
            m_sockets.push_back(std::move(socket));
        }
        for (size_t i = 0; i < m_sockets.size(); ++i) {
            if (i % 2)
                m_sockets[i]->waitForEncrypted(10000);
            else
                m_sockets[i]->waitForConnected(10000);
        }
    }

private:
    std::vector<std::unique_ptr<QSslSocket>> m_sockets;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 15;

    QTemporaryDir dir;
    // The bundle holds the page under /frontend/bundled/, the upstream the
    // same files under /frontend/remote/, which the bundle does not have.
    const QString bundleRoot = dir.filePath("bundle");
    const QString upstreamRoot = dir.filePath("upstream");
    writePage(bundleRoot + "/frontend/bundled");
    writePage(upstreamRoot + "/frontend/remote");
    const QString zip = dir.filePath("pavik_web.zip");
    if (!JlCompress::compressDir(zip, bundleRoot)) {
        std::fprintf(stderr, "cannot write the bundle\n");
        return 1;
    }

    BenchUpstream upstream(upstreamRoot);
    EngineSettings settings;
    settings.apiHost = QString::fromLatin1(kHost);
    settings.apiBase = QUrl(upstream.baseUrl());
    settings.helperPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/pavik_helper");
    if (!Engine::initialize(settings)) {
        std::fprintf(stderr, "the resource server did not start\n");
        return 1;
    }
    // Every round fetches every asset again.
    Engine::profile()->setHttpCacheType(QWebEngineProfile::NoCache);
    SimpleHandler handler;
    AppRouter router;
    router.setupResourceManager(&handler, zip);

    EngineBrowser page(&handler);
    const QString base = QStringLiteral("https://%1").arg(QLatin1String(kHost));
    const QString bundled = base + QStringLiteral("/frontend/bundled/page.html");
    const QString remote = base + QStringLiteral("/frontend/remote/page.html");
    // Warm up: engine, connections, the bundle's file cache.
    for (int i = 0; i < 2; ++i) {
        if (loadTime(&page, bundled) < 0 || loadTime(&page, remote) < 0)
            return 1;
    }
    if (runScript(&page, QStringLiteral("document.querySelectorAll('img').length")).toInt() != 20
        || !runScript(&page, QStringLiteral("window.loaded19 === true")).toBool()) {
        std::fprintf(stderr, "the page did not load its assets\n");
        return 1;
    }

    std::vector<double> fromBundle, fromUpstream;
    for (int i = 0; i < rounds; ++i) {
        fromBundle.push_back(loadTime(&page, bundled));
        fromUpstream.push_back(loadTime(&page, remote));
    }

    loadTime(&page, bundled);
    struct Size
    {
        const char *name;
        int bytes;
        int calls;
    };
    const Size sizes[] = {{"small reply (64 B)", 64, 200}, {"large reply (256 KB)", 256 * 1024, 50}};
    std::printf("page of 50 assets, %d rounds (median ms per load)\n", rounds);
    const double b = median(fromBundle), u = median(fromUpstream);
    std::printf("  from the bundle:   %8.2f\n  from the upstream: %8.2f\n  ratio bundle/upstream: %.2f\n", b, u,
                b / u);
    for (const Size &size : sizes) {
        const QString query = QStringLiteral("/api/ping?size=%1").arg(size.bytes);
        std::vector<double> forwarded, direct;
        callTime(&page, base + query, size.calls);
        callTime(&page, upstream.baseUrl() + query, size.calls);
        for (int i = 0; i < rounds; ++i) {
            forwarded.push_back(callTime(&page, base + query, size.calls));
            direct.push_back(callTime(&page, upstream.baseUrl() + query, size.calls));
        }
        const double f = median(forwarded), d = median(direct);
        std::printf("API call, %s, %d calls a round (median of mean ms per call)\n", size.name, size.calls);
        std::printf("  forwarded: %8.3f\n  direct:    %8.3f\n  ratio forwarded/direct: %.2f\n", f, d, f / d);
    }

    std::vector<double> quiet, flooded;
    // the two kinds of load take turns in either order, so that neither
    // always follows the other
    // always follows the other; each load starts after a short pause, so
    // that the set-up or the closing of the idle connections is not timed
    auto settle = [] {
        QEventLoop pause;
        QTimer::singleShot(300, &pause, &QEventLoop::quit);
        pause.exec();
    };
    for (int i = 0; i < rounds; ++i) {
        if (i % 2) {
            settle();
            quiet.push_back(loadTime(&page, remote));
        }
        {
            IdleFlood flood(Engine::resourceServer()->port(), 30);
            settle();
            flooded.push_back(loadTime(&page, remote));
        }
        if (i % 2 == 0) {
            settle();
            quiet.push_back(loadTime(&page, remote));
        }
    }
    const double q = median(quiet), f = median(flooded);
    std::printf("page of 50 assets from the upstream, %d rounds (min / median / max ms per load)\n", rounds);
    std::printf("  no idle connections:  %8.2f / %8.2f / %8.2f\n", *std::min_element(quiet.begin(), quiet.end()), q,
                *std::max_element(quiet.begin(), quiet.end()));
    std::printf("  30 idle connections:  %8.2f / %8.2f / %8.2f\n", *std::min_element(flooded.begin(), flooded.end()),
                f, *std::max_element(flooded.begin(), flooded.end()));
    std::printf("  ratio flooded/quiet: %.2f\n", f / q);
    return 0;
}
