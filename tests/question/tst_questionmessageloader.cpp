// The chat poll's loader against a fixture server: replies read and stored
// off the GUI thread and announced on it, one request per question in
// flight, and failures that keep nothing.

#include "HttpFixture.h"
#include "KivTestApp.h"

#include "Database.h"
#include "QuestionMessageLoader.h"
#include "QuestionMessageManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <map>
#include <mutex>

// With qRegisterMetaType in initTestCase, this lets signal spies and queued connections carry the
// batch pointer that newMessages passes.
Q_DECLARE_METATYPE(const QList<QuestionChatMsgItem> *)

namespace {

// What the fixture answers, per question (an empty list when none is set).
std::mutex answerLock;
// Canned replies by question id, as HTTP status and body. The server's handler threads read them
// while the test thread writes them, so answerLock guards every access.
std::map<int, std::pair<int, std::string>> answers;
HttpGate gate;
// While true, each request waits in the gate before it is answered, which keeps loads in flight
// for as long as the test needs. It is atomic because handler threads read it.
std::atomic<bool> gated{false};

// Replaces any earlier answer for the question, so each failures row overwrites the reply for
// question 104 that the row before it set.
void setAnswer(int question, int status, const QByteArray &body)
{
    std::lock_guard<std::mutex> lock(answerLock);
    answers[question] = {status, body.toStdString()};
}

// One chat message as the list endpoint sends it, with every field a string. By default the
// content is "第N", where N is the increase number: message(101, 10101, 1) has content 第1条 and
// content_type 1.
QJsonObject message(int question, int id, int increase, int type = 1, const QString &content = QString())
{
    return {{"id", QString::number(id)},
            {"question_id", QString::number(question)},
            {"msg_increase_id", QString::number(increase)},
            {"talker_type", "2"},
            {"talk_id", "200108"},
            {"content_type", QString::number(type)},
            {"content", content.isNull() ? QStringLiteral("第%1条").arg(increase) : content},
            {"talker_name", QStringLiteral("徐若曦")},
            {"ctime_format", "2026-12-12 12:00:00"}};
}

QByteArray reply(const QJsonArray &messages)
{
    // Wraps the messages as {"status":true,"data":{"data":[...]}}. reply({}) gives an empty list,
    // which is what the handler sends for a question that has no canned answer.
    return QJsonDocument(QJsonObject{{"status", true}, {"data", QJsonObject{{"data", messages}}}}).toJson();
}

// Counts the open database connections whose names carry the store's prefix. This shows whether a
// load on the loader's thread opened a connection of its own.
int storeConnections()
{
    int n = 0;
    for (const QString &name : QSqlDatabase::connectionNames())
        n += name.startsWith(QLatin1String("kiv_question_store_")) ? 1 : 0;
    return n;
}

} // namespace

class TstQuestionMessageLoader : public QObject
{
    Q_OBJECT

private:
    HttpFixture m_api;
    QTemporaryDir m_dir;

    // Keeps only the recorded requests whose question_id parameter matches. A missing or
    // non-numeric parameter reads as 0.
    QList<HttpFixture::Request> requestsFor(int question) const
    {
        QList<HttpFixture::Request> out;
        for (const HttpFixture::Request &r : m_api.requests()) {
            if (r.params.value(QStringLiteral("question_id")).toInt() == question)
                out << r;
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<const QList<QuestionChatMsgItem> *>();
        QVERIFY(m_dir.isValid());
        // The database file sits in a fresh temporary directory, so every question starts with a
        // newest increase number of 0.
        Database::instance(m_dir.filePath(QStringLiteral("pavik_1.1.db")));
        QVERIFY(QuestionMessageManager::instance());
        m_api.post("/api/oas/questionmsg/questionmsglist", [](const httplib::Request &req, httplib::Response &res) {
            if (gated)
                gate.wait();
            // atoi turns an absent or unreadable question_id into 0.
            const int question = std::atoi(req.get_param_value("question_id").c_str());
            std::lock_guard<std::mutex> lock(answerLock);
            const auto it = answers.find(question);
            // With no canned answer, the status stays at the response's default and the body is an
            // empty list.
            if (it == answers.end()) {
                res.set_content(reply({}).toStdString(), "application/json");
                return;
            }
            res.status = it->second.first;
            res.set_content(it->second.second, "application/json");
        });
        QVERIFY(m_api.start());
        kivTestSetting(QStringLiteral("api.base"), m_api.url());
    }

    void cleanupTestCase()
    {
        // The gate is opened before stopping, so no handler is left waiting in it.
        gate.open();
        m_api.stop();
    }

    // The reply is read and stored on the loader's thread; the batch is
    // announced on the GUI thread, revocations with it.
    void storedOffTheGuiThread()
    {
        QuestionMessageManager *store = QuestionMessageManager::instance();
        setAnswer(101, 200, reply({message(101, 10101, 1), message(101, 10102, 2),
                                   message(101, 10103, 3, 4, QStringLiteral("1"))}));
        QuestionMessageLoader loader;
        QThread *announcedOn = nullptr;
        QList<int> revoked;
        connect(store, &QuestionMessageManager::newMessages, this,
                [&](const QList<QuestionChatMsgItem> *) { announcedOn = QThread::currentThread(); });
        connect(store, &QuestionMessageManager::revokeMessages, this,
                [&](int, const QList<int> *numbers) { revoked = *numbers; });
        QSignalSpy loaded(&loader, &QuestionMessageLoader::loaded);
        const int connectionsBefore = storeConnections();
        loader.load(101);
        QVERIFY(loader.isLoading(101));
        QVERIFY(loaded.wait(20000));
        QVERIFY(!loader.isLoading(101));
        QCOMPARE(loaded.first().at(0).toInt(), 101);
        // The third argument of loaded is the newest increase number stored, here 3.
        QCOMPARE(loaded.first().at(2).toInt(), 3);
        QCOMPARE(announcedOn, QThread::currentThread());
        QCOMPARE(revoked, QList<int>{1});
        QCOMPARE(store->maxMsgIncreaseId(101), 3);
        QList<QuestionChatMsgItem> stored;
        store->loadMessagesByIds(QStringLiteral("10101"), &stored);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().status, 3);
        // the store kept a connection of its own on the loader's thread
        QCOMPARE(storeConnections(), connectionsBefore + 1);
        disconnect(store, nullptr, this, nullptr);
    }

