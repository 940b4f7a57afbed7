// Big chat replies benchmark.
//
//   bench_chatreply [rounds] [cases]
//
// A fixture server on 127.0.0.1 answers the chat poll of one question with
// a reply of 10,000 messages (about 4.8 MB, numbers as texts as the school's
// server sends them), then with nothing new. Each round the desk's own path
// runs: QuestionMessageLoader asks, the reply is read and stored, and a
// QuestionChatForm on screen shows the chat, in three cases:
//
//   A. first view: the chat shows nothing yet; it ends painted with its
//      newest page;
//   B. the chat already shows a page when the 10,000 arrive: they are added
//      after it, the newest row kept in view, until every row is there;
//   C. one message of 2,000,000 characters.
//
// Measured on the GUI thread: the longest stall (a 1 ms timer's longest gap
// less its interval) from the request until the chat is painted with every
// new row, the GUI time in stalls over 50 ms, and the whole time. Side by
// side: the same reply parsed by QJsonDocument alone on the GUI thread (the
// least a GUI-thread parse would stall). min/median/max over the rounds
// (default 5); ratios are of the medians. Runs on the offscreen platform
// unless QT_QPA_PLATFORM says otherwise. cases: any of "ABC" (all by
// default).

#include "HttpFixture.h"

#include "BenchPlayerClip.h"
#include "Database.h"
#include "KivApp.h"
#include "KivAppInfo.h"
#include "KivConfig.h"
#include "QuestionChatForm.h"
#include "QuestionMessageLoader.h"
#include "QuestionMessageManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

const int kMessages = 10000;

std::mutex g_replyMutex;
std::string g_reply;

// one message as the school's server sends it
QByteArray messageJson(int question, int id, int increase, const QByteArray &content)
{
    const bool teacher = increase % 3 == 0;
    return "{\"id\":\"" + QByteArray::number(id) + "\",\"question_id\":\"" + QByteArray::number(question)
        + "\",\"ref_question_id\":\"0\",\"msg_increase_id\":\"" + QByteArray::number(increase)
        + "\",\"talk_id\":\"" + (teacher ? "10086" : "200108") + "\",\"talker_type\":\"" + (teacher ? "1" : "2")
        + "\",\"content_type\":\"1\",\"content_length\":\"0\",\"thumbmail\":\"\",\"create_time\":\"1765500000\","
          "\"ctime_format\":\"2026-12-12 12:00:00\",\"modify_time\":\"1765500000\",\"mtime_format\":\"2026-12-12 12:00:00\","
          "\"status\":\"0\",\"talker_name\":\""
        + (teacher ? QByteArray("王晓雯") : QByteArray("徐若曦"))
        + "\",\"img_head_url\":\"http://127.0.0.1:9/avatar/200108.png\",\"content\":\"" + content + "\"}";
}

QByteArray reply(int question, int firstIncrease, int count, int contentChars)
{
    QByteArray body = "{\"status\":true,\"msg\":\"\",\"data\":{\"data\":[";
    for (int i = 0; i < count; ++i) {
        const int increase = firstIncrease + i;
        QByteArray content;
        if (contentChars > 0)
            content = QString(contentChars, QChar(0x5B57)).toUtf8();
        else
            content = QStringLiteral("第%1条：这一步为什么要移项呀？老师讲得很清楚，我再想一想，谢谢老师！").arg(increase).toUtf8();
        if (i)
            body += ',';
        body += messageJson(question, question * 100000 + increase, increase, content);
    }
    return body + "]}}";
}

void setReply(const QByteArray &body)
{
    std::lock_guard<std::mutex> lock(g_replyMutex);
    g_reply = body.toStdString();
}

struct Figure : BenchFigure
{
    void add(double v) { values.push_back(v); }
    void print(const char *what, const char *unit = "ms") const
    {
        std::printf("%-52s min %9.1f  median %9.1f  max %9.1f %s\n", what, min(), median(), max(), unit);
    }
};

