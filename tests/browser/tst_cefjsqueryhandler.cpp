/*
 * Tests a dispatcher that parses JSON query strings and passes each query to the delegates added
 * under its "msg" name. Handler appends one line to a shared log for each query or cancel it
 * receives, so each test checks which calls reached which delegate, and in what order, by
 * comparing that log. Builtin counts its live instances in a global, which shows when the
 * dispatcher creates and deletes handlers made by a registered factory.
 */
#include "CefJSQueryHandler.h"

#include <QtTest>

namespace {
// Logs each query as "tag query id name data", with data as compact JSON; onQuery returns answer,
// so a test can make a delegate refuse.
struct Handler : CefJSQueryHandler::JSQueryDelegate
{
    QString tag;
    QStringList *log;
    bool answer = true;
    Handler(const QString &t, QStringList *l) : tag(t), log(l) {}
    bool onQuery(EngineBrowser *, qint64 queryId, const QString &name, const QJsonObject &data,
                 const EngineQueryCallbackPtr &) override
    {
        log->append(QStringLiteral("%1 query %2 %3 %4").arg(tag).arg(queryId).arg(name)
                        .arg(QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))));
        return answer;
    }
    void onQueryCanceled(qint64 queryId) override { log->append(QStringLiteral("%1 cancel %2").arg(tag).arg(queryId)); }
};

// Shared by every Builtin instance; g_builtinAlive rises in the constructor and falls in the
// destructor.
QStringList g_builtinLog;
int g_builtinAlive = 0;
struct Builtin : Handler
{
    Builtin() : Handler("builtin", &g_builtinLog) { ++g_builtinAlive; }
    ~Builtin() override { --g_builtinAlive; }
};
}

class TestCefJSQueryHandler : public QObject
{
    Q_OBJECT

private slots:
    void malformedRequestsFail_data();
    void malformedRequestsFail();
    void delegatesInOrderAndCancelOnce();
    void builtinHandlersComeAndGo();
};

void TestCefJSQueryHandler::malformedRequestsFail_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("taken");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("bad json") << "{bad" << false;
    QTest::newRow("array") << "[1]" << false;
    QTest::newRow("no msg") << R"({"data":{}})" << false;
    QTest::newRow("unknown name") << R"({"msg":"nobody","data":{}})" << false;
    // A "data" that is not an object is still taken, but the delegate receives {} (see the
    // expected log below).
    QTest::newRow("data array") << R"({"msg":"m","data":[1]})" << true;
    QTest::newRow("data string") << R"({"msg":"m","data":"x"})" << true;
}

void TestCefJSQueryHandler::malformedRequestsFail()
{
    QFETCH(QString, request);
    QFETCH(bool, taken);
    QStringList log;
    Handler h("h", &log);
    CefJSQueryHandler dispatcher;
    dispatcher.addDelegate("m", &h);
    // The return value says whether the query was taken; the log must show a delegate call only in
    // that case.
    QCOMPARE(dispatcher.OnQuery(nullptr, 0, 7, request, false, {}), taken);
    QCOMPARE(log, taken ? QStringList("h query 7 m {}") : QStringList());
}

void TestCefJSQueryHandler::delegatesInOrderAndCancelOnce()
{
    QStringList log;
    Handler a("a", &log), b("b", &log);
    CefJSQueryHandler dispatcher;
    QVERIFY(!dispatcher.addDelegate("", &a));
    QVERIFY(!dispatcher.addDelegate("m", nullptr));
    QVERIFY(dispatcher.addDelegate("m", &a));
    QVERIFY(dispatcher.addDelegate("m", &b));
    b.answer = false; // a refusal still counts as taken
    QVERIFY(dispatcher.OnQuery(nullptr, 0, 5, R"({"msg":"m","data":{"k":1},"x":2})", true, {}));
    dispatcher.OnQueryCanceled(nullptr, 0, 5);
    // The second cancel of 5 and the cancel of the unknown 6 add nothing to the log.
    dispatcher.OnQueryCanceled(nullptr, 0, 5);
    dispatcher.OnQueryCanceled(nullptr, 0, 6);
    // Both delegates get the query in the order they were added, and only "data" is passed on; the
    // extra "x" is dropped.
    QCOMPARE(log, QStringList({"a query 5 m {\"k\":1}", "b query 5 m {\"k\":1}", "a cancel 5", "b cancel 5"}));
    QVERIFY(!dispatcher.removeDelegate("other", &a));
    QVERIFY(dispatcher.removeDelegate("m", &a));
    QVERIFY(!dispatcher.removeDelegate("m", &a));
    QCOMPARE(dispatcher.delegateCount("m"), 1);
}

void TestCefJSQueryHandler::builtinHandlersComeAndGo()
{
    CefJSQueryHandler::registerHandlerFactory("open_video_play_box", [] { return new Builtin; });
    g_builtinLog.clear();
    {
        CefJSQueryHandler dispatcher;
        const QString request = R"({"msg":"open_video_play_box","data":{"url":"u"}})";
        QVERIFY(dispatcher.OnQuery(nullptr, 0, 1, request, false, {}));
        // A second query with the same name reuses the handler made for the first, so only one
        // instance is alive.
        QVERIFY(dispatcher.OnQuery(nullptr, 0, 2, request, false, {}));
        QCOMPARE(g_builtinAlive, 1);
        // Releasing deletes the handler; the next query for that name makes a new one.
        dispatcher.releaseBuiltinDelegates();
        QCOMPARE(g_builtinAlive, 0);
        QVERIFY(dispatcher.OnQuery(nullptr, 0, 3, request, false, {}));
        QCOMPARE(g_builtinAlive, 1);
        // A name without a factory has no handler.
        QVERIFY(!dispatcher.OnQuery(nullptr, 0, 4, R"({"msg":"open_tool_video_record"})", false, {}));
    }
    // Destroying the dispatcher also deletes the handler it made.
    QCOMPARE(g_builtinAlive, 0);
    // Queries 1, 2 and 3 reached a Builtin; query 4 had no handler.
    QCOMPARE(g_builtinLog.size(), 3);
    // The factory is registered on the class, not on a dispatcher, so it outlives every dispatcher
    // made here.
    CefJSQueryHandler::registerHandlerFactory("open_video_play_box", nullptr);
}

QTEST_MAIN(TestCefJSQueryHandler)
#include "tst_cefjsqueryhandler.moc"
