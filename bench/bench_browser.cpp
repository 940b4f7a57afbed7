// Browser resource routing benchmark.
//
//   xvfb-run -a bench_browser [rounds] [pairs]
//
// 1. Page load: a page with 50 assets (20 scripts, 10 style sheets, 20
//    pictures, about 10 KB each) loaded from the web bundle through the
//    resource server against the same page fetched directly from the
//    upstream (HTTPS on 127.0.0.1, no compression on either side); the
//    time from the load request to the end of the load. Each round loads each
//    page twice: first with the engine's cache emptied (from about:blank; the
//    loads that started a renderer are counted; the bundle's from a new
//    bundle provider, which reads the files from the archive as at a
//    module's first load in a session), then again with what the first
//    load left in it. The upstream answers its files with the
//    bundle's headers (an ETag, Last-Modified, "no-cache" for the page,
//    "max-age=86400" for the assets, 304 to a matching validator), so both
//    second loads may keep and revalidate alike. A first load of the upstream's page
//    through the resource server shows what the TLS connections and the
//    forwarding cost apart from the bundle.
// 2. API call: a page's fetch of an API address forwarded by the resource
//    server to the upstream against the same fetch sent to the upstream
//    directly, for a small reply and a 256 KB reply; mean time per call of
//    200 (small) or 50 (large) calls in a row, the two sides in either order
//    by turns. Each side calls from a page of its own origin (the bundle's
//    page, the upstream's page, both held open); a call with an error status
//    or a short body fails; the direct call made cross-origin from the
//    bundle's page is printed apart.
// 3. Idle flood: the page from the upstream, through the resource server,
//    loaded with 30 idle connections open to the resource server (15 that
//    never send a byte, 15 that finish the TLS handshake and then say
//    nothing) against the same load without them.
// 4. With "pairs": 100 pairs of 20 (small) or 5 (large) API calls in a row
//    from each side in turn (forwarded from the bundle's page, direct from
//    the upstream's page held open in a second page), the ratio and the
//    difference taken for each pair: less moved by load that changes
//    between the rounds of 2.
// The resource server is set up as the program sets it up: the bundle, then
// the native routes ("main", with the main window's menu jump), and the
// navigation bar's helper told of every response.
// Each figure: min / median / max over the rounds, and the ratio of the
// medians. The upstream is a local web server of the benchmark's own, on
// HTTPS as the school's back end is (BENCH_PLAIN_UPSTREAM=1: plain HTTP): its
// self-signed certificate for 127.0.0.1 is trusted as a deployment trusts a
// private authority (added to the system's authorities in OpenSSL's
// SSL_CERT_FILE, for the resource server's upstream client, which verifies
// it) and pinned in the engine as the
// resource server's own is. The upstream counts the API calls it answered,
// which must match the calls made.

#include "AppProvider.h"
#include "AppRouter.h"
#include "Engine.h"
#include "EngineBrowser.h"
#include "EngineResourceServer.h"
#include "MainNaviHelper.h"
#include "SimpleHandler.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QMimeDatabase>
#include <QSignalSpy>
#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebEngineProfile>

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <quazip/JlCompress.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

const char kHost[] = "oa.bench.test";

