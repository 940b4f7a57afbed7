/*
 * Runs KivNetwork against local HTTP servers started by HttpFixture and watches every answer
 * through the httpRawReply signal, which carries a status, the request id and the body. Each get,
 * post or put returns an id counted from 1 on each network object. Per-request settings (extra
 * headers, reply limit, silence limit) are set by that id right after the call that queued it,
 * before the event loop turns. HttpGate holds server handlers back, so the tests can count the
 * requests in flight and free them one by one. Status 0 and KivNetwork's own status constants
 * stand for answers that no server gave.
 */
#include "HttpFixture.h"
#include "KivNetwork.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <chrono>
#include <memory>
#include <thread>

namespace {
// The user agent passed to each network object; idsHeadersAndFormBody checks that it reaches the
// server unchanged.
const char kAgent[] = "KivTest/1.0";

// One emission of httpRawReply, with its arguments in signal order: status, id, body.
struct Reply {
    int status;
    int id;
    QByteArray body;
};

// Turns the spy's recorded argument lists into Replies, in the order they were emitted. Replies to
// several requests can arrive in any order, so tests that send more than one key them by id.
QList<Reply> replies(const QSignalSpy &spy)
{
    QList<Reply> list;
    for (const auto &args : spy)
        list.append({args.at(0).toInt(), args.at(1).toInt(), args.at(2).toByteArray()});
    return list;
}

// A port on 127.0.0.1 on which nothing listens.
int closedPort()
{
    // The probe lets the system pick a free port and closes it when it goes out of scope at
    // return, so the number names a port that was just free and now has no listener.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Reaches enqueue with a raw method number, which the public get, post and put never pass.
class TestNetwork : public KivNetwork
{
public:
    using KivNetwork::KivNetwork;
    int request(const QString &url, int method) { return enqueue(url, method, QByteArray()); }
};
} // namespace

class TstKivNetwork : public QObject
{
    Q_OBJECT
private slots:
    void idsHeadersAndFormBody();
    void invalidUrlQueuesNothing();
    void atMostElevenInFlight();
    void redirectBodyIsLocation_data();
    void redirectBodyIsLocation();
    void refusedConnectionReplacesManager();
    void unknownMethodAnswers501();
    void requestsFromAnotherThread();
    void repliesAreBounded_data();
    void repliesAreBounded();
    void cutOffRepliesAreNoAnswer_data();
    void cutOffRepliesAreNoAnswer();
    void silenceBoundsTheWait();
};

// A header set by id after the call that queued the request is still expected at the server, so a
// queued request is only sent once the event loop runs.
void TstKivNetwork::idsHeadersAndFormBody()
{
    HttpFixture server;
    server.post("/form", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("posted", "text/plain");
    });
    server.put("/put", [](const httplib::Request &, httplib::Response &res) {
        res.status = 404;
        res.set_content("missing", "text/plain");
    });
    QVERIFY(server.start());

    KivNetwork network(kAgent);
    QSignalSpy spy(&network, &KivNetwork::httpRawReply);
    // The expected body keeps the parameters in the order given, repeated key included, with the
    // int 7 written as "7". A space becomes %20 rather than +, & becomes %26, + becomes %2B, and
    // the non-ASCII character is sent as its UTF-8 bytes, percent-encoded.
    const KivNetwork::Params params = {{"b", "x y"}, {"a", "1&2"}, {"z", "+1 元"}, {"a", 7}};
    QCOMPARE(network.post(server.url("/form"), params), 1);
    QCOMPARE(network.put(server.url("/put"), QByteArray("raw")), 2);
    network.setRawHeaders(2, {{"X-Extra", "yes"}});
    QTRY_COMPARE(spy.count(), 2);

