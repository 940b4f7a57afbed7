// POST latency benchmark: the program's request paths against curl.
//
//   bench_post [rounds] [requests-per-round]
//
// The sides send a small form POST to a demo school started here, one
// request after the other, and the clock runs from the call to the reply in
// hand:
//
// - question desk (NetBaseHelper::toPost) on its own manager whose
//   connection stays open between requests;
// - paired with it: libcurl in this process (one easy handle kept alive,
//   the desk's body and headers), a request of the desk and one of libcurl
//   in turn on the same thread, so that whatever else runs on the machine
//   falls on both alike (the fair figure: the separate sides below run at
//   other moments, and their ratio moves with the load in between);
// - curl sending the same requests over one kept-alive connection (--next),
//   the time_total of each transfer after the first (curl's process start is
//   not counted), and curl started per request (a new connection each time);
// - log upload (NetLogHelper, the log worker's own helper, on the log
//   thread): another endpoint with a small answer, so its ratio to curl is
//   not like for like;
// - Qt's plain access manager, kept alive, in a process of its own: what
//   each of the program's POSTs paid before.
// KivNetwork's queue is left out: it starts requests from a 10 ms pump.
// The separate sides take turns, each sending all its requests of a round
// alone, in either order round by round.
// Per round the median of its requests; min/median/max over the rounds and
// the ratios of the medians are printed. Runs offscreen, no display needed.
// BENCH_POST_WORKER_UPLOADS=0 stops the log worker's own uploads (it
// uploads the desk's network records every few seconds); the count of its
// uploads in the run is printed. BENCH_POST_PAIRED_CURL_ONLY=1 pairs libcurl
// with a second libcurl handle in the desk's place (a check of the pairing:
// about 1.00x).

#include "Database.h"
#include "DemoServer.h"
#include "KivApp.h"
#include "KivAppInfo.h"
#include "LogDatabaseManager.h"
#include "NetBaseHelper.h"
#include "NetLogHelper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