    // Loads asked for while one is in flight make one more request once
    // it is done, from the newest message it stored; another question is
    // not held up.
    void oneRequestPerQuestionInFlight()
    {
        setAnswer(102, 200, reply({message(102, 10201, 1), message(102, 10202, 2)}));
        QuestionMessageLoader loader;
        QSignalSpy loaded(&loader, &QuestionMessageLoader::loaded);
        // With the gate shut, the second and third loads of 102 arrive while its first request is
        // still waiting.
        gated = true;
        loader.load(102);
        loader.load(102);
        loader.load(102);
        loader.load(103);
        // Two handlers are waiting, one for 102 and one for 103, so the repeated loads of 102 sent
        // nothing more.
        QTRY_COMPARE_WITH_TIMEOUT(gate.waiting(), 2, 20000);
        QCOMPARE(requestsFor(102).size(), 1);
        QCOMPARE(requestsFor(103).size(), 1);
        QCOMPARE(requestsFor(102).first().params.value(QStringLiteral("msg_increase_id")), QStringLiteral("0"));
        gated = false;
        gate.open();
        // Three loaded signals are expected: 102's first request, 103's, and a single follow-up
        // that covers both extra loads of 102.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 3, 20000);
        // Leaves time for any stray request to arrive before checking that 102 was asked exactly
        // twice.
        QTest::qWait(300);
        const QList<HttpFixture::Request> asked = requestsFor(102);
        QCOMPARE(asked.size(), 2);
        // The follow-up starts from increase 2, the newest one stored from the first reply.
        QCOMPARE(asked.at(1).params.value(QStringLiteral("msg_increase_id")), QStringLiteral("2"));
        QCOMPARE(QuestionMessageManager::instance()->maxMsgIncreaseId(102), 2);
    }

    // Entries that name no message of a question are left out; the
    // messages beside them are stored and announced.
    void entriesThatAreNoMessagesAreSkipped()
    {
        QJsonObject unnumbered = message(105, 10503, 3);
        unnumbered.remove(QStringLiteral("msg_increase_id"));
        setAnswer(105, 200,
                  reply({message(105, 10501, 1), QStringLiteral("第二条"), QJsonObject(), 7, unnumbered,
                         message(105, 10502, 2)}));
        QuestionMessageLoader loader;
        QSignalSpy loaded(&loader, &QuestionMessageLoader::loaded);
        loader.load(105);
        QVERIFY(loaded.wait(20000));
        QCOMPARE(loaded.first().at(1).value<QList<int>>(), QList<int>{105});
        QCOMPARE(loaded.first().at(2).toInt(), 2);
        QCOMPARE(QuestionMessageManager::instance()->maxMsgIncreaseId(105), 2);
        // Nothing was stored under question 0, so the entries that lack a question did not become
        // messages of question 0.
        QCOMPARE(QuestionMessageManager::instance()->maxMsgIncreaseId(0), 0);
    }

    // A reply that is no answer keeps nothing and ends the load.
    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("not json") << 200 << QByteArray("<html>bad gateway</html>") << "服务器回复异常，请稍后重试";
        QTest::newRow("refused") << 200 << QByteArray(R"({"status":false,"msg":"问题不存在"})") << "问题不存在";
        QTest::newRow("server error") << 500 << QByteArray("{}") << "服务器异常（500），请稍后重试";
        // The first 60 bytes of a valid reply, which leaves the JSON cut off.
        QTest::newRow("cut short") << 200 << reply({message(104, 10401, 1)}).left(60) << "服务器回复异常，请稍后重试";
    }

    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        setAnswer(104, status, body);
        QuestionMessageLoader loader;
        QSignalSpy failed(&loader, &QuestionMessageLoader::failed);
        QSignalSpy announced(QuestionMessageManager::instance(), &QuestionMessageManager::newMessages);
        loader.load(104);
        QVERIFY(failed.wait(20000));
        QVERIFY(!loader.isLoading(104));
        // An expected error of "*" accepts any non-empty message instead of an exact text.
        if (error == QLatin1String("*"))
            QVERIFY(!failed.first().at(1).toString().isEmpty());
        else
            QCOMPARE(failed.first().at(1).toString(), error);
        QVERIFY(announced.isEmpty());
        QCOMPARE(QuestionMessageManager::instance()->maxMsgIncreaseId(104), 0);
        // the next load goes out again
        const int before = requestsFor(104).size();
        loader.load(104);
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor(104).size(), before + 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, 20000);
    }
};

KIV_TEST_APP_MAIN(TstQuestionMessageLoader)
#include "tst_questionmessageloader.moc"
