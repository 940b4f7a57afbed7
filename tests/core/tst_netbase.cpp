/*
 * Tests the network helper against a local HTTP fixture and a fake log collector. The areas
 * covered are reply parsing, the business id chosen for each request type, posts made for the
 * helper itself or for another object, and the request and response records sent to the log. They
 * also cover the size bound on replies and its back-off, raw GETs through redirects, and building
 * upload parts from files. Checks read two sources: the requests the fixture received, and the
 * records the collector got under "/appid/c.gif". The back-off test replaces the shared back-off's
 * clock and restores it when done.
 */
#include "Database.h"
#include "HttpFixture.h"
#include "KivAccessManager.h"
#include "KvLog.h"
#include "KivTestApp.h"
#include "LogCollector.h"
#include "LogDatabaseManager.h"
#include "NetBaseHelper.h"

#include <QHttpMultiPart>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Helper that posts for itself. Its reply handler hands the body to dispatchResult, which emits
// the signal named by string on this object. extraValueAndNetworkError shows that a record
// carrying "userData" gets the four-argument overload and not the three-argument one.
class Probe : public NetBaseHelper
{
    Q_OBJECT

public:
    using NetBaseHelper::NetBaseHelper;

    void ask(const QString &url, const QByteArray &body, const QVariant &extra = QVariant())
    {
        // Allocated on the heap and passed to toPost. postForAnotherObject shows the record is
        // destroyed together with its reply, so the caller does not delete it.
        auto *record = new NetRequestUserData(RequestNeedReplyList, url);
        record->setCallback(&Probe::onReply);
        if (extra.isValid())
            record->setValue(QStringLiteral("userData"), extra);
        toPost(record, body);
    }

    void onReply(const QByteArray &body, NetRequestUserData *record)
    {
        // The name must match the signals below exactly, or nothing is emitted.
        dispatchResult(this, "loadNeedReplyListFinished", body, record);
    }

signals:
    // Two overloads with the same name; spies pick one with qOverload.
    void loadNeedReplyListFinished(bool ok, QJsonValue data, QString error);
    void loadNeedReplyListFinished(bool ok, QJsonValue data, QString error, QVariant extra);
};

// An API object that is not the helper sending its requests; its reply
// handler is a plain function given the object.
class Desk : public QObject
{
    Q_OBJECT

public:
    // Static handler whose first parameter is the object being answered. toPost(&desk, record,
    // body) routes the reply here instead of to the helper.
    static void onReply(Desk *desk, QByteArray body, NetRequestUserData *record)
    {
        // Counted across the whole run. postForAnotherObject checks it is still 1 after the target
        // object is deleted.
        ++calls;
        NetBaseHelper::dispatchResult(desk, "loadNeedReplyListFinished", body, record);
    }
    static int calls;

signals:
    void loadNeedReplyListFinished(bool ok, QJsonValue data, QString error);
};

int Desk::calls = 0;

