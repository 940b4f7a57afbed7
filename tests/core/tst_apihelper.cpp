/*
 * Tests how ApiHelper turns raw HTTP replies from a KivNetwork queue into one handled outcome. A
 * local /echo route answers with whatever status and body each request asks for, so every envelope
 * case in the table comes from a real round trip. Recorder subclasses ApiHelper to capture each
 * handleReply call, and its onlyId can narrow which request ids it claims. Further tests check
 * that replies from another queue, unclaimed ids and direct calls produce no outcome, and that the
 * helper may outlive its queue.
 */
#include "ApiHelper.h"
#include "HttpFixture.h"
#include "KivNetwork.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {
// One handled reply as Recorder saw it, kept so a test can compare every argument of handleReply
// after the event loop has run.
struct Outcome {
    int rid;
    bool ok;
    QString error;
    QJsonValue data;
};

class Recorder : public ApiHelper
{
public:
    using ApiHelper::ApiHelper;
    QList<Outcome> outcomes;
    // 0 claims every request id; any other value claims only that id.
    int onlyId = 0;

    bool isOwnRequest(int requestId) const override { return onlyId == 0 || requestId == onlyId; }
    void handleReply(int rid, bool ok, const QString &error, const QJsonValue &data) override
    {
        outcomes.append({rid, ok, error, data});
    }
};
} // namespace

class TstApiHelper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void envelope_data();
    void envelope();
    void onlyOwnNetworkAndClaimedReplies();
    void networkMayGoFirst();

private:
    HttpFixture m_server;
};

void TstApiHelper::initTestCase()
{
    // Answers with the status and body that the request asks for.
    m_server.post("/echo", [](const httplib::Request &req, httplib::Response &res) {
        // Each row's values arrive as request parameters; the status text is parsed back into the
        // HTTP code, so non-200 rows get a reply with that status.
        res.status = std::stoi(req.get_param_value("status"));
        res.set_content(req.get_param_value("body"), "application/json");
    });
    QVERIFY(m_server.start());
}

void TstApiHelper::envelope_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("data");   // JSON text of the data, "" for none

    QTest::newRow("status true") << 200 << R"({"status":true,"msg":"好","data":{"a":1}})" << true
                                 << "好" << R"({"a":1})";
    QTest::newRow("stat 1") << 200 << R"({"stat":1,"data":[1,2]})" << true << "" << "[1,2]";
    // When "status" is present it must be the JSON value true; a numeric 1 fails even alongside
    // "stat":1, and the data is still passed on.
    QTest::newRow("status number is not bool") << 200 << R"({"status":1,"stat":1,"data":3})"
                                               << false << "" << "3";
    // With an empty msg the error falls back to the data string, while the next row shows a
    // non-empty msg taking precedence.
    QTest::newRow("status false, data text") << 200 << R"({"status":false,"msg":"","data":"账号错误"})"
                                             << false << "账号错误" << R"("账号错误")";
    QTest::newRow("status false, msg wins") << 200 << R"({"status":false,"msg":"m","data":"d"})"
                                            << false << "m" << R"("d")";
    QTest::newRow("stat 0") << 200 << R"({"stat":0,"msg":"no"})" << false << "no" << "";
    // Any non-200 status yields the fixed server-error text with the code inserted and no data,
    // whatever the body says.
    QTest::newRow("http 500 with json") << 500 << R"({"status":true})" << false << "服务器异常（500），请稍后重试"
                                        << "";
    QTest::newRow("http 404") << 404 << "x" << false << "服务器异常（404），请稍后重试" << "";
    // Bodies that are not a JSON object, and an object with neither key, all get the same fixed
    // reply-error text.
    QTest::newRow("not json") << 200 << "<html>" << false
                              << "服务器回复异常，请稍后重试" << "";
    QTest::newRow("empty body") << 200 << "" << false << "服务器回复异常，请稍后重试" << "";
    QTest::newRow("empty object") << 200 << "{}" << false << "服务器回复异常，请稍后重试" << "";
    QTest::newRow("top-level array") << 200 << "[1]" << false << "服务器回复异常，请稍后重试" << "";
}

void TstApiHelper::envelope()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QString, data);

    KivNetwork network("KivTest");
    Recorder recorder(&network);
    const int rid = network.post(m_server.url("/echo"),
                                 KivNetwork::Params{{"status", status}, {"body", body}});
    // QTRY_COMPARE spins the event loop until the asynchronous reply has been handled, or fails
    // after its default timeout.
    QTRY_COMPARE(recorder.outcomes.size(), 1);
    const Outcome o = recorder.outcomes.first();
    QCOMPARE(o.rid, rid);
    QCOMPARE(o.ok, ok);
    QCOMPARE(o.error, error);
    if (data.isEmpty()) {
        QVERIFY(o.data.isNull() || o.data.isUndefined());
    } else {
        // The expected data is wrapped in an array before parsing because QJsonDocument only
        // parses an object or array at top level, which values like 3 or a bare string are not.
        const QJsonDocument expected = QJsonDocument::fromJson("[" + data.toUtf8() + "]");
        QCOMPARE(o.data, expected.array().at(0));
    }
}

void TstApiHelper::onlyOwnNetworkAndClaimedReplies()
{
    KivNetwork network("KivTest");
    KivNetwork other("KivTest");
    Recorder recorder(&network);
    QSignalSpy spy(&network, &KivNetwork::httpRawReply);
    QSignalSpy otherSpy(&other, &KivNetwork::httpRawReply);

    const KivNetwork::Params okBody{{"status", 200}, {"body", R"({"stat":1})"}};
    // Recorder is attached to network only, so this reply on the other queue must not become an
    // outcome; the size check further down counts it too.
    other.post(m_server.url("/echo"), okBody);
    QTRY_COMPARE(otherSpy.count(), 1);

    // Expects network to number its two requests 1 and 2, so only the second is claimed and the
    // first reply is dropped although it arrives.
    recorder.onlyId = 2;
    network.post(m_server.url("/echo"), okBody);
    const int mine = network.post(m_server.url("/echo"), okBody);
    // Both raw replies are emitted by network, yet only the claimed one becomes an outcome.
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(recorder.outcomes.size(), 1);
    QCOMPARE(recorder.outcomes.first().rid, mine);

    // A direct call does not come from a request queue and is ignored.
    recorder.onHttpRawReply(200, 2, R"({"stat":1})");
    QCOMPARE(recorder.outcomes.size(), 1);
    // The error string keeps its initial value, showing the ignored call did not take the error
    // path either.
    QCOMPARE(recorder.errorString(), QString("No Error"));
}

void TstApiHelper::networkMayGoFirst()
{
    // Heap allocation lets the queue die while the stack-held recorder still lives; the test
    // passes only if the recorder's destructor then runs without crashing.
    auto *network = new KivNetwork("KivTest");
    Recorder recorder(network);
    delete network;
    // The helper outlives its queue: its destructor must not touch it.
}

QTEST_MAIN(TstApiHelper)
#include "tst_apihelper.moc"
