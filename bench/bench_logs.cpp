// Usage-log pipeline benchmark.
//
//   bench_logs [records] [cycle-seconds]
//
// Runs the program's own log path (LogsHelper -> envelope -> log store ->
// log thread -> collector) against a collector on 127.0.0.1, with a fresh
// database file in a temporary folder:
//
// 1. Main thread: the time each LogsHelper call takes on the caller's
//    thread (display, operation and network records in turn), and the bare
//    hand-over to the log store, as added latency per record.
// 2. Store: records queued per second until every one of them is a row of
//    the table "log" (the collector does not answer meanwhile, so nothing
//    leaves the table).
// 3. Upload with the cycle at 0 ms: the collector answers; rows uploaded
//    (and deleted) per second when the cycle does not hold the log thread
//    back, so each batch goes as soon as the one before it is answered, and
//    the process's CPU time per request meanwhile.
// 4. Idle: the process's CPU time over two seconds with the table empty and
//    the cycle still at 0 ms (an idle log thread sleeps).
// 5. Program cycle: rows uploaded per second with the program's 3000 ms
//    cycle for cycle-seconds (default 30; 0 skips it). Its bound is
//    10 rows per cycle, 3.3 rows per second.
//
// The program's own configuration is measured: its debug output stays as
// the program leaves it (run with 2>/dev/null to keep the console quiet).

#include "Database.h"
#include "KivApp.h"
#include "KivAppInfo.h"
#include "KivConfig.h"
#include "LogDatabaseManager.h"
#include "LogsHelper.h"