    const QList<Reply> got = replies(spy);
    // Keyed by id because the two answers can come back in either order.
    QMap<int, Reply> byId;
    for (const Reply &r : got)
        byId.insert(r.id, r);
    // A 404 is handed on like any answer, with its status and its body, not as a failure without
    // body.
    QCOMPARE(byId.value(1).status, 200);
    QCOMPARE(byId.value(1).body, QByteArray("posted"));
    QCOMPARE(byId.value(2).status, 404);
    QCOMPARE(byId.value(2).body, QByteArray("missing"));

    QMap<QString, HttpFixture::Request> byPath;
    for (const auto &r : server.requests())
        byPath.insert(r.path, r);
    const HttpFixture::Request form = byPath.value("/form");
    QCOMPARE(form.body, QByteArray("b=x%20y&a=1%262&z=%2B1%20%E5%85%83&a=7"));
    // The id returned by the call travels in this header, as decimal text.
    QCOMPARE(form.headers.value("client-request-id"), QString("1"));
    QCOMPARE(form.headers.value("user-agent"), QString(kAgent));
    QCOMPARE(form.headers.value("content-type"), QString("application/x-www-form-urlencoded"));
    // The server decodes the form back into the values as they were given.
    QCOMPARE(form.params.value("z"), QString("+1 元"));
    QCOMPARE(form.params.value("b"), QString("x y"));

    const HttpFixture::Request put = byPath.value("/put");
    QCOMPARE(put.method, QString("PUT"));
    QCOMPARE(put.body, QByteArray("raw"));
    QCOMPARE(put.headers.value("client-request-id"), QString("2"));
    QCOMPARE(put.headers.value("x-extra"), QString("yes"));
}

void TstKivNetwork::invalidUrlQueuesNothing()
{
    KivNetwork network(kAgent);
    QSignalSpy spy(&network, &KivNetwork::httpRawReply);
    // A space in the host and a port above 65535 make the first URL invalid; an empty URL is
    // refused as well. Both return -1 at once.
    QCOMPARE(network.get("http://exa mple.com:99999/"), -1);
    QCOMPARE(network.post(QString(), QByteArray("x")), -1);
    // A failed call consumes no id.
    const int port = closedPort();
    // Getting id 1 here shows the two refused calls took no ids. The pause after the first answer
    // checks that a refused connection is answered exactly once.
    QCOMPARE(network.get(QString("http://127.0.0.1:%1/").arg(port)), 1);
    QTRY_COMPARE(spy.count(), 1);
    QTest::qWait(50);
    QCOMPARE(spy.count(), 1);
}

// With 12 requests and a bound of 11, the 12th must wait in KivNetwork's queue until one of the
// first 11 is answered.
void TstKivNetwork::atMostElevenInFlight()
{
    // Requests are spread over three servers so that the connection limit
    // per host of the transport does not hide the queue's own bound.
    HttpGate gate;
    HttpFixture servers[3];
    for (HttpFixture &server : servers) {
        server.get("/slow", [&gate](const httplib::Request &, httplib::Response &res) {
            gate.wait();
            res.set_content("done", "text/plain");
        });
        QVERIFY(server.start());
    }

    KivNetwork network(kAgent);
    QSignalSpy spy(&network, &KivNetwork::httpRawReply);
    // i % 3 sends ids 1, 2, 3, 4 … to servers 1, 2, 0, 1 …, so servers[0] gets ids 3, 6, 9 and 12.
    for (int i = 1; i <= 12; ++i)
        QCOMPARE(network.get(servers[i % 3].url("/slow")), i);

    QTRY_COMPARE(gate.waiting(), 11);
    QTest::qWait(300);
    // Still 11 after 300 ms: the 12th was not merely slow to start.
    QCOMPARE(gate.waiting(), 11);
    QCOMPARE(spy.count(), 0);

    QStringList arrived;
    for (const HttpFixture &server : servers)
        for (const auto &r : server.requests())
            arrived << r.headers.value("client-request-id");
    // The 12th request has not reached any of the three servers.
    QVERIFY(!arrived.contains("12"));

    gate.releaseOne();
    QTRY_COMPARE(spy.count(), 1);
    // servers[0] now counts four requests: ids 3, 6 and 9 from before, and 12, sent as soon as one
    // slot freed up.
    QTRY_COMPARE(servers[0].requestCount(), 4);
    // Back to 11 waiting: the one answered left, and the queued 12th took its place.
    QTRY_COMPARE(gate.waiting(), 11);

    gate.open();
    QTRY_COMPARE(spy.count(), 12);
    QSet<int> ids;
    for (const Reply &r : replies(spy)) {
        QCOMPARE(r.status, 200);
        ids.insert(r.id);
    }
    // All 12 answered with 200, each id exactly once.
    QCOMPARE(ids.size(), 12);
}