// The GUI thread's stalls: the longest gap between the ticks of a 1 ms timer.
class StallMeter : public QObject
{
public:
    void start()
    {
        m_longest = 0;
        m_over50 = 0;
        m_clock.start();
        m_last = 0;
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, &StallMeter::tick, Qt::UniqueConnection);
        m_timer.start();
    }
    void stop()
    {
        tick();
        m_timer.stop();
    }
    double longestMs() const { return m_longest; }
    double over50Ms() const { return m_over50; }

private:
    void tick()
    {
        const double now = m_clock.nsecsElapsed() / 1e6;
        const double gap = now - m_last - 1;
        m_last = now;
        if (gap > m_longest)
            m_longest = gap;
        if (gap > 50)
            m_over50 += gap;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
    double m_over50 = 0;
};

// Waits (the event loop running) until done() holds; false after limitMs.
template <class Done>
bool waitUntil(const Done &done, int limitMs = 600000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Round
{
    double stall = 0;
    double over50 = 0;
    double total = 0;
    bool ok = false;
};

// Case A, B or C for one question: the chat shows `shown` stored messages
// first, then the reply arrives; done when the chat shows `expectRows` rows
// ending with the reply's newest message.
Round runCase(QuestionMessageLoader &loader, int question, const QByteArray &body, int shownFirst, int newest)
{
    Round r;
    QuestionItem q;
    q.clear();
    q.id = question;
    q.status = 2;
    QuestionChatForm chat;
    chat.resize(480, 600);
    chat.show();
    chat.setQuestion(q);
    chat.showChat();
    QCoreApplication::processEvents();
    if (chat.model()->rowCount() != shownFirst)
        std::fprintf(stderr, "question %d shows %d rows, not %d\n", question, chat.model()->rowCount(), shownFirst);

    setReply(body);
    std::atomic<bool> loaded{false};
    const QMetaObject::Connection c = QObject::connect(&loader, &QuestionMessageLoader::loaded, [&](int id) {
        if (id == question)
            loaded = true;
    });
    StallMeter meter;
    meter.start();
    QElapsedTimer t;
    t.start();
    loader.load(question);
    auto shownNewest = [&] {
        const int rows = chat.model()->rowCount();
        return loaded && !chat.isAddingNewMessages() && rows > 0
            && chat.model()->item(rows - 1)->data(QuestionChatForm::IncreaseIdRole).toInt() == newest;
    };
    r.ok = waitUntil(shownNewest);
    chat.repaint();
    r.total = t.nsecsElapsed() / 1e6;
    meter.stop();
    QObject::disconnect(c);
    setReply("{\"status\":true,\"data\":{\"data\":[]}}");
    r.stall = meter.longestMs();
    r.over50 = meter.over50Ms();
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    KivApp app(argc, argv, QStringLiteral("pavik"));
    {
        QDir().mkpath(app.userDataDir());
        QFile ini(app.userDataDir() + QStringLiteral("/pavik.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[app]\napp.multi=0\n");
    }
    static KivAppInfo info(QStringLiteral("pavik"), QStringLiteral("4.4.5.0"), 5368824, QString(), 1000045,
                           QStringLiteral("pavik.upkey"), QStringLiteral("http://upload.pavik.example/serverlist"));
    if (app.init(&info) != 0) {
        std::fprintf(stderr, "KivApp::init failed\n");
        return 1;
    }
    // before anything else opens the program's database
    Database::instance(home.filePath(QStringLiteral("bench.db")));
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    const QString cases = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("ABC");

    HttpFixture api;
    api.post("/api/oas/questionmsg/questionmsglist", [](const httplib::Request &, httplib::Response &res) {
        std::lock_guard<std::mutex> lock(g_replyMutex);
        res.set_content(g_reply, "application/json");
    });
    if (!api.start()) {
        std::fprintf(stderr, "no fixture server\n");
        return 1;
    }
    app.config()->setValue(QStringLiteral("api.base"), QStringLiteral("http://127.0.0.1:%1").arg(api.port()));
    QuestionMessageManager *store = QuestionMessageManager::instance();
    QuestionMessageLoader loader;

    std::printf("load average at the start: %s\n", benchLoadAverage().constData());
    const QByteArray big = reply(1, 1, kMessages, 0);
    std::printf("reply of %d messages: %.1f MB\n\n", kMessages, big.size() / 1e6);

    Figure parse, aStall, aOver, aTotal, bStall, bOver, bTotal, cStall, cOver, cTotal, cParse;
    for (int round = 0; round < rounds; ++round) {
        // reference: the same reply parsed by QJsonDocument alone
        QElapsedTimer t;
        t.start();
        const QJsonDocument doc = QJsonDocument::fromJson(big);
        parse.add(t.nsecsElapsed() / 1e6);
        if (doc.isNull())
            return 1;

        // A: first view of a question whose chat is not stored yet
        const int a = 100 + round * 3;
        Round ra, rb, rc;
        ra.ok = rb.ok = rc.ok = true;
        if (cases.contains(QLatin1Char('A'))) {
            ra = runCase(loader, a, reply(a, 1, kMessages, 0), 0, kMessages);
            aStall.add(ra.stall), aOver.add(ra.over50), aTotal.add(ra.total);
        }
        // B: the chat shows its first 20 messages when 10,000 more arrive
        const int b = a + 1;
        if (cases.contains(QLatin1Char('B'))) {
            const QByteArray first = reply(b, 1, 20, 0);
            QList<QuestionChatMsgItem> batch;
            for (const QJsonValue &v : QJsonDocument::fromJson(first).object().value("data").toObject().value("data").toArray()) {
                QuestionChatMsgItem m;
                m.fromJson(v.toObject());
                batch << m;
            }
            store->saveMessages(&batch);
            rb = runCase(loader, b, reply(b, 21, kMessages, 0), QuestionChatForm::pageSize, 20 + kMessages);
            bStall.add(rb.stall), bOver.add(rb.over50), bTotal.add(rb.total);
        }
        // C: one message of 2 million characters
        const int c = a + 2;
        if (cases.contains(QLatin1Char('C'))) {
            const QByteArray huge = reply(c, 1, 1, 2000000);
            t.restart();
            QJsonDocument::fromJson(huge);
            cParse.add(t.nsecsElapsed() / 1e6);
            rc = runCase(loader, c, huge, 0, 1);
            cStall.add(rc.stall), cOver.add(rc.over50), cTotal.add(rc.total);
        }
        if (!ra.ok || !rb.ok || !rc.ok) {
            std::fprintf(stderr, "round %d: a chat did not show the reply (%d %d %d)\n", round + 1, ra.ok, rb.ok, rc.ok);
            return 1;
        }
        std::printf("round %d: parse alone %.0f ms; A stall %.1f ms in %.0f ms; B stall %.1f ms in %.0f ms; "
                    "C stall %.1f ms in %.0f ms\n",
                    round + 1, parse.values.back(), ra.stall, ra.total, rb.stall, rb.total, rc.stall, rc.total);
        std::fflush(stdout);
    }

    std::printf("\n%d rounds, %d messages a reply (%.1f MB)\n", rounds, kMessages, big.size() / 1e6);
    parse.print("QJsonDocument::fromJson of the reply alone (GUI):");
    if (!aStall.values.empty()) {
        aStall.print("A first view: longest GUI stall");
        aOver.print("  GUI time in stalls over 50 ms");
        aTotal.print("  request to newest page painted");
        std::printf("ratio longest stall A / parse alone:   %6.3f\n", aStall.median() / parse.median());
    }
    if (!bStall.values.empty()) {
        bStall.print("B 10,000 after a shown page: longest GUI stall");
        bOver.print("  GUI time in stalls over 50 ms");
        bTotal.print("  request to every row added and painted");
        std::printf("ratio longest stall B / parse alone:   %6.3f\n", bStall.median() / parse.median());
    }
    if (!cStall.values.empty()) {
        cParse.print("C 2,000,000 characters: fromJson alone (GUI)");
        cStall.print("  longest GUI stall");
        cTotal.print("  request to painted");
        std::printf("ratio longest stall C / parse alone:   %6.3f\n", cStall.median() / cParse.median());
    }
    std::printf("load average at the end: %s\n", benchLoadAverage().constData());
    return 0;
}