class TstNetBase : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    LogCollector m_collector;
    HttpFixture m_api;
    // Set by the test and read by the /api/chat handler; atomic so the handler sees the change on
    // whichever thread serves the request.
    std::atomic<bool> m_chatMended{false};

    // Counts requests that reached the fixture with this exact path and body. The back-off test
    // uses it to tell a real request from one answered locally.
    int requestsTo(const QString &path, const QByteArray &body) const
    {
        int n = 0;
        for (const HttpFixture::Request &r : m_api.requests())
            n += r.path == path && r.body == body;
        return n;
    }

    // Keeps only records whose data object has key equal to value. With "url" this finds request
    // records; with "request_id" it finds a request together with its response, hence the expected
    // count of 2.
    QList<QJsonObject> networkRecords(const QString &key, const QString &value) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &r : m_collector.records(QStringLiteral("/appid/c.gif"))) {
            if (r.value(QStringLiteral("data")).toObject().value(key).toString() == value)
                out.append(r);
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        m_collector.configure();
        // The collector listens before the log store is made, so uploads from the log thread have
        // a receiver from the start.
        QVERIFY(m_collector.start());
        Database::instance(m_dir.filePath(QStringLiteral("pavik_1.1.db")));
        // A short upload interval lets QTRY checks see network records quickly.
        LogDatabaseManager::instance()->setUploadInterval(20);

        m_api.post("/api/list", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"status":true,"data":{"n":1}})", "application/json");
        });
        m_api.post("/api/student", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"status":true,"data":{"phone":"13800138000-private"}})", "application/json");
        });
        // 17 MB of payload is over the 16 MB limit named in the expected error text.
        m_api.post("/api/huge", [](const httplib::Request &, httplib::Response &res) {
            // a chat list of 17 MB: beyond what an API reply may be
            res.set_content("{\"status\":true,\"data\":\"" + std::string(17 * 1024 * 1024, 'x') + "\"}",
                            "application/json");
        });
        // Sends 10 bytes of payload once m_chatMended is set, and 17 MB before that.
        m_api.post("/api/chat", [this](const httplib::Request &, httplib::Response &res) {
            // a chat reply beyond the bound, until the server is mended
            const size_t size = m_chatMended ? 10 : 17 * 1024 * 1024;
            res.set_content("{\"status\":true,\"data\":\"" + std::string(size, 'x') + "\"}", "application/json");
        });
        // Two redirects and then content; rawGets expects three network records for this chain.
        m_api.get("/r0", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/r1"); });
        m_api.get("/r1", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/final"); });
        m_api.get("/final", [](const httplib::Request &, httplib::Response &res) { res.set_content("done", "text/plain"); });
        m_api.get("/missing", [](const httplib::Request &, httplib::Response &res) {
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        // Redirects to itself forever; used to reach maxRedirects.
        m_api.get("/loop", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/loop"); });
        // Redirects to a file URL inside the temporary directory.
        m_api.get("/tofile", [this](const httplib::Request &, httplib::Response &res) {
            res.set_redirect(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("local.txt"))).toString().toStdString());
        });
        QVERIFY(m_api.start());
    }

    // code is parseReply's return value. error is the string after the call; it starts as
    // "before", so "before" means the call left it untouched. A null data value means the output
    // is not compared.
    void parseReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QJsonValue>("data");
        const QJsonValue none;
        // An empty body gives 502 and leaves the error string unchanged.
        QTest::newRow("empty") << QByteArray() << 502 << "before" << none;
        QTest::newRow("not json") << QByteArray("<html>") << 500 << "服务器回复异常，请稍后重试" << none;
        // Success returns 0 when status is true or when stat is 1 without a status key.
        QTest::newRow("status true, stat 0") << QByteArray(R"({"status":true,"stat":0,"data":5})") << 0 << "before" << QJsonValue(5);
        QTest::newRow("stat 1 without status") << QByteArray(R"({"stat":1,"data":"x"})") << 0 << "before" << QJsonValue("x");
        QTest::newRow("status null") << QByteArray(R"({"status":null,"stat":1,"msg":"m"})") << 501 << "m" << QJsonValue();
        QTest::newRow("status is a number") << QByteArray(R"({"status":1})") << 501 << "" << QJsonValue();
        // On failure the data is still written out: 501 with out equal to 7.
        QTest::newRow("msg") << QByteArray(R"({"status":false,"msg":"坏了","data":7})") << 501 << "坏了" << QJsonValue(7);
        // When msg is empty, the text comes from error.msg.
        QTest::newRow("error.msg") << QByteArray(R"({"status":false,"msg":"","error":{"msg":"inner"}})") << 501 << "inner" << QJsonValue();
        QTest::newRow("stat 0") << QByteArray(R"({"stat":0})") << 501 << "" << QJsonValue();
        QTest::newRow("array") << QByteArray("[1,2]") << 501 << "" << QJsonValue();
    }

    void parseReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QString, error);
        QFETCH(QJsonValue, data);
        QJsonValue out;
        QString err = QStringLiteral("before");
        QCOMPARE(NetBaseHelper::parseReply(body, out, err), code);
        QCOMPARE(err, error);
        // QJsonValue() is null, so rows whose expected data is QJsonValue() skip this comparison.
        if (!data.isNull())
            QCOMPARE(out, data);
    }

    // The rows test the edges of each range, for example 53 against 54 and 81 against 84.
    void businessIds_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("businessId");
        QTest::newRow("0") << 0 << "oa_pavik";
        QTest::newRow("53") << 53 << "oa_pavik";
        QTest::newRow("54") << 54 << "";
        QTest::newRow("61") << 61 << "oa_question";
        QTest::newRow("81") << 81 << "oa_question";
        QTest::newRow("82") << 82 << "";
        QTest::newRow("83") << 83 << "oa_call";
        QTest::newRow("84") << 84 << "oa_call";
        QTest::newRow("85") << 85 << "";
        QTest::newRow("86") << 86 << "";
        QTest::newRow("106") << 106 << "";
    }

    void businessIds()
    {
        QFETCH(int, type);
        QFETCH(QString, businessId);
        NetRequestUserData record(RequestType(type), QStringLiteral("u"));
        QCOMPARE(record.businessIdForType(), businessId);
    }

    void recordValuesAndKeys()
    {
        // typeKey returns the enum constant's name as text, spelled as it is declared.
        NetRequestUserData record(RequsetCheckVer, QStringLiteral("u"));
        QCOMPARE(QByteArray(record.typeKey()), QByteArray("RequsetCheckVer"));
        record.setRequestType(RequestHTTPGet);
        QCOMPARE(int(record.type()), 85);
        QCOMPARE(QByteArray(record.typeKey()), QByteArray("RequestHTTPGet"));
        record.setRequestType(RequestToolSaveQRcode);
        QCOMPARE(int(record.type()), 106);
        // 107 is outside the enum, so typeKey returns a null pointer.
        record.setRequestType(RequestType(107));
        QVERIFY(!record.typeKey());
        // A value set under an empty key cannot be read back.
        record.setValue(QString(), 1);
        record.setValue(QStringLiteral("k"), 2);
        QVERIFY(!record.value(QString()).isValid());
        QVERIFY(!record.value(QStringLiteral("absent")).isValid());
        QCOMPARE(record.value(QStringLiteral("k")).toInt(), 2);
    }

    void postRoundTrip()
    {
        Probe probe;
        QSignalSpy spy(&probe, qOverload<bool, QJsonValue, QString>(&Probe::loadNeedReplyListFinished));
        // The body is sent as given, already percent-encoded; the fixture receives the same bytes.
        probe.ask(m_api.url(QStringLiteral("/api/list")), "teacher_id=7&word=%E4%B8%AD%20x");
        QVERIFY(spy.wait());
        QCOMPARE(spy.first().at(0).toBool(), true);
        QCOMPARE(spy.first().at(1).value<QJsonValue>().toObject().value(QStringLiteral("n")).toInt(), 1);

        const HttpFixture::Request sent = m_api.requests().last();
        QCOMPARE(sent.headers.value("content-type"), QStringLiteral("application/x-www-form-urlencoded"));
        QVERIFY(sent.headers.value("user-agent").startsWith(QStringLiteral("Velmora OA/4.4.5 QT/")));
        QCOMPARE(sent.body, QByteArray("teacher_id=7&word=%E4%B8%AD%20x"));

        QList<QJsonObject> requests;
        // One request record for this address so far. The log copy of the params is
        // percent-decoded, and request_id starts with the type key.
        QTRY_COMPARE((requests = networkRecords(QStringLiteral("url"), m_api.url(QStringLiteral("/api/list")))).size(), 1);
        const QJsonObject req = requests.first().value(QStringLiteral("data")).toObject();
        const QString id = req.value(QStringLiteral("request_id")).toString();
        QVERIFY(id.startsWith(QStringLiteral("RequestNeedReplyList_")));
        QCOMPARE(req.value(QStringLiteral("method")).toString(), QStringLiteral("post"));
        QCOMPARE(req.value(QStringLiteral("request_body")).toObject().value(QStringLiteral("params")).toString(),
                 QStringLiteral("teacher_id=7&word=中 x"));
        QCOMPARE(req.value(QStringLiteral("businessid")).toString(), QStringLiteral("oa_question"));
        QCOMPARE(requests.first().value(QStringLiteral("log_level")).toString(), QStringLiteral("debug"));

        QList<QJsonObject> responses;
        QTRY_COMPARE((responses = networkRecords(QStringLiteral("request_id"), id)).size(), 2);
        const QJsonObject res = responses.last().value(QStringLiteral("data")).toObject();
        QCOMPARE(res.value(QStringLiteral("response_status")).toInt(), 200);
        // the reply's size and type; its body only at the debug level
        const QJsonObject logged = res.value(QStringLiteral("response_body")).toObject();
        // 30 is the byte length of the /api/list reply: {"status":true,"data":{"n":1}}.
        QCOMPARE(logged.value(QStringLiteral("size")).toInt(), 30);
        QCOMPARE(logged.value(QStringLiteral("type")).toString(), QStringLiteral("application/json"));
        QVERIFY(!logged.contains(QStringLiteral("status")));
        QCOMPARE(res.value(QStringLiteral("businessid")).toString(), QStringLiteral("oa_question"));

        // With debug output on for this category, response_body also carries the parsed reply,
        // checked below through its status field.
        QLoggingCategory::setFilterRules(QStringLiteral("kiv.logs.debug=true"));
        spy.clear();
        probe.ask(m_api.url(QStringLiteral("/api/list")), "teacher_id=8");
        QVERIFY(spy.wait());
        QLoggingCategory::setFilterRules(QString());
        QList<QJsonObject> later;
        // This is the second request to /api/list in the run, so the count depends on slot order.
        QTRY_COMPARE((later = networkRecords(QStringLiteral("url"), m_api.url(QStringLiteral("/api/list")))).size(), 2);
        const QString second = later.last().value(QStringLiteral("data")).toObject().value(QStringLiteral("request_id")).toString();
        QTRY_COMPARE((responses = networkRecords(QStringLiteral("request_id"), second)).size(), 2);
        QCOMPARE(responses.last().value(QStringLiteral("data")).toObject().value(QStringLiteral("response_body"))
                     .toObject().value(QStringLiteral("status")).toBool(),
                 true);
    }

    void extraValueAndNetworkError()
    {
        Probe probe;
        QSignalSpy three(&probe, qOverload<bool, QJsonValue, QString>(&Probe::loadNeedReplyListFinished));
        // Both overloads are spied on so the test can show that only the four-argument one fires
        // when an extra value is given.
        QSignalSpy four(&probe, qOverload<bool, QJsonValue, QString, QVariant>(&Probe::loadNeedReplyListFinished));
        probe.ask(m_api.url(QStringLiteral("/api/list")), "a=1", QStringLiteral("row-3"));
        QVERIFY(four.wait());
        QCOMPARE(four.first().at(3).toString(), QStringLiteral("row-3"));
        QCOMPARE(three.size(), 0);

        // The port is taken and then released, so connecting to it is refused.
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        const QString url = QStringLiteral("http://127.0.0.1:%1/api/list").arg(gone.serverPort());
        gone.close();
        probe.ask(url, "a=1");
        QVERIFY(three.wait());
        QCOMPARE(three.first().at(0).toBool(), false);
        // the teacher's words; the system's own only in the log
        QCOMPARE(three.first().at(2).toString(), QStringLiteral("网络异常，请稍后重试"));
        QFile log(kvLog->logFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("errStr:Connection refused"));
    }

    void postForAnotherObject()
    {
        Probe probe;
        Desk desk;
        QSignalSpy spy(&desk, &Desk::loadNeedReplyListFinished);
        auto *record = new NetRequestUserData(RequestMyReplyList, m_api.url(QStringLiteral("/api/list")));
        record->setCallback(&Desk::onReply);
        // The reply goes to Desk::onReply with desk as its first argument, not to the probe.
        probe.toPost(&desk, record, "teacher_id=7");
        QVERIFY(spy.wait());
        QCOMPARE(spy.first().at(0).toBool(), true);
        QCOMPARE(Desk::calls, 1);

        // An API object gone before its reply gets no call.
        auto *gone = new Desk;
        record = new NetRequestUserData(RequestMyReplyList, m_api.url(QStringLiteral("/api/list")));
        record->setCallback(&Desk::onReply);
        // Fires when the record is released, which proves the reply has been handled even though
        // no callback ran.
        QSignalSpy released(record, &QObject::destroyed); // with its reply, after the reply slot
        probe.toPost(gone, record, "teacher_id=7");
        // Deleted before its reply arrives, so the callback is skipped and calls stays 1.
        delete gone;
        QVERIFY(released.wait());
        QCOMPARE(Desk::calls, 1);
    }

    // The program's log names a reply's size and type; the body (students'
    // data) is written only at the debug level, which is off.
    void replyBodiesStayOutOfTheLog()
    {
        Probe probe;
        QSignalSpy spy(&probe, qOverload<bool, QJsonValue, QString>(&Probe::loadNeedReplyListFinished));
        probe.ask(m_api.url(QStringLiteral("/api/student")), "id=1");
        QVERIFY(spy.wait());
        QCOMPARE(spy.first().at(0).toBool(), true);
        QFile log(kvLog->logFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY(!text.contains("13800138000-private"));
        // 54 is the byte length of the /api/student reply; the log names its size and type only.
        QVERIFY(text.contains("reply Type:RequestNeedReplyList status:200 size:54 type:application/json"));
    }

    void oversizedReplyFails()
    {
        Probe probe;
        QSignalSpy spy(&probe, qOverload<bool, QJsonValue, QString>(&Probe::loadNeedReplyListFinished));
        probe.ask(m_api.url(QStringLiteral("/api/huge")), "id=1");
        // Allows a long wait because the fixture streams 17 MB.
        QVERIFY(spy.wait(60000));
        QCOMPARE(spy.first().at(0).toBool(), false);
        QCOMPARE(spy.first().at(2).toString(), QStringLiteral("网络异常!回复过大（超过 16 MB）"));
    }

    // The chat poll asks every 10 seconds: a reply beyond its bound is asked
    // for again only after its back-off (1, 5, 30 minutes); another request
    // to the same address is not held back, and a whole reply ends the wait.
    void oversizedReplyWaitsItsBackoff()
    {
        // A fake clock in milliseconds. The back-off is a shared object, so the scope guard
        // restores the real clock and clears its state for later tests.
        qint64 now = 1000;
        KivBackoff &backoff = KivAccessManager::tooLargeBackoff();
        backoff.setClock([&now] { return now; });
        const auto restore = qScopeGuard([&backoff] {
            backoff.setClock(nullptr);
            backoff.clear();
        });
        const QString chat = QStringLiteral("/api/chat");
        const QByteArray body = "question_id=1&msg_increase_id=0";
        Probe probe;
        QSignalSpy spy(&probe, qOverload<bool, QJsonValue, QString>(&Probe::loadNeedReplyListFinished));
        // Advances the clock, asks once, and expects exactly one new emission. Otherwise it
        // returns a placeholder whose "no answer" text makes the next comparison fail.
        auto poll = [&](qint64 later, const QByteArray &asked) {
            now += later;
            const int before = spy.size();
            probe.ask(m_api.url(chat), asked);
            // (no QTRY_ here: it returns from the lambda without a value)
            if (!QTest::qWaitFor([&] { return spy.size() > before; }, 60000) || spy.size() != before + 1)
                return QList<QVariant>{QVariant(), QVariant(), QStringLiteral("no answer")};
            return spy.last();
        };
        // Six polls 10 s apart; only the first reaches the server, and the other five fail locally
        // with the same error.
        for (int i = 0; i < 6; ++i) {
            const QList<QVariant> answer = poll(i == 0 ? 0 : 10000, body);
            QCOMPARE(answer.at(0).toBool(), false);
            QCOMPARE(answer.at(2).toString(), QStringLiteral("网络异常!回复过大（超过 16 MB）"));
        }
        QCOMPARE(requestsTo(chat, body), 1);
        // another question's chat is asked
        poll(0, "question_id=2&msg_increase_id=0");
        QCOMPARE(requestsTo(chat, "question_id=2&msg_increase_id=0"), 1);

        // 5 × 10 s + 10 s = 60 s after the first failure, so the one-minute wait is over and the
        // second request goes out.
        poll(10000, body); // a minute after the failure
        QCOMPARE(requestsTo(chat, body), 2);
        // Four minutes after the second failure, still inside the five-minute wait.
        poll(4 * 60 * 1000, body);
        QCOMPARE(requestsTo(chat, body), 2);
        poll(60 * 1000 + 10000, body); // five minutes after the second
        QCOMPARE(requestsTo(chat, body), 3);
        // 20 minutes after the third failure, inside the 30-minute wait.
        poll(20 * 60 * 1000, body);
        QCOMPARE(requestsTo(chat, body), 3);

        m_chatMended = true;
        // 20 min + 10 min 10 s = 30 min 10 s, so the fourth request goes out and succeeds now that
        // the server is mended.
        QCOMPARE(poll(10 * 60 * 1000 + 10000, body).at(0).toBool(), true);
        QCOMPARE(requestsTo(chat, body), 4);
        // A whole reply ended the wait, so a poll 10 s later reaches the server.
        QCOMPARE(poll(10000, body).at(0).toBool(), true);
        QCOMPARE(requestsTo(chat, body), 5);
    }

    void rawGets()
    {
        Probe probe;
        // Arguments are ok, the address first asked for, the body and an error string.
        QSignalSpy spy(&probe, &NetBaseHelper::loadHTTPResourceFinished);
        const QString first = m_api.url(QStringLiteral("/r0"));
        probe.loadHTTPResource(first);
        QVERIFY(spy.wait());
        QCOMPARE(spy.first().at(0).toBool(), true);
        QCOMPARE(spy.first().at(1).toString(), first);
        QCOMPARE(spy.first().at(2).toByteArray(), QByteArray("done"));
        QCOMPARE(spy.first().at(3).toString(), QString());
        // Each hop is logged under the address first asked for.
        QTRY_COMPARE(networkRecords(QStringLiteral("url"), first).size(), 3);

        probe.loadHTTPResource(m_api.url(QStringLiteral("/missing")));
        QVERIFY(spy.wait());
        // A 404 still reports ok with its body: ok reflects the transfer, not the HTTP status.
        QCOMPARE(spy.last().at(0).toBool(), true);
        QCOMPARE(spy.last().at(2).toByteArray(), QByteArray("no such page"));

        const int before = m_api.requestCount();
        probe.loadHTTPResource(m_api.url(QStringLiteral("/loop")));
        QVERIFY(spy.wait());
        QCOMPARE(spy.last().at(0).toBool(), false);
        QVERIFY(!spy.last().at(3).toString().isEmpty());
        // The first request plus one per redirect followed, after which the load fails.
        QCOMPARE(m_api.requestCount() - before, 1 + NetBaseHelper::maxRedirects);

        // A redirect leads only to another web address, never to a local file.
        QFile local(m_dir.filePath(QStringLiteral("local.txt")));
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.write("local secret");
        local.close();
        // The redirect points to the file written above. It is refused, so the body is empty and
        // the file's text never reaches the log.
        probe.loadHTTPResource(m_api.url(QStringLiteral("/tofile")));
        QVERIFY(spy.wait());
        QCOMPARE(spy.last().at(0).toBool(), false);
        QVERIFY(spy.last().at(2).toByteArray().isEmpty());
        QVERIFY(!spy.last().at(3).toString().isEmpty());
        QFile log(kvLog->logFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(!log.readAll().contains("local secret"));
    }

    void fileParts()
    {
        Probe probe;
        QSignalSpy failed(&probe, &NetBaseHelper::uploadFileResult);
        QHttpMultiPart multi(QHttpMultiPart::FormDataType);
        QHttpPart part;
        const QString missing = m_dir.filePath(QStringLiteral("none.png"));
        // A missing file returns false and emits uploadFileResult once with false, the path and a
        // message.
        QVERIFY(!probe.createHttpPartByFile(missing, QStringLiteral("image"), &multi, &part));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(0).toBool(), false);
        QCOMPARE(failed.first().at(1).value<QJsonValue>().toString(), missing);
        QCOMPARE(failed.first().at(2).toString(), QStringLiteral("文件打开失败"));

        QFile png(m_dir.filePath(QStringLiteral("shot.png")));
        QVERIFY(png.open(QIODevice::WriteOnly));
        png.write("png");
        png.close();
        // An existing file returns true and emits nothing, so the count stays at 1.
        QVERIFY(probe.createHttpPartByFile(png.fileName(), QStringLiteral("image"), &multi, &part));
        QCOMPARE(failed.size(), 1);
    }
};

KIV_TEST_APP_MAIN(TstNetBase)
#include "tst_netbase.moc"