void TstKivNetwork::redirectBodyIsLocation_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("301") << 301;
    QTest::newRow("302") << 302;
}

// A 301 or 302 is not followed: the server sees one request, and the body handed on is the
// Location header in place of the page. Location names port 1, so following it would not give this
// answer.
void TstKivNetwork::redirectBodyIsLocation()
{
    QFETCH(int, status);
    HttpFixture server;
    server.get("/moved", [status](const httplib::Request &, httplib::Response &res) {
        res.status = status;
        res.set_header("Location", "http://127.0.0.1:1/elsewhere?a=1");
        res.set_content("<html>moved</html>", "text/html");
    });
    QVERIFY(server.start());

    KivNetwork network(kAgent);
    QSignalSpy spy(&network, &KivNetwork::httpRawReply);
    const int id = network.get(server.url("/moved"));
    QTRY_COMPARE(spy.count(), 1);
    const Reply r = replies(spy).first();
    QCOMPARE(r.status, status);
    QCOMPARE(r.id, id);
    QCOMPARE(r.body, QByteArray("http://127.0.0.1:1/elsewhere?a=1"));
    QCOMPARE(server.requestCount(), 1);
}

void TstKivNetwork::refusedConnectionReplacesManager()
{
    HttpGate gate;
    HttpFixture server;
    server.get("/slow", [&gate](const httplib::Request &, httplib::Response &res) {
        gate.wait();
        res.set_content("slow", "text/plain");
    });
    server.get("/fast", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("fast", "text/plain");
    });
    QVERIFY(server.start());

    KivNetwork network(kAgent);
    QSignalSpy spy(&network, &KivNetwork::httpRawReply);
    // The access managers are children of the network object, which is how the test counts them.
    const auto managers = network.findChildren<QNetworkAccessManager *>();
    QCOMPARE(managers.size(), 1);
    QPointer<QNetworkAccessManager> first = managers.first();

    const int slowId = network.get(server.url("/slow"));
    // The slow request must be held at the server before the refused one starts, so that it is
    // still in flight on the first manager.
    QTRY_COMPARE(gate.waiting(), 1);
    const int refusedId = network.get(QString("http://127.0.0.1:%1/x").arg(closedPort()));
    QTRY_COMPARE(spy.count(), 1);
    // A refused connection is answered with status 0, and first, because the slow request is still
    // held.
    QCOMPARE(replies(spy).at(0).status, 0);
    QCOMPARE(replies(spy).at(0).id, refusedId);

    // A new manager takes the next requests; the old one lives on until the
    // request it still carries has been answered.
    QTRY_COMPARE(network.findChildren<QNetworkAccessManager *>().size(), 2);
    const int fastId = network.get(server.url("/fast"));
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(replies(spy).at(1).id, fastId);
    QCOMPARE(replies(spy).at(1).body, QByteArray("fast"));
    // The first manager still exists while the slow request it carries waits at the gate.
    QVERIFY(!first.isNull());

    gate.open();
    QTRY_COMPARE(spy.count(), 3);
    QCOMPARE(replies(spy).at(2).id, slowId);
    QCOMPARE(replies(spy).at(2).status, 200);
    QCOMPARE(replies(spy).at(2).body, QByteArray("slow"));
    // Once its last request is answered, the old manager is destroyed, leaving only the new one.
    QTRY_VERIFY(first.isNull());
    QCOMPARE(network.findChildren<QNetworkAccessManager *>().size(), 1);
}