#include <httplib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// A log collector that counts the records it takes; it answers only once
// open() was called (until then connections are refused).
class Collector
{
public:
    Collector()
    {
        m_server.Post(R"(/appid/[abc]\.gif)",
                      [this](const httplib::Request &, httplib::Response &res,
                             const httplib::ContentReader &reader) {
                          std::string body;
                          reader([&body](const char *data, size_t n) {
                              body.append(data, n);
                              return true;
                          });
                          const QByteArray content = QByteArray::fromStdString(body).mid(8); // "content="
                          m_records += QJsonDocument::fromJson(content).array().size();
                          ++m_requests;
                          res.status = 200;
                          res.set_content("", "image/gif");
                      });
        // Replies in one segment at once, as a real collector's would.
        m_server.set_tcp_nodelay(true);
        m_server.set_keep_alive_max_count(1000);
        m_port = m_server.bind_to_any_port("127.0.0.1");
    }
    ~Collector()
    {
        if (m_thread.joinable()) {
            m_server.stop();
            m_thread.join();
        }
    }
    int port() const { return m_port; }
    void open()
    {
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int records() const { return m_records; }
    int requests() const { return m_requests; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_records{0};
    std::atomic<int> m_requests{0};
};

struct Latency
{
    std::vector<qint64> ns;
    void add(qint64 v) { ns.push_back(v); }
    void print(const char *what)
    {
        std::sort(ns.begin(), ns.end());
        double sum = 0;
        for (qint64 v : ns)
            sum += double(v);
        auto at = [this](double q) { return ns.empty() ? 0.0 : ns[size_t(q * double(ns.size() - 1))] / 1000.0; };
        std::printf("  %-34s mean %7.2f us   p50 %7.2f us   p99 %7.2f us   max %8.1f us\n", what,
                    ns.empty() ? 0.0 : sum / double(ns.size()) / 1000.0, at(0.5), at(0.99), at(1.0));
    }
};

// User and system CPU time of this process so far.
double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU clock ticks of each thread of this process so far, by "tid name".
QMap<QString, long> threadTicks()
{
    QMap<QString, long> out;
    for (const QString &tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (open < 0 || close < 0 || fields.size() < 13)
            continue;
        out.insert(tid + QLatin1Char(' ') + QString::fromLatin1(line.mid(open + 1, close - open - 1)),
                   fields.at(11).toLong() + fields.at(12).toLong());
    }
    return out;
}

int rowCount(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM log")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Keeps the event loop turning until the condition holds or the time is up;
// looks every 20 ms, so that counting rows hardly holds up the log thread.
template <class Condition>
bool waitFor(Condition condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(20);
    }
    return true;
}

// One record of each kind in turn, as the forms and request helpers make them.
void produce(int i, QWidget *page, QWidget *button)
{
    switch (i % 3) {
    case 0:
        LogsHelper().log({{QStringLiteral("msg"), QStringLiteral("保存成功")}}, LogsHelper::DisplayLog,
                         QStringLiteral("WaitingDialog"), page);
        break;
    case 1:
        LogsHelper().log(QVariantMap(), LogsHelper::OperationLog, QStringLiteral("QuestionListForm"), button);
        break;
    default:
        LogsHelper().logRequest(QStringLiteral("https://api.pavik.example/api/oas/questionlist/waitforquestionlist"),
                                QStringLiteral("RequestNeedReplyList_%1").arg(i), QStringLiteral("post"),
                                QJsonObject{{QStringLiteral("params"), QStringLiteral("teacher_id=10086&page=1")}},
                                QStringLiteral("oa_question"));
        break;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each result as soon as it is known
    // A HOME of its own, so that the settings and logs of the user stay put.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    Collector collector;
    QDir().mkpath(home.filePath(QStringLiteral("pavik")));
    QFile ini(home.filePath(QStringLiteral("pavik/pavik.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(QStringLiteral("[app]\napp.multi=0\n[log]\nlog.collector=http://127.0.0.1:%1\n")
                  .arg(collector.port())
                  .toUtf8());
    ini.close();

    KivApp app(argc, argv, QStringLiteral("pavik"));
    KivAppInfo info(QStringLiteral("pavik"), QStringLiteral("4.4.5.0"), 5368824, QString(), 1000045,
                    QStringLiteral("pavik.upkey"), QStringLiteral("http://upload.pavik.example/serverlist"));
    if (app.init(&info) != 0) {
        std::fprintf(stderr, "start-up failed: %s\n", qPrintable(app.errorString()));
        return 1;
    }
    const QStringList args = app.arguments();
    const int records = args.size() > 1 ? args.at(1).toInt() : 30000;
    const int cycleSeconds = args.size() > 2 ? args.at(2).toInt() : 30;

    const QString dbPath = home.filePath(QStringLiteral("pavik_1.1.db"));
    Database::instance(dbPath);
    QWidget page;
    page.setObjectName(QStringLiteral("WaitingDialog"));
    page.resize(500, 220);
    QWidget form;
    form.setObjectName(QStringLiteral("QuestionListForm"));
    auto *button = new QPushButton(&form);
    button->setObjectName(QStringLiteral("btnTakeOrder"));

    LogDatabaseManager *store = LogDatabaseManager::instance();
    store->setUploadInterval(24 * 3600 * 1000);
    QSqlDatabase view = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_view"));
    view.setDatabaseName(dbPath);
    view.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!view.open() || !waitFor([&] { return rowCount(view) == 0; }, 10000)) {
        std::fprintf(stderr, "the log table was not created\n");
        return 1;
    }

    std::printf("usage-log pipeline, %d records (display, operation, network in turn)\n\n", records);

    // 1 and 2: producing on the main thread and storing on the log thread.
    Latency perRecord;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < records; ++i) {
        QElapsedTimer t;
        t.start();
        produce(i, &page, button);
        perRecord.add(t.nsecsElapsed());
    }
    const double producedSeconds = total.nsecsElapsed() / 1e9;
    if (!waitFor([&] { return rowCount(view) >= records; }, 600000)) {
        std::fprintf(stderr, "only %d of %d records reached the table\n", rowCount(view), records);
        return 1;
    }
    const double storedSeconds = total.nsecsElapsed() / 1e9;

    Latency bareEnqueue;
    const QString sample = QStringLiteral("{\"data\":{\"wid\":5009,\"name\":\"btnTakeOrder\"},\"pageid\":\"QuestionListForm\"}");
    const int bare = qMin(records, 10000);
    for (int i = 0; i < bare; ++i) {
        QElapsedTimer t;
        t.start();
        store->enqueue(sample, 1);
        bareEnqueue.add(t.nsecsElapsed());
    }
    if (!waitFor([&] { return rowCount(view) >= records + bare; }, 600000))
        return 1;
    const int stored = rowCount(view);

    std::printf("main thread, added latency per record:\n");
    perRecord.print("LogsHelper call (record + envelope)");
    bareEnqueue.print("hand-over to the log store");
    std::printf("\nstore: %d records produced in %.2f s, all in the table after %.2f s: %.0f records/s\n",
                records, producedSeconds, storedSeconds, records / storedSeconds);

    // 3: upload with the cycle at 0 ms.
    collector.open();
    const double cpuBefore = cpuSeconds();
    store->setUploadInterval(0);
    QElapsedTimer upload;
    upload.start();
    if (!waitFor([&] { return rowCount(view) == 0; }, 1800000)) {
        std::fprintf(stderr, "upload did not finish: %d rows left\n", rowCount(view));
        return 1;
    }
    const double uploadSeconds = upload.nsecsElapsed() / 1e9;
    const double uploadCpu = cpuSeconds() - cpuBefore;
    std::printf("upload, cycle at 0 ms: %d rows in %d requests in %.2f s: %.0f rows/s, %.0f requests/s, "
                "%.2f ms per request; CPU %.2f s (%.0f us per request)\n",
                collector.records(), collector.requests(), uploadSeconds, stored / uploadSeconds,
                collector.requests() / uploadSeconds, uploadSeconds * 1000 / qMax(1, collector.requests()),
                uploadCpu, uploadCpu * 1e6 / qMax(1, collector.requests()));

    // 4: idle with the cycle at 0 ms.
    const double idleBefore = cpuSeconds();
    const QMap<QString, long> ticksBefore = threadTicks();
    QElapsedTimer idle;
    idle.start();
    waitFor([&] { return idle.elapsed() >= 2000; }, 3000);
    std::printf("idle, cycle at 0 ms: CPU %.3f s in %.1f s\n", cpuSeconds() - idleBefore, idle.elapsed() / 1000.0);
    const QMap<QString, long> ticksAfter = threadTicks();
    const double tick = 1.0 / sysconf(_SC_CLK_TCK);
    for (auto it = ticksAfter.cbegin(); it != ticksAfter.cend(); ++it) {
        const long used = it.value() - ticksBefore.value(it.key(), 0);
        if (used > 0)
            std::printf("  thread %-28s %.2f s\n", qPrintable(it.key()), used * tick);
    }

    // 5: the program's cycle.
    if (cycleSeconds > 0) {
        store->setUploadInterval(3000);
        const int before = collector.records();
        for (int i = 0; i < 600; ++i)
            produce(i, &page, button);
        QElapsedTimer cycle;
        cycle.start();
        waitFor([&] { return cycle.elapsed() >= cycleSeconds * 1000; }, cycleSeconds * 1000 + 1000);
        const int sent = collector.records() - before;
        std::printf("program cycle (3000 ms): %d rows in %d s: %.2f rows/s (bound 3.33)\n", sent, cycleSeconds,
                    sent / double(cycleSeconds));
    }
    store->stop();
    return 0;
}