namespace {

const char kPath[] = "/api/oas/questionlist/waitforquestionlist";
const QByteArray kBody = QByteArrayLiteral("teacher_id=10086&page=1&page_size=20");

// The desk gives a request up after this long without a byte either way;
// curl on the other side is given the same bound (its low-speed check).
long silenceSeconds()
{
    return qMax(1L, long(NetBaseHelper::silenceLimit() / 1000));
}

// The desk's side: the clock stops when the reply's handler has it, as
// curl's stops when its transfer is done (what the desk does after the
// handler, its records, is not part of the wait).
class DeskProbe : public NetBaseHelper
{
public:
    double ms = -1;
    double sentMs = -1; // from the call to toPost's return: the request written and its records made
    bool finished = false;
    // from the handler's return to the end of the slot that called it: the
    // network record and the log line, written after the reply is handed on
    double afterMs() const { return m_clock.nsecsElapsed() / 1e6 - ms; }
    void ask(const QString &url)
    {
        ms = -1;
        finished = false;
        // from the caller's making of the request's record, as libcurl's
        // clock runs from its first setopt
        m_clock.start();
        auto *record = new NetRequestUserData(RequestNeedReplyList, url);
        record->setCallback(&DeskProbe::onReply);
        toPost(record, kBody);
        sentMs = m_clock.nsecsElapsed() / 1e6;
    }
    // The helper hands a failed request to its handler too, with an empty
    // body and the reason in the record: such an answer ends the wait as
    // fast as any and must count as failed, as libcurl's side counts a
    // transfer not answered 200 with a body.
    void onReply(const QByteArray &body, NetRequestUserData *record)
    {
        const double elapsed = m_clock.nsecsElapsed() / 1e6;
        answered = !body.isEmpty() && (!record || record->errorString().isEmpty());
        ms = answered ? elapsed : -1;
        if (answered)
            bodySizes.insert(body.size());
        finished = true;
    }
    bool answered = false;
    QSet<int> bodySizes; // the sizes of the answers the desk had

private:
    QElapsedTimer m_clock;
};

// Turns the event loop, sleeping between events as the program's own loop
// does (a loop that kept polling would be slower to wake on a busy machine
// than curl sleeping in its poll), until condition holds or msec pass.
// The wait is made (its guard timer started) before the request it waits
// for, so that the desk's clock holds only the desk's own work.
class Wait
{
public:
    explicit Wait(int msec = 30000) : m_msec(msec)
    {
        m_clock.start();
        m_guard.setSingleShot(true); // wakes the wait at the latest when the time is up
        m_guard.start(msec + 1);
    }
    bool until(const std::function<bool()> &condition)
    {
        while (!condition()) {
            if (m_clock.elapsed() > m_msec)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        // Objects let go of in the last turn (a finished reply and its
        // record) go now, as the program's running loop deletes them as soon
        // as the handler's event returns, not inside the next request's wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }

private:
    int m_msec;
    QElapsedTimer m_clock;
    QTimer m_guard;
};

bool waitFor(const std::function<bool()> &condition, int msec = 30000)
{
    return Wait(msec).until(condition);
}

// Untimed, before each paired request: what came for the main thread while
// libcurl held it (libcurl's transfer blocks the event loop) is handled
// now, not inside the desk's next timed wait; the desk's own after-work
// likewise never falls into libcurl's request.
void settle()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One desk request, timed from the call to the reply in its handler; -1
// when it failed or timed out.
double deskOnce(DeskProbe &desk, const QString &url)
{
    Wait wait;
    desk.ask(url);
    return wait.until([&] { return desk.finished; }) ? desk.ms : -1;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds of one request: sends it and turns the event loop until done.
double timeOne(const std::function<void(bool *)> &send)
{
    bool finished = false;
    QElapsedTimer t;
    t.start();
    send(&finished);
    if (!waitFor([&] { return finished; }))
        return -1;
    return t.nsecsElapsed() / 1e6;
}

// Milliseconds of one log upload, timed on the log helper's own thread (the
// log worker's, once it runs): the helper is used only from there. The
// helper is the log worker's too, and the worker uploads its own rows
// through it: the clock stops when this upload's reply (the one just made)
// has finished and the helper has handled it, not at whichever upload
// of the helper ends first.
double timeLogUpload(NetLogHelper *logs, const QString &content)
{
    std::atomic<bool> done{false};
    std::atomic<double> ms{-1};
    QMetaObject::invokeMethod(logs, [logs, content, &done, &ms] {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        logs->prepareSign();
        logs->uploadDisplayLogs(content);
        // the helper's manager parents its replies: the last one is ours
        const auto *manager = logs->findChild<QNetworkAccessManager *>(QString(), Qt::FindDirectChildrenOnly);
        const QList<QNetworkReply *> replies =
            manager ? manager->findChildren<QNetworkReply *>(QString(), Qt::FindDirectChildrenOnly)
                    : QList<QNetworkReply *>();
        QNetworkReply *mine = replies.isEmpty() ? nullptr : replies.last();
        if (!mine || mine->isFinished()) {
            done = true; // counted as failed (-1)
            QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
            return;
        }
        QObject::connect(mine, &QNetworkReply::finished, mine, [mine, clock, &done, &ms] {
            if (mine->error() == QNetworkReply::NoError
                && mine->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
                ms = clock->nsecsElapsed() / 1e6;
            done = true;
            // wakes the main thread's wait
            QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
        });
    }, Qt::QueuedConnection);
    if (!waitFor([&] { return done.load(); }))
        return -1;
    return ms;
}

// curl's "%{http_code} %{time_total}" as ms; -1 for a transfer that was
// not answered 200
double curlMs(const QByteArray &line)
{
    const QList<QByteArray> parts = line.trimmed().split(' ');
    bool ok = parts.size() == 2 && parts.at(0) == "200";
    const double seconds = ok ? parts.at(1).toDouble(&ok) : 0;
    return ok && seconds > 0 ? seconds * 1000 : -1;
}

std::vector<double> curlRuns(const QString &url, int n, bool keepAlive)
{
    QStringList args;
    const QStringList one{"-s", "-o", "/dev/null", "--speed-limit", "1", "--speed-time",
                          QString::number(silenceSeconds()), "-w", "%{http_code} %{time_total}\\n", "-H",
                          "Content-Type: application/x-www-form-urlencoded", "--data-binary",
                          QString::fromLatin1(kBody), url};
    std::vector<double> out;
    if (keepAlive) {
        for (int i = 0; i <= n; ++i)
            args << (i ? QStringList{"--next"} + one : one);
        QProcess curl;
        curl.start(QStringLiteral("curl"), args);
        curl.waitForFinished(60000);
        const QList<QByteArray> lines = curl.readAllStandardOutput().split('\n');
        for (int i = 1; i < lines.size(); ++i) // the first transfer opens the connection
            if (!lines.at(i).isEmpty())
                out.push_back(curlMs(lines.at(i)));
        if (int(out.size()) < n) // transfers that printed nothing
            out.resize(n, -1);
        return out;
    }
    for (int i = 0; i < n; ++i) {
        QProcess curl;
        curl.start(QStringLiteral("curl"), one);
        curl.waitForFinished(30000);
        out.push_back(curlMs(curl.readAllStandardOutput().trimmed()));
    }
    return out;
}

// libcurl in this process, one easy handle kept alive, sending what the desk
// sends (the same body, Content-Type and User-Agent, no Accept) and
// watching for silence as the desk does: the other side of the paired
// figures, a request of each in turn on the same thread.
// Loaded at run time (the library is installed with curl, its headers need
// not be); the few option numbers are libcurl's fixed ABI.
class InProcessCurl
{
public:
    explicit InProcessCurl(const QByteArray &userAgent) : m_lib(QStringLiteral("curl"), 4)
    {
        m_init = reinterpret_cast<Init>(m_lib.resolve("curl_easy_init"));
        m_setopt = reinterpret_cast<Setopt>(m_lib.resolve("curl_easy_setopt"));
        m_perform = reinterpret_cast<Perform>(m_lib.resolve("curl_easy_perform"));
        m_getinfo = reinterpret_cast<Getinfo>(m_lib.resolve("curl_easy_getinfo"));
        m_cleanup = reinterpret_cast<Cleanup>(m_lib.resolve("curl_easy_cleanup"));
        m_append = reinterpret_cast<SlistAppend>(m_lib.resolve("curl_slist_append"));
        m_free = reinterpret_cast<SlistFree>(m_lib.resolve("curl_slist_free_all"));
        if (!m_init || !m_setopt || !m_perform || !m_getinfo || !m_cleanup || !m_append || !m_free)
            return;
        m_handle = m_init();
        for (const QByteArray &h : {QByteArrayLiteral("Content-Type: application/x-www-form-urlencoded"),
                                    QByteArrayLiteral("Accept:"), "User-Agent: " + userAgent})
            m_headers = m_append(m_headers, h.constData());
    }
    ~InProcessCurl()
    {
        if (m_handle)
            m_cleanup(m_handle);
        if (m_headers)
            m_free(m_headers);
    }
    bool loaded() const { return m_handle != nullptr; }
    // connections libcurl opened after the first (a kept-alive one opens none)
    int reconnects() const { return m_reconnects; }
    // Milliseconds from the call to the answer in hand, -1 unless answered 200
    // (or an option was refused: a wrong option number would be).
    double post(const QByteArray &url, const QByteArray &body)
    {
        // curl.h of libcurl 7.x/8.x: CURLOPTTYPE_OBJECTPOINT 10000,
        // CURLOPTTYPE_FUNCTIONPOINT 20000, CURLINFO_LONG 0x200000
        enum : int { WriteData = 10001, Url = 10002, PostFields = 10015, HttpHeader = 10023, WriteFunction = 20011,
                     LowSpeedLimit = 19, LowSpeedTime = 20, PostFieldSize = 60, NoSignal = 99,
                     ResponseCode = 0x200002, NumConnects = 0x20001A };
        m_body.clear();
        QElapsedTimer clock;
        clock.start();
        int refused = m_setopt(m_handle, Url, url.constData());
        refused |= m_setopt(m_handle, HttpHeader, m_headers);
        refused |= m_setopt(m_handle, PostFields, body.constData());
        refused |= m_setopt(m_handle, PostFieldSize, long(body.size()));
        refused |= m_setopt(m_handle, WriteFunction, &InProcessCurl::write);
        refused |= m_setopt(m_handle, WriteData, &m_body);
        refused |= m_setopt(m_handle, NoSignal, 1L);
        // the desk's silence watch: a transfer that goes silent too long
        // is given up (libcurl: under a byte a second for that long)
        refused |= m_setopt(m_handle, LowSpeedLimit, 1L);
        refused |= m_setopt(m_handle, LowSpeedTime, silenceSeconds());
        const int result = m_perform(m_handle);
        const double ms = clock.nsecsElapsed() / 1e6;
        long status = 0;
        long connects = 0;
        m_getinfo(m_handle, ResponseCode, &status);
        m_getinfo(m_handle, NumConnects, &connects);
        if (m_posts++ > 0)
            m_reconnects += int(connects);
        const bool answered = refused == 0 && result == 0 && status == 200 && !m_body.isEmpty();
        if (answered)
            m_bodySizes.insert(m_body.size());
        return answered ? ms : -1;
    }
    // the sizes of the answers libcurl had
    const QSet<int> &bodySizes() const { return m_bodySizes; }

private:
    static size_t write(char *data, size_t size, size_t count, void *to)
    {
        static_cast<QByteArray *>(to)->append(data, int(size * count));
        return size * count;
    }
    using Init = void *(*)();
    using Setopt = int (*)(void *, int, ...);
    using Perform = int (*)(void *);
    using Getinfo = int (*)(void *, int, ...);
    using Cleanup = void (*)(void *);
    using SlistAppend = void *(*)(void *, const char *);
    using SlistFree = void (*)(void *);
    QLibrary m_lib;
    Init m_init = nullptr;
    Setopt m_setopt = nullptr;
    Perform m_perform = nullptr;
    Getinfo m_getinfo = nullptr;
    Cleanup m_cleanup = nullptr;
    SlistAppend m_append = nullptr;
    SlistFree m_free = nullptr;
    void *m_handle = nullptr;
    void *m_headers = nullptr;
    QByteArray m_body;
    int m_posts = 0;
    int m_reconnects = 0;
    QSet<int> m_bodySizes;
};

// Qt's plain manager in a process of its own (the program's manager would
// mend its connections too): milliseconds of each of n POSTs.
int runPlain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QNetworkAccessManager plain;
    QNetworkRequest request{QUrl(QString::fromLocal8Bit(argv[2]))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const int n = QByteArray(argv[3]).toInt();
    for (int i = 0; i <= n; ++i) { // the first request opens the connection
        const double ms = timeOne([&](bool *finished) {
            QNetworkReply *reply = plain.post(request, kBody);
            QObject::connect(reply, &QNetworkReply::finished, [reply, finished] {
                reply->deleteLater();
                *finished = true;
            });
        });
        if (i > 0)
            std::printf("%.4f\n", ms);
    }
    return 0;
}

std::vector<double> plainRuns(const QString &url, int n)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--plain", url, QString::number(n)});
    child.waitForFinished(120000);
    std::vector<double> out;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            out.push_back(line.toDouble());
    return out;
}

// Requests that failed (timed -1, or a curl transfer without its time):
// left out of the figures and counted, and the run then ends with a
// failure, so that a failure never passes for a fast answer.
int failedSamples = 0;

struct Side
{
    const char *name;
    std::vector<double> medians;
    void add(const std::vector<double> &measured)
    {
        std::vector<double> v;
        for (const double x : measured) {
            if (x < 0)
                ++failedSamples;
            else
                v.push_back(x);
        }
        if (!v.empty())
            medians.push_back(median(v));
    }
    double mid() const { return median(medians); }
    void print() const
    {
        if (medians.empty())
            return;
        std::printf("  %-44s min %7.3f  median %7.3f  max %7.3f ms\n", name,
                    *std::min_element(medians.begin(), medians.end()), mid(),
                    *std::max_element(medians.begin(), medians.end()));
    }
};

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 4 && qstrcmp(argv[1], "--plain") == 0)
        return runPlain(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    KivApp app(argc, argv, QStringLiteral("pavik"));
    const int rounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 3;
    const int n = argc > 2 ? qMax(3, QByteArray(argv[2]).toInt()) : 30;
    DemoServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "the demo school did not start (%s)\n", qPrintable(DemoServer::program()));
        return 1;
    }
    QDir().mkpath(app.userDataDir());
    QFile ini(app.userDataDir() + QStringLiteral("/pavik.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[app]\napp.multi=0\n");
    ini.close();
    server.writeSettings(ini.fileName());
    KivAppInfo info(QStringLiteral("pavik"), QStringLiteral("4.4.5.0"), 5368824, QString(), 1000045,
                    QStringLiteral("pavik.upkey"), QStringLiteral("http://upload.pavik.example/serverlist"));
    if (app.init(&info) != 0) {
        std::fprintf(stderr, "start-up failed: %s\n", qPrintable(app.errorString()));
        return 1;
    }
    Database::instance(home.filePath(QStringLiteral("pavik_1.1.db")));
    // BENCH_POST_WORKER_UPLOADS=0: the log worker uploads none of its rows
    // (the program's does, every few seconds while rows wait), to see what
    // its uploads cost the figures.
    const bool workerUploads = qEnvironmentVariableIntValue("BENCH_POST_WORKER_UPLOADS") != 0
                               || !qEnvironmentVariableIsSet("BENCH_POST_WORKER_UPLOADS");
    if (!workerUploads)
        LogDatabaseManager::instance()->setUploadInterval(std::numeric_limits<int>::max());

    const QString url = server.url(QLatin1String(kPath)).toString();
    DeskProbe desk;
    // The log uploader belongs to the log thread, as in the program: made
    // and set up there, used only from there (timeLogUpload()).
    auto *onLogThread = new QObject;
    onLogThread->moveToThread(LogDatabaseManager::instance()->logThread());
    NetLogHelper *logs = nullptr;
    const QUrl collector = server.baseUrl();
    QMetaObject::invokeMethod(onLogThread, [&logs, collector] {
        logs = NetLogHelper::instance();
        logs->setCollector(collector);
    }, Qt::BlockingQueuedConnection);
    onLogThread->deleteLater();
    if (!logs || logs->thread() != LogDatabaseManager::instance()->logThread()) {
        std::fprintf(stderr, "the log uploader is not on the log thread\n");
        return 1;
    }

    Side deskSide{"question desk (NetBaseHelper)", {}};
    Side deskAfter{"desk: its records, after the handler", {}};
    Side deskSent{"desk: from the call to toPost's return", {}};
    Side curlFresh{"curl, new connection", {}};
    Side logSide{"log upload (NetLogHelper, kept alive)", {}};
    Side curlKept{"curl, kept alive", {}};
    Side plainSide{"Qt's plain manager, kept alive (before)", {}};
    const QString logContent = QStringLiteral("[{\"t\":1}]");
    // the paired figures: the desk and libcurl in this process, a request
    // of each in turn (in either order), on the same thread at the same
    // moments, so that what else runs on the machine falls on both alike
    Side pairDesk{"paired: question desk", {}};
    Side pairCurl{"paired: libcurl in this process, kept alive", {}};
    std::vector<double> pairRatios; // per round, the ratio of its medians
    // paired requests by side (libcurl 0, desk 1) and by the side of the
    // request just before: an order effect shows as a difference here
    std::vector<double> byBefore[2][2];
    bool lastWasDesk = false;
    InProcessCurl libcurl(desk.userAgent().toUtf8());
    // BENCH_POST_PAIRED_CURL_ONLY=1: a second libcurl handle (its own
    // connection) takes the desk's turns, a check of the pairing itself:
    // its figures should come out alike (1.00x)
    const bool curlOnly = qEnvironmentVariableIntValue("BENCH_POST_PAIRED_CURL_ONLY") == 1;
    InProcessCurl otherCurl(desk.userAgent().toUtf8());
    if (curlOnly && otherCurl.post(url.toUtf8(), kBody) < 0)
        ++failedSamples;
    if (curlOnly)
        pairDesk.name = "paired: second libcurl (desk's turns)";
    if (!libcurl.loaded())
        std::fprintf(stderr, "libcurl (libcurl.so.4) not found: no paired figures\n");
    else if (libcurl.post(url.toUtf8(), kBody) < 0) // opens its connection
        ++failedSamples;
    // the desk's first request opens its connection (and makes its manager)
    // outside the figures, as libcurl's just did
    if (deskOnce(desk, url) < 0)
        ++failedSamples;

    // BENCH_POST_DESK_ONLY=1: the desk alone, for a profiler
    const bool deskOnly = qEnvironmentVariableIntValue("BENCH_POST_DESK_ONLY") == 1;
    int logUploads = 0;
    for (int r = 0; r < rounds; ++r) {
        // Each side has the machine to itself while it runs, as curl has:
        // a log upload's own after-work (its rows deleted, its lines
        // written) must not fall into the desk's next request, nor the
        // desk's records into the log side's.
        // The sides take turns in either order round by round, so that
        // none always runs first (or right after curl's process start).
        std::vector<double> d, l, a, s;
        auto runDesk = [&] {
            for (int i = 0; i < n; ++i) {
                d.push_back(deskOnce(desk, url));
                a.push_back(desk.afterMs());
                s.push_back(desk.sentMs);
            }
        };
        std::vector<double> pd, pc;
        auto runPaired = [&] {
            if (!libcurl.loaded())
                return;
            const QByteArray curlUrl = url.toUtf8();
            for (int i = 0; i < n; ++i) {
                for (int k = 0; k < 2; ++k) {
                    settle();
                    // the order D C C D D C ... (C D D C ... in odd
                    // rounds): each side follows either side equally
                    // often, and opens a round's paired requests as often
                    const bool deskTurn = (r + i + k) % 2 == 0;
                    const double ms = !deskTurn ? libcurl.post(curlUrl, kBody)
                                      : curlOnly ? otherCurl.post(curlUrl, kBody)
                                                 : deskOnce(desk, url);
                    (deskTurn ? pd : pc).push_back(ms);
                    if (ms >= 0)
                        byBefore[deskTurn][lastWasDesk].push_back(ms);
                    lastWasDesk = deskTurn;
                }
            }
        };
        auto runLogs = [&] {
            for (int i = 0; i < n; ++i) {
                l.push_back(timeLogUpload(logs, logContent));
                ++logUploads;
            }
        };
        if (deskOnly) {
            runDesk();
        } else if (r % 2 == 0) {
            runPaired();
            runDesk();
            runLogs();
            plainSide.add(plainRuns(url, n));
            curlFresh.add(curlRuns(url, n, false));
            curlKept.add(curlRuns(url, n, true));
        } else {
            curlKept.add(curlRuns(url, n, true));
            curlFresh.add(curlRuns(url, n, false));
            plainSide.add(plainRuns(url, n));
            runLogs();
            runDesk();
            runPaired();
        }
        pairDesk.add(pd);
        pairCurl.add(pc);
        if (!pairDesk.medians.empty() && !pairCurl.medians.empty() && !pd.empty())
            pairRatios.push_back(pairDesk.medians.back() / pairCurl.medians.back());
        deskSide.add(d);
        deskAfter.add(a);
        deskSent.add(s);
        logSide.add(l);
        if (deskOnly) {
            std::printf("round %d: desk %.3f ms (sent after %.3f ms)\n", r + 1, deskSide.medians.back(),
                        deskSent.medians.back());
            continue;
        }
        std::printf("round %d: desk %.3f, curl new %.3f, log %.3f, curl kept %.3f, plain Qt %.3f ms", r + 1,
                    deskSide.medians.back(), curlFresh.medians.back(), logSide.medians.back(),
                    curlKept.medians.back(), plainSide.medians.back());
        if (!pairRatios.empty() && !pd.empty())
            std::printf("; paired desk %.3f / libcurl %.3f ms", pairDesk.medians.back(), pairCurl.medians.back());
        std::printf("\n");
    }
    if (deskOnly)
        return 0;
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    std::printf("\nPOST %s, %d requests per round, %d rounds (round medians); load average %s", kPath, n, rounds,
                loadavg.readAll().constData());
    for (const Side *s : {&deskSide, &deskSent, &deskAfter, &curlFresh, &logSide, &curlKept, &plainSide, &pairDesk,
                          &pairCurl})
        s->print();
    // the log worker's own uploads to the school's collector in the run
    // (all uploads there less the log side's)
    int collected = 0;
    for (const QJsonValue &r : server.requests())
        collected += r.toObject().value(QStringLiteral("path")).toString().startsWith(QLatin1String("/appid/"));
    std::printf("  log worker's own uploads during the run: %d%s\n", collected - logUploads,
                workerUploads ? "" : " (stopped: BENCH_POST_WORKER_UPLOADS=0)");
    std::printf("ratios of the medians:\n");
    std::printf("  question desk / curl kept alive:          %.2f\n", deskSide.mid() / curlKept.mid());
    std::printf("  log upload / curl kept alive:             %.2f\n", logSide.mid() / curlKept.mid());
    std::printf("  question desk / curl, new connection:     %.2f\n", deskSide.mid() / curlFresh.mid());
    std::printf("  plain Qt (before) / curl kept alive:      %.2f\n", plainSide.mid() / curlKept.mid());
    if (!pairRatios.empty()) {
        std::printf("  paired: question desk / libcurl:          %.2f (rounds %.2f-%.2f)\n",
                    pairDesk.mid() / pairCurl.mid(), *std::min_element(pairRatios.begin(), pairRatios.end()),
                    *std::max_element(pairRatios.begin(), pairRatios.end()));
    }
    if (!pairRatios.empty()) {
        // A request after one of the other side's (the other connection and
        // server thread, the other code in the caches) is slower than one
        // after its own side's, for either side; each side has half its
        // requests of each kind, and the medians above mix the two.
        std::printf("  paired, by the request before (all rounds' requests, medians in ms):\n"
                    "    desk after libcurl %.3f, after desk %.3f; libcurl after desk %.3f, after libcurl %.3f\n"
                    "    desk / libcurl, each after its own side: %.2f; each after the other side: %.2f\n",
                    median(byBefore[1][0]), median(byBefore[1][1]), median(byBefore[0][1]), median(byBefore[0][0]),
                    median(byBefore[1][1]) / median(byBefore[0][0]), median(byBefore[1][0]) / median(byBefore[0][1]));
        std::printf("  libcurl's new connections after its first: %d\n", libcurl.reconnects());
        // both sides must have had the same answer (the same work for the
        // school and the same bytes to read)
        auto sizes = [](const QSet<int> &set) {
            QList<int> list = set.values();
            std::sort(list.begin(), list.end());
            QStringList text;
            for (const int size : list)
                text << QString::number(size);
            return text.join(QLatin1Char(','));
        };
        std::printf("  answer sizes in bytes: desk %s, libcurl %s\n", qPrintable(sizes(desk.bodySizes)),
                    qPrintable(sizes(libcurl.bodySizes())));
    }
    if (failedSamples) {
        std::fprintf(stderr, "%d requests failed: left out of the figures above\n", failedSamples);
        return 1;
    }
    return 0;
}