// Method 9 is none of the known ones: the call still returns id 1, and the answer is 501 with an
// empty body.
void TstKivNetwork::unknownMethodAnswers501()
{
    TestNetwork network(kAgent);
    QSignalSpy spy(&network, &KivNetwork::httpRawReply);
    const int id = network.request("http://127.0.0.1:1/", 9);
    QCOMPARE(id, 1);
    // Nothing is emitted from inside the call: the answer comes later from the event loop, after
    // the caller already holds its id.
    QCOMPARE(spy.count(), 0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(replies(spy).at(0).status, 501);
    QCOMPARE(replies(spy).at(0).id, id);
    QVERIFY(replies(spy).at(0).body.isEmpty());
}

void TstKivNetwork::requestsFromAnotherThread()
{
    HttpFixture server;
    server.post("/x", [](const httplib::Request &req, httplib::Response &res) {
        res.set_content(req.body, "text/plain");
    });
    QVERIFY(server.start());
    KivNetwork network(kAgent);
    QSignalSpy spy(&network, &KivNetwork::httpRawReply);
    // Written on the caller thread and read only after join, which orders the writes before the
    // reads.
    int ids[2] = {0, 0};
    std::thread caller([&] {
        ids[0] = network.post(server.url("/x"), QByteArray("one"));
        ids[1] = network.post(server.url("/x"), QByteArray("two"));
    });
    caller.join();
    QCOMPARE(ids[0], 1);
    QCOMPARE(ids[1], 2);
    QTRY_COMPARE(spy.count(), 2);
    QSet<QByteArray> bodies;
    for (const Reply &r : replies(spy))
        bodies.insert(r.body);
    // The server echoes each body back, and the answers are compared as a set, since the two posts
    // can finish in either order.
    QCOMPARE(bodies, (QSet<QByteArray>{"one", "two"}));
}

// Rows 1 and 3 place the default API bound between 15 and 17 MB; a reply with no length is stopped
// too, and a bound set for one request lets 17 MB through.
void TstKivNetwork::repliesAreBounded_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<qint64>("limit"); // 0: an API reply's
    QTest::addColumn<int>("status");
    const qint64 mb = 1024 * 1024;
    QTest::newRow("API reply of 17 MB") << 17 * mb << false << qint64(0) << int(KivNetwork::kStatusTooLarge);
    QTest::newRow("API reply of 200 MB without a length") << 200 * mb << true << qint64(0)
                                                          << int(KivNetwork::kStatusTooLarge);
    QTest::newRow("API reply of 15 MB") << 15 * mb << false << qint64(0) << 200;
    QTest::newRow("17 MB within a bound of its own") << 17 * mb << true << 20 * mb << 200;
}

// An API reply is read whole into memory: one beyond its bound is stopped as
// it arrives and answered with no body at all.
void TstKivNetwork::repliesAreBounded()
{
    QFETCH(qint64, bytes);
    QFETCH(bool, chunked);
    QFETCH(qint64, limit);
    QFETCH(int, status);
    HttpFixture server;
    server.filler("/api/big");
    QVERIFY(server.start());
    KivNetwork network(kAgent);
    QSignalSpy spy(&network, &KivNetwork::httpRawReply);
    // The filler path serves the given number of bytes, chunked with no announced length when
    // chunked=1.
    const int id = network.get(server.url(QStringLiteral("/api/big?bytes=%1%2").arg(bytes).arg(chunked ? "&chunked=1" : "")));
    // Set by id right after get, before the event loop sends the request.
    if (limit > 0)
        network.setReplyLimit(id, limit);
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() == 1, 60000);
    const Reply reply = replies(spy).first();
    QCOMPARE(reply.id, id);
    QCOMPARE(reply.status, status);
    // A refused reply hands on no bytes at all, not the part that arrived.
    QCOMPARE(reply.body.size(), status == 200 ? int(bytes) : 0);
    if (status != 200)
        QVERIFY2(server.fillerSent() < 16 * 1024 * 1024 + 32 * 1024 * 1024, qPrintable(QString::number(server.fillerSent())));
}