// The API host's stand-in: files under a folder, and "/api/ping" with a
// reply of the asked size ("?size=N"), open to pages of any origin. The files
// are answered as the bundle answers its own (EngineArchiveProvider): held in
// memory, with an ETag of their content, a Last-Modified, "no-cache" for pages
// and "max-age=86400" for what they use, and a 304 to a request that names
// the tag (If-None-Match) or the date (If-Modified-Since); so that a second
// load compares the same caching on both sides.
class BenchUpstream
{
public:
    // certDir holds upstream.pem and upstream.key for HTTPS; empty: plain HTTP.
    BenchUpstream(const QString &root, const QString &certDir)
        : m_server(certDir.isEmpty() ? std::make_unique<httplib::Server>()
                                     : std::make_unique<httplib::SSLServer>(
                                           QFile::encodeName(certDir + QStringLiteral("/upstream.pem")).constData(),
                                           QFile::encodeName(certDir + QStringLiteral("/upstream.key")).constData()))
        , m_scheme(certDir.isEmpty() ? "http" : "https")
    {
        m_server->set_default_headers({{"Access-Control-Allow-Origin", "*"}});
        m_server->set_tcp_nodelay(true);
        // A connection stays open for many requests, as a real web server
        // keeps it (and as the resource server does): the HTTP library's
        // default closes it after 5, so that the direct side (a page's 50
        // assets, 200 calls in a row) would open a new connection every
        // fifth request where the resource server's connections stay.
        // (BENCH_UPSTREAM_KEEPALIVE=5 gives the library's default back.)
        const int keepAlive = qEnvironmentVariableIntValue("BENCH_UPSTREAM_KEEPALIVE");
        m_server->set_keep_alive_max_count(keepAlive > 0 ? size_t(keepAlive) : 1000);
        // A kept-alive connection holds one of the library's threads until it
        // has been idle for 5 s, and the library has 8 of them here: the
        // direct page's connections (6 at most), the cross-origin calls' and
        // the resource server's to the upstream (6 or more after a page
        // through it) are more, and the request of a connection beyond the
        // threads waited, up to 5 s, for another to time out. A real web
        // server serves every open connection. (BENCH_UPSTREAM_THREADS=8
        // gives the library's count back.)
        const int threads = qEnvironmentVariableIntValue("BENCH_UPSTREAM_THREADS");
        m_server->new_task_queue = [threads] { return new httplib::ThreadPool(threads > 0 ? size_t(threads) : 64); };
        // The HTTP library would compress each reply anew on each request
        // (brotli): a cost no real upstream's static files pay.
        m_server->set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
            const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");
            return httplib::Server::HandlerResponse::Unhandled;
        });
        const QString lastModified = QLocale::c().toString(QDateTime::currentDateTimeUtc(),
                                                           QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
        m_lastModified = lastModified.toStdString();
        QMimeDatabase mime;
        QDirIterator files(root, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            File entry;
            const QByteArray data = file.readAll();
            entry.data = data.toStdString();
            entry.mimeType = mime.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toStdString();
            entry.etag = '"' + QByteArray::number(qChecksum(data.constData(), uint(data.size())), 16).toStdString()
                + '-' + QByteArray::number(data.size(), 16).toStdString() + '"';
            entry.cacheControl = entry.mimeType == "text/html" ? "no-cache" : "max-age=86400";
            m_files.emplace(QDir(root).relativeFilePath(path).prepend(QLatin1Char('/')).toStdString(), entry);
        }
        m_server->Get(R"(/frontend/.*)", [this](const httplib::Request &req, httplib::Response &res) {
            const auto found = m_files.find(req.path);
            if (found == m_files.end()) {
                res.status = 404;
                return;
            }
            const File &file = found->second;
            res.set_header("ETag", file.etag);
            res.set_header("Last-Modified", m_lastModified);
            res.set_header("Cache-Control", file.cacheControl);
            const bool notModified = req.has_header("If-None-Match")
                                         ? req.get_header_value("If-None-Match").find(file.etag) != std::string::npos
                                         : req.get_header_value("If-Modified-Since") == m_lastModified;
            if (notModified) {
                res.status = 304;
                return;
            }
            res.set_content(file.data, file.mimeType.c_str());
        });
        m_server->Get("/api/ping", [this](const httplib::Request &req, httplib::Response &res) {
            ++m_pings;
            const size_t size = req.has_param("size") ? std::stoul(req.get_param_value("size")) : 64;
            res.set_content(std::string(size, 'x'), "application/json");
        });
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = QThread::create([this] { m_server->listen_after_bind(); });
        m_thread->start();
    }
    ~BenchUpstream()
    {
        m_server->stop();
        m_thread->wait();
        delete m_thread;
    }
    bool isValid() const { return m_server->is_valid() && m_port > 0; }
    QString baseUrl() const { return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(m_scheme)).arg(m_port); }
    const char *scheme() const { return m_scheme; }
    int pings() const { return m_pings; }