void TstKivNetwork::cutOffRepliesAreNoAnswer_data()
{
    // true makes the server reset the connection rather than close it.
    QTest::addColumn<bool>("reset");
    QTest::newRow("closed at half of the announced length") << false;
    QTest::newRow("network error at half of the announced length") << true;
}

// A reply whose connection ends early is answered as cut off, with nothing
// of its body: never as a whole 200.
void TstKivNetwork::cutOffRepliesAreNoAnswer()
{
    QFETCH(bool, reset);
    HttpFixture server;
    if (reset)
        server.resetConnections();
    // 10169 bytes are announced and 5084 sent, just under half, before the connection ends.
    server.cutOff("/api/list", QByteArray(10169, 'j'), 5084);
    QVERIFY(server.start());
    KivNetwork network(kAgent);
    QSignalSpy spy(&network, &KivNetwork::httpRawReply);
    const int id = network.get(server.url(QStringLiteral("/api/list")));
    QTRY_COMPARE(spy.count(), 1);
    const Reply reply = replies(spy).first();
    QCOMPARE(reply.id, id);
    // Cut off with an empty body, although 5084 bytes did arrive.
    QCOMPARE(reply.status, int(KivNetwork::kStatusCutOff));
    QCOMPARE(reply.body, QByteArray());
}

// A request with a silence limit ends with kStatusTimedOut when the server
// takes it and says nothing for longer; a reply that keeps coming slowly,
// each piece within the limit, is answered whole.
void TstKivNetwork::silenceBoundsTheWait()
{
    HttpFixture server;
    server.get("/silent", [](const httplib::Request &, httplib::Response &res) {
        // 3500 ms of silence, well beyond the 1500 ms limit set below.
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        res.set_content("late", "text/plain");
    });
    server.get("/trickle", [](const httplib::Request &, httplib::Response &res) {
        auto pieces = std::make_shared<int>(0);
        // (a type the server does not compress: it would hold the pieces back)
        res.set_chunked_content_provider("application/octet-stream", [pieces](size_t, httplib::DataSink &sink) {
            // After 10 pieces the chunked body ends: 10 × 250 ms is 2.5 s in all, longer than the
            // limit, while each gap stays under it.
            if (*pieces == 10) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            ++*pieces;
            // Each piece is 2 bytes, so the whole body is 20 bytes of "ab" repeated.
            return sink.write("ab", 2);
        });
    });
    QVERIFY(server.start());
    KivNetwork network(kAgent);
    QSignalSpy spy(&network, &KivNetwork::httpRawReply);
    const int silent = network.get(server.url(QStringLiteral("/silent")));
    network.setSilenceLimit(silent, 1500);
    const int trickle = network.get(server.url(QStringLiteral("/trickle")));
    network.setSilenceLimit(trickle, 1500);
    // 10 s covers the 2.5 s trickle and the 1.5 s silence with room to spare.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 10000);
    QMap<int, Reply> byId;
    for (const Reply &r : replies(spy))
        byId.insert(r.id, r);
    QCOMPARE(byId.value(silent).status, int(KivNetwork::kStatusTimedOut));
    QCOMPARE(byId.value(silent).body, QByteArray());
    QCOMPARE(byId.value(trickle).status, 200);
    QCOMPARE(byId.value(trickle).body, QByteArray("ab").repeated(10));
    // the late answer of the silent request is never handed on
    QTest::qWait(2500);
    QCOMPARE(spy.count(), 2);
}

QTEST_MAIN(TstKivNetwork)
#include "tst_kivnetwork.moc"