private:
    struct File
    {
        std::string data;
        std::string mimeType;
        std::string etag;
        std::string cacheControl;
    };
    std::map<std::string, File> m_files;
    std::string m_lastModified;
    std::unique_ptr<httplib::Server> m_server;
    const char *m_scheme;
    std::atomic<int> m_pings{0};
    int m_port = 0;
    QThread *m_thread = nullptr;
};

// A self-signed certificate for 127.0.0.1 and its key, made with the openssl
// command as upstream.pem and upstream.key in dir. Returns the base64 of the
// SHA-256 of its SubjectPublicKeyInfo (the engine's pin), empty on failure.
QByteArray makeUpstreamCertificate(const QString &dir)
{
    const QString pem = dir + QStringLiteral("/upstream.pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                   dir + QStringLiteral("/upstream.key"), QStringLiteral("-out"), pem});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return {};
    QByteArray pin;
    if (FILE *file = std::fopen(QFile::encodeName(pem).constData(), "r")) {
        if (X509 *cert = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
            unsigned char *der = nullptr;
            const int len = i2d_PUBKEY(X509_get0_pubkey(cert), &der);
            if (len > 0)
                pin = QCryptographicHash::hash(QByteArray(reinterpret_cast<char *>(der), len),
                                               QCryptographicHash::Sha256)
                          .toBase64();
            OPENSSL_free(der);
            X509_free(cert);
        }
        std::fclose(file);
    }
    return pin;
}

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
    writeFile(dir + QStringLiteral("/blank.html"), "<html><head><title>blank</title></head><body></body></html>");
    writeFile(dir + QStringLiteral("/page.html"),
              "<html><head><title>bench</title>" + head + "</head><body>" + body + "</body></html>");
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Loads and calls that failed (timed -1): left out of the figures and
// counted, and the run then ends with a failure, so that a failure never
// passes for a fast answer.
int failedSamples = 0;

// "min / median / max" of a figure, and its median.
double printFigure(const char *name, const std::vector<double> &measured, const char *unit)
{
    std::vector<double> values;
    for (const double v : measured) {
        if (v < 0)
            ++failedSamples;
        else
            values.push_back(v);
    }
    if (values.empty()) {
        std::printf("  %-28s every sample failed\n", name);
        return 0.0;
    }
    const double m = median(values);
    std::printf("  %-28s %9.3f / %9.3f / %9.3f %s\n", name, *std::min_element(values.begin(), values.end()), m,
                *std::max_element(values.begin(), values.end()), unit);
    return m;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?\n");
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

// Milliseconds from the load request to the end of the load. A page of the
// bench (not about:blank) counts as loaded only with all its 50 assets
// (checked off the clock): a load whose script, style sheet or picture got an
// error answer ends "successfully" too, and would pass for a fast load.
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
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (url.endsWith(QLatin1String("/page.html"))
        && !runScript(page, QStringLiteral(
                                "(function () {"
                                "  for (let i = 0; i < 20; ++i) if (window['loaded' + i] !== true) return false;"
                                "  const imgs = Array.from(document.images);"
                                "  if (imgs.length !== 20 || !imgs.every(i => i.complete && i.naturalWidth > 0))"
                                "    return false;"
                                "  const sheets = Array.from(document.styleSheets);"
                                "  return sheets.length === 10 && sheets.every(s => s.cssRules.length > 0);"
                                "})()"))
                .toBool()) {
        std::fprintf(stderr, "assets missing: %s\n", qPrintable(url));
        return -1.0;
    }
    return ms;
}

// Mean milliseconds per call of calls sequential fetches of url (whose reply
// has size bytes). A call answered with an error status (the resource server's
// 502 or 503, say) or a short body fails the round: such an answer comes back
// fast and would otherwise pass for a fast call.
// API calls made, each of which the upstream must answer once.
int callsMade = 0;

double callTime(EngineBrowser *page, const QString &url, int calls, int size)
{
    callsMade += calls;
    const QString script = QStringLiteral(
        "(async function () {"
        "  const t0 = performance.now();"
        "  for (let i = 0; i < %1; ++i) {"
        "    const r = await fetch('%2&i=' + i); const t = await r.text();"
        "    if (!r.ok || t.length !== %3) throw new Error('status ' + r.status + ', ' + t.length + ' bytes');"
        "  }"
        "  window.benchResult = (performance.now() - t0) / %1;"
        "})().catch(e => { window.benchError = String(e); window.benchResult = -1; }); 0")
                               .arg(calls)
                               .arg(url)
                               .arg(size);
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

// The main window's native route (a menu jump): registered as the program
// registers it, so that every request is looked up among the native routes.
class JumpRoute : public AppProvider::Delegate
{
public:
    void OnRequest(QString url, bool &handled) override
    {
        Q_UNUSED(url)
        handled = true;
    }
};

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

    // The upstream on HTTPS (BENCH_PLAIN_UPSTREAM=1: plain HTTP): the
    // resource server's upstream client finds its certificate among the
    // authorities OpenSSL trusts, as a deployment adds a private one, and the
    // engine is told its key as it is told the resource server's.
    const bool plainUpstream = qEnvironmentVariableIntValue("BENCH_PLAIN_UPSTREAM") > 0;
    QByteArray upstreamPin;
    if (!plainUpstream) {
        upstreamPin = makeUpstreamCertificate(dir.path());
        if (upstreamPin.isEmpty()) {
            std::fprintf(stderr, "cannot make the upstream's certificate\n");
            return 1;
        }
        // The system's authorities with the private one added, as a
        // deployment adds it: the resource server's upstream client reads
        // them all whenever it makes a client for a new connection (some
        // 140 certificates here), where a store of the one certificate
        // alone would spare it that (BENCH_UPSTREAM_CA_ALONE=1: that store).
        QByteArray trusted;
        QFile system(QFile::decodeName(X509_get_default_cert_file()));
        if (qEnvironmentVariableIntValue("BENCH_UPSTREAM_CA_ALONE") <= 0 && system.open(QIODevice::ReadOnly))
            trusted = system.readAll();
        QFile own(dir.filePath(QStringLiteral("upstream.pem")));
        if (!own.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read the upstream's certificate\n");
            return 1;
        }
        trusted += '\n' + own.readAll();
        writeFile(dir.filePath(QStringLiteral("trusted.pem")), trusted);
        std::printf("upstream client's authorities: %d certificates (the system's %s and the upstream's)\n",
                    int(trusted.count("BEGIN CERTIFICATE")), system.isOpen() ? X509_get_default_cert_file() : "none");
        qputenv("SSL_CERT_FILE", QFile::encodeName(dir.filePath(QStringLiteral("trusted.pem"))));
    }
    BenchUpstream upstream(upstreamRoot, plainUpstream ? QString() : dir.path());
    if (!upstream.isValid()) {
        std::fprintf(stderr, "the upstream did not start\n");
        return 1;
    }
    EngineSettings settings;
    if (!plainUpstream)
        settings.switches << QStringLiteral("--ignore-certificate-errors-spki-list=") + QString::fromLatin1(upstreamPin);
    settings.apiHost = QString::fromLatin1(kHost);
    settings.apiBase = QUrl(upstream.baseUrl());
    settings.helperPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/pavik_helper");
    if (!Engine::initialize(settings)) {
        std::fprintf(stderr, "the resource server did not start\n");
        return 1;
    }
    SimpleHandler handler;
    // As the program sets it up: its native routes after the bundle (the
    // main window's menu jump among them), and the navigation bar told of
    // every response (on this thread, through the event loop).
    auto *provider = new AppProvider(&app);
    JumpRoute jump;
    provider->addDelegate(AppRouter::rootUrl() + QStringLiteral("/ipc/menu/jump"), &jump);
    std::unique_ptr<AppRouter> router;
    // A new bundle provider has read the archive's index only, as at the
    // program's start: a module's first page load in a session reads its
    // files from the archive (the engine's cache, in memory only, starts
    // empty with the session, the provider's kept files too).
    auto freshRouter = [&] {
        router = std::make_unique<AppRouter>();
        router->setupResourceManager(&handler, zip);
        router->addProvider(QStringLiteral("main"), provider);
    };
    freshRouter();
    MainNaviHelper navi(nullptr);
    handler.addResponseDelegate(&navi);

    EngineBrowser page(&handler);
    const QString base = QStringLiteral("https://%1").arg(QLatin1String(kHost));
    const QString bundled = base + QStringLiteral("/frontend/bundled/page.html");
    // the reference: the same page straight from the upstream
    const QString direct = upstream.baseUrl() + QStringLiteral("/frontend/remote/page.html");
    // the upstream's page through the resource server (the idle flood)
    const QString remote = base + QStringLiteral("/frontend/remote/page.html");
    // Warm up: engine, connections, the bundle's file cache.
    for (int i = 0; i < 2; ++i) {
        if (loadTime(&page, bundled) < 0 || loadTime(&page, direct) < 0 || loadTime(&page, remote) < 0)
            return 1;
    }
    if (runScript(&page, QStringLiteral("document.querySelectorAll('img').length")).toInt() != 20
        || !runScript(&page, QStringLiteral("window.loaded19 === true")).toBool()) {
        std::fprintf(stderr, "the page did not load its assets\n");
        return 1;
    }

    // A cold load starts from an empty cache and a blank page (so that
    // nothing of the last document is reused), the warm load follows it.
    // about:blank stays in the renderer of the page before it: the bench
    // counts the first loads that started a renderer, which would be a cost
    // of one side only (none seen: 0 and 0 of 9 with about:blank and with a
    // blank page of each load's own site). BENCH_OWN_BLANK=1 starts each from
    // a blank page of its own site instead. The blank page is loaded before
    // the cache is emptied: a load of one while the engine emptied its cache
    // (which goes on after clearHttpCache() returns) sometimes never ended.
    const bool aboutBlank = qEnvironmentVariableIntValue("BENCH_OWN_BLANK") <= 0;
    // Each first load of the bundle's page starts with a new bundle provider
    // (set up off the clock), so that it reads its files from the archive
    // as the program's first load of a module does; the upstream answers
    // from memory, as a web server answers its files from the system's
    // cache. BENCH_WARM_BUNDLE=1 keeps the provider of the warm-up, whose
    // files are already read.
    const bool warmBundle = qEnvironmentVariableIntValue("BENCH_WARM_BUNDLE") > 0;
    const QString bundledBlank = base + QStringLiteral("/frontend/bundled/blank.html");
    auto emptied = [&page, aboutBlank, warmBundle, &freshRouter](const QString &blank,
                                                                  bool bundleFirstLoad = false) {
        loadTime(&page, aboutBlank ? QStringLiteral("about:blank") : blank);
        if (bundleFirstLoad && !warmBundle)
            freshRouter();
        Engine::profile()->clearHttpCache();
        QEventLoop pause;
        QTimer::singleShot(200, &pause, &QEventLoop::quit);
        pause.exec();
    };
    const QString directBlank = upstream.baseUrl() + QStringLiteral("/frontend/remote/blank.html");
    // the upstream's page through the resource server is of the bundle's site
    const QString remoteBlank = bundledBlank;
    // how many first loads started a renderer of their own
    int bundleNewRenderer = 0;
    int directNewRenderer = 0;
    auto coldLoad = [&page](const QString &url, int *newRenderer) {
        const qint64 before = page.renderProcessPid();
        const double ms = loadTime(&page, url);
        if (page.renderProcessPid() != before)
            ++*newRenderer;
        return ms;
    };
    std::vector<double> bundleCold, bundleWarm, directCold, directWarm, remoteCold;
    // the bundle and the upstream take turns in either order, so that
    // neither always follows the other
    for (int i = 0; i < rounds; ++i) {
        for (int side = 0; side < 2; ++side) {
            if ((side + i) % 2 == 0) {
                emptied(bundledBlank, true);
                bundleCold.push_back(coldLoad(bundled, &bundleNewRenderer));
                bundleWarm.push_back(loadTime(&page, bundled));
            } else {
                emptied(directBlank);
                directCold.push_back(coldLoad(direct, &directNewRenderer));
                directWarm.push_back(loadTime(&page, direct));
            }
        }
        // where a first load's time goes: the same files forwarded over the
        // resource server's TLS connections, read from no bundle
        emptied(remoteBlank);
        remoteCold.push_back(loadTime(&page, remote));
    }

    struct Size
    {
        const char *name;
        int bytes;
        int calls;
    };
    const Size sizes[] = {{"small reply (64 B)", 64, 200}, {"large reply (256 KB)", 256 * 1024, 50}};
    std::printf("load average at the start: %s", qPrintable(QString::fromLatin1(loadAverage())));
    std::printf("page of 50 assets, %d rounds (min / median / max ms per load)\n", rounds);
    const double bc = printFigure("bundle, first load:", bundleCold, "ms");
    const double dc = printFigure("direct, first load:", directCold, "ms");
    const double bw = printFigure("bundle, second load:", bundleWarm, "ms");
    const double dw = printFigure("direct, second load:", directWarm, "ms");
    std::printf("  ratio bundle/direct: first load %.2f, second load %.2f\n", bc / dc, bw / dw);
    std::printf("  first loads that started a renderer: bundle %d, direct %d of %d\n", bundleNewRenderer,
                directNewRenderer, rounds);
    const double rc = printFigure("forwarded, first load:", remoteCold, "ms");
    std::printf("  ratio bundle/forwarded (same files over TLS): first load %.2f\n", bc / rc);
    // Each side calls from a page of the address it calls, as a page of
    // the program calls its own site's API: the forwarded calls from the
    // bundle's page, the direct ones from the upstream's own page (same
    // origin). Called from the bundle's page, the direct calls would be
    // cross-origin (and mixed content on a plain upstream), with checks the
    // forwarded calls never pay; that figure is printed apart. Each side's
    // page is loaded once and held open (the upstream's in a second page), as
    // a module's page stays open while it calls: one page taking turns
    // between the two sites was loaded again (50 assets) just before the
    // calls of whichever side came after a switch, which with an odd number
    // of rounds was the direct side once more than the other.
    EngineBrowser upstreamPage(&handler);
    if (loadTime(&page, bundled) < 0 || loadTime(&upstreamPage, direct) < 0)
        return 1;
    for (const Size &size : sizes) {
        const QString query = QStringLiteral("/api/ping?size=%1").arg(size.bytes);
        std::vector<double> forwarded, straight, crossOrigin;
        auto callForwarded = [&] { return callTime(&page, base + query, size.calls, size.bytes); };
        auto callDirect = [&] {
            return callTime(&upstreamPage, upstream.baseUrl() + query, size.calls, size.bytes);
        };
        auto callCrossOrigin = [&] { return callTime(&page, upstream.baseUrl() + query, size.calls, size.bytes); };
        // warm-up, whose failures count too
        if (callForwarded() < 0 || callDirect() < 0 || callCrossOrigin() < 0)
            ++failedSamples;
        // the two compared sides take turns in either order, so that each
        // comes first in half the rounds and neither follows itself; the
        // cross-origin calls close each round (they used to open one round
        // and close the next, so that the forwarded calls always ran between
        // the two others and the direct ones followed their own in every
        // other round)
        for (int i = 0; i < rounds; ++i) {
            if (i % 2) {
                straight.push_back(callDirect());
                forwarded.push_back(callForwarded());
            } else {
                forwarded.push_back(callForwarded());
                straight.push_back(callDirect());
            }
            crossOrigin.push_back(callCrossOrigin());
        }
        std::printf("API call, %s, %d calls a round (min / median / max of the mean ms per call)\n", size.name,
                    size.calls);
        const double f = printFigure("forwarded (from the bundle's page):", forwarded, "ms");
        const double d = printFigure("direct (from the upstream's page):", straight, "ms");
        const double x = printFigure("direct, cross-origin from the bundle's page:", crossOrigin, "ms");
        std::printf("  ratio forwarded/direct: %.2f (against the cross-origin call: %.2f)\n", f / d, f / x);
    }

    // Paired calls ("bench_browser N pairs"): 100 pairs of a tenth of a
    // round's calls, forwarded from the bundle's page and direct from the
    // upstream's page (a second page, so that neither is reloaded) in turn,
    // the order alternating; each pair's ratio and difference are taken, so
    // that load changing between the rounds above moves both sides of a
    // pair alike.
    if (argc > 2 && qstrcmp(argv[2], "pairs") == 0) {
        const int pairs = 100;
        for (const Size &size : sizes) {
            const QString query = QStringLiteral("/api/ping?size=%1").arg(size.bytes);
            const int calls = size.calls / 10;
            std::vector<double> forwarded, straight, ratios, differences;
            for (int i = 0; i < pairs + 4; ++i) {
                double f = 0;
                double d = 0;
                if (i % 2) {
                    d = callTime(&upstreamPage, upstream.baseUrl() + query, calls, size.bytes);
                    f = callTime(&page, base + query, calls, size.bytes);
                } else {
                    f = callTime(&page, base + query, calls, size.bytes);
                    d = callTime(&upstreamPage, upstream.baseUrl() + query, calls, size.bytes);
                }
                if (i < 4)
                    continue; // warm-up
                forwarded.push_back(f);
                straight.push_back(d);
                if (f > 0 && d > 0) {
                    ratios.push_back(f / d);
                    differences.push_back(f - d);
                }
            }
            std::printf("API call, %s, %d pairs of %d calls in a row from each side (min / median / max of the"
                        " mean ms per call)\n", size.name, pairs, calls);
            printFigure("forwarded:", forwarded, "ms");
            printFigure("direct:", straight, "ms");
            printFigure("ratio of each pair:", ratios, "");
            if (!differences.empty()) {
                // negative differences count here (printFigure leaves them out)
                std::sort(differences.begin(), differences.end());
                std::printf("  %-28s %9.3f / %9.3f / %9.3f ms\n", "difference of each pair:", differences.front(),
                            median(differences), differences.back());
            }
        }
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
    // each load starts from an empty cache (the upstream's answers may be
    // kept now), so that it fetches every file through the resource server
    for (int i = 0; i < rounds; ++i) {
        if (i % 2) {
            emptied(remoteBlank);
            settle();
            quiet.push_back(loadTime(&page, remote));
        }
        {
            emptied(remoteBlank);
            IdleFlood flood(Engine::resourceServer()->port(), 30);
            settle();
            flooded.push_back(loadTime(&page, remote));
        }
        if (i % 2 == 0) {
            emptied(remoteBlank);
            settle();
            quiet.push_back(loadTime(&page, remote));
        }
    }
    std::printf("page of 50 assets from the upstream through the resource server, %d rounds (min / median / max ms"
                " per load)\n", rounds);
    const double q = printFigure("no idle connections:", quiet, "ms");
    const double f = printFigure("30 idle connections:", flooded, "ms");
    std::printf("  ratio flooded/quiet: %.2f\n", f / q);
    std::printf("load average at the end: %s", qPrintable(QString::fromLatin1(loadAverage())));
    // Every call reached the upstream, over its scheme (it speaks no other),
    // once: none lost, none answered elsewhere.
    std::printf("upstream on %s: %d API calls answered, %d made\n", upstream.scheme(), upstream.pings(), callsMade);
    if (upstream.pings() != callsMade) {
        std::fprintf(stderr, "the upstream answered %d API calls of %d\n", upstream.pings(), callsMade);
        return 1;
    }
    if (failedSamples) {
        std::fprintf(stderr, "%d loads or calls failed: left out of the figures above\n", failedSamples);
        return 1;
    }
    return 0;
}
