/*
 * Checks how question records and chat messages are read from server JSON, compared, merged and
 * sorted, and how the network helper reports good and bad replies. A local HTTP fixture, started
 * once in initTestCase, serves two POST routes that both answer with whatever status and body
 * setAnswer stored last. The API base setting is pointed at that fixture so the helper's requests
 * reach it. Most checks come in pairs: a _data slot adds rows, and the slot of the same name reads
 * each row through QFETCH or QTEST. badReplies stores a reply first, then waits on the helper's
 * finished signals.
 */
#include "HttpFixture.h"
#include "KivTestApp.h"
#include "NetQuestionHelper.h"
#include "QuestionChatMsgItem.h"
#include "QuestionItem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <mutex>

namespace {

// What the fixture answers next.
std::mutex answerLock;
// httplib runs the handler on its own thread while the test thread writes these, so both fields
// are read and written only under answerLock.
int answerStatus = 200;
std::string answerBody;

// Stays in force for every later request on either route until it is called again; the bytes are
// copied into a std::string because set_content takes one.
void setAnswer(int status, const QByteArray &body)
{
    std::lock_guard<std::mutex> lock(answerLock);
    answerStatus = status;
    answerBody = body.toStdString();
}

// A text that fails to parse, or parses to something other than an object, gives an empty
// QJsonObject, which QJsonDocument::object() returns for any non-object document.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TstQuestionRecords : public QObject
{
    Q_OBJECT

private:
    HttpFixture m_api;

private slots:
    void initTestCase()
    {
        // One handler serves both routes and ignores the request, so each test decides the reply
        // alone.
        auto answer = [](const httplib::Request &, httplib::Response &res) {
            std::lock_guard<std::mutex> lock(answerLock);
            res.status = answerStatus;
            res.set_content(answerBody, "application/json");
        };
        m_api.post("/api/oas/questionmsg/questionmsglist", answer);
        m_api.post("/api/oas/questionlist/waitforquestionlist", answer);
        // port() is only read after start() has succeeded, so the base URL below names the port
        // actually bound.
        QVERIFY(m_api.start());
        kivTestSetting(QStringLiteral("api.base"), QStringLiteral("http://127.0.0.1:%1").arg(m_api.port()));
    }

    void questionFromJson_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("lastIncrease");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("lastContent");
        QTest::newRow("numbers") << object(R"({"id":5001,"status":2,"last_increase_id":12,"text_remark":"急"})")
                                 << 5001 << 2 << 12 << "急" << "";
        // Numeric texts are turned into ints: "7" reads as status 7.
        QTest::newRow("numeric texts") << object(R"({"id":"5001","status":"7","last_increase_id":"12"})")
                                       << 5001 << 7 << 12 << "" << "";
        // A last_increase_id of 0 falls back to the other spelling, so 57 is taken.
        QTest::newRow("other spelling when 0") << object(R"({"id":1,"last_increase_id":0,"last_imcrease_id":57})")
                                               << 1 << 0 << 57 << "" << "";
        QTest::newRow("other spelling when missing") << object(R"({"id":1,"last_imcrease_id":"57"})")
                                                     << 1 << 0 << 57 << "" << "";
        // A non-zero last_increase_id (12) wins, and last_imcrease_id (57) is ignored.
        QTest::newRow("first spelling wins") << object(R"({"id":1,"last_increase_id":12,"last_imcrease_id":57})")
                                             << 1 << 0 << 12 << "" << "";
        // Numbers under text keys become their decimal text: 3 reads as "3".
        QTest::newRow("numbers as texts") << object(R"({"id":1,"text_remark":3,"last_stu_msg_content":12})")
                                          << 1 << 0 << 0 << "3" << "12";
        // An empty object still gives id 0 and status 0, not the -1 defaults seen in
        // questionClearAndMerge, so fromJson writes each field even when its key is absent.
        QTest::newRow("empty") << QJsonObject() << 0 << 0 << 0 << "" << "";
        QTest::newRow("wrong types") << object(R"({"id":"abc","status":null,"text_remark":null,"nick_name":5})")
                                     << 0 << 0 << 0 << "" << "";
    }

    void questionFromJson()
    {
        QFETCH(QJsonObject, json);
        QuestionItem q;
        // recommendPage is set after clear() and before fromJson so that the final check can show
        // fromJson leaves it alone.
        q.clear();
        q.recommendPage = 4;
        q.fromJson(json);
        QTEST(q.id, "id");
        QTEST(q.status, "status");
        QTEST(q.last_increase_id, "lastIncrease");
        QTEST(q.text_remark, "remark");
        QTEST(q.last_stu_msg_content, "lastContent");
        QCOMPARE(q.recommendPage, 4); // not the server's
    }

    void questionClearAndMerge()
    {
        QuestionItem q;
        QCOMPARE(q.id, -1);
        QCOMPARE(q.recommendPage, 0);
        q.fromJson(object(R"({"id":5001,"stu_id":200108,"status":2,"nick_name":"徐若曦","hard_level":1,"last_increase_id":9,"last_msg_status":0})"));
        QuestionItem detail;
        detail.fromJson(object(R"({"id":5001,"stu_id":1,"status":3,"nick_name":"别人","hard_level":4,"complex_level":2,"grade_name":"高一","is_ref":1,"last_increase_id":2})"));
        // The detail supplies the levels, grade name and is_ref. The list record keeps its own
        // status, stu_id, nick_name and last_increase_id, even though the detail carries other
        // values for them.
        q.mergeDetails(detail);
        QCOMPARE(q.hard_level, 4);
        QCOMPARE(q.complex_level, 2);
        QCOMPARE(q.grade_name, QStringLiteral("高一"));
        QCOMPARE(q.is_ref, 1);
        QCOMPARE(q.status, 2);
        QCOMPARE(q.stu_id, 200108);
        QCOMPARE(q.nick_name, QStringLiteral("徐若曦"));
        QCOMPARE(q.last_increase_id, 9);
        // clear() sets status back to -1 and makes isEmpty() true, but nick_name is expected to
        // survive it.
        q.clear();
        QVERIFY(q.isEmpty());
        QCOMPARE(q.status, -1);
        QCOMPARE(q.nick_name, QStringLiteral("徐若曦"));
    }

    // Two records of one question are equal when every key the server sends
    // reads the same; the page of recommended answers is the desk's own.
    void questionEquality_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("id") << QStringLiteral("id");
        QTest::newRow("stu_id") << QStringLiteral("stu_id");
        QTest::newRow("nick_name") << QStringLiteral("nick_name");
        QTest::newRow("grade_id") << QStringLiteral("grade_id");
        QTest::newRow("grade_name") << QStringLiteral("grade_name");
        QTest::newRow("subject_id") << QStringLiteral("subject_id");
        QTest::newRow("subject_name") << QStringLiteral("subject_name");
        QTest::newRow("xueba_answer") << QStringLiteral("xueba_answer");
        QTest::newRow("recommend_answer") << QStringLiteral("recommend_answer");
        QTest::newRow("is_show_xueba") << QStringLiteral("is_show_xueba");
        QTest::newRow("status") << QStringLiteral("status");
        QTest::newRow("reject_reason") << QStringLiteral("reject_reason");
        QTest::newRow("pic_url") << QStringLiteral("pic_url");
        QTest::newRow("head_img_url") << QStringLiteral("head_img_url");
        QTest::newRow("create_time") << QStringLiteral("create_time");
        QTest::newRow("ctime_format") << QStringLiteral("ctime_format");
        QTest::newRow("modify_time") << QStringLiteral("modify_time");
        QTest::newRow("mtime_format") << QStringLiteral("mtime_format");
        QTest::newRow("last_talk_type") << QStringLiteral("last_talk_type");
        QTest::newRow("last_msg_status") << QStringLiteral("last_msg_status");
        QTest::newRow("last_increase_id") << QStringLiteral("last_increase_id");
        QTest::newRow("last_stu_msg_content") << QStringLiteral("last_stu_msg_content");
        QTest::newRow("hard_level") << QStringLiteral("hard_level");
        QTest::newRow("complex_level") << QStringLiteral("complex_level");
        QTest::newRow("text_remark") << QStringLiteral("text_remark");
        QTest::newRow("weight") << QStringLiteral("weight");
        QTest::newRow("is_ref") << QStringLiteral("is_ref");
        QTest::newRow("is_mark") << QStringLiteral("is_mark");
        QTest::newRow("mark_num") << QStringLiteral("mark_num");
        QTest::newRow("type") << QStringLiteral("type");
    }

    void questionEquality()
    {
        QFETCH(QString, key);
        QuestionItem plain;
        plain.fromJson(QJsonObject());
        QuestionItem changed;
        // A text "7" under any key must make the record differ from an empty one: numeric fields
        // read 7 against 0, and text fields "7" against "".
        changed.fromJson(QJsonObject{{key, QStringLiteral("7")}});
        QVERIFY(!(changed == plain));
        QVERIFY(changed != plain);
        QuestionItem same = changed;
        QVERIFY(same == changed);
        // recommendPage is left out of operator==, so changing it keeps the copies equal.
        same.recommendPage = 3;
        QVERIFY(same == changed);
    }

    void messageFromJson_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QList<int>>("numbers"); // id, question_id, msg_increase_id, content_type, status
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("refs");
        QTest::newRow("texts, as the server sends")
            << object(R"({"id":"1001","question_id":"5001","msg_increase_id":"3","content_type":"1","status":"0","content":"好"})")
            << QList<int>{1001, 5001, 3, 1, 0} << "好" << 0;
        QTest::newRow("json numbers")
            << object(R"({"id":1001,"question_id":5001,"msg_increase_id":3,"content_type":2,"status":3,"content":"a.mp3"})")
            << QList<int>{1001, 5001, 3, 2, 3} << "a.mp3" << 0;
        // A non-numeric text, a bool, a null, an array and "3.5" each read as 0, so a fractional
        // text is not cut down to 3.
        QTest::newRow("not numbers")
            << object(R"({"id":"x1","question_id":true,"msg_increase_id":null,"content_type":[],"status":"3.5"})")
            << QList<int>{0, 0, 0, 0, 0} << "" << 0;
        // With content_type 6 an array content becomes references. Ids given as text or number are
        // all read, and they are joined with commas: "11,12" with two refs.
        QTest::newRow("reference")
            << object(R"({"id":"9","question_id":"5001","content_type":"6","content":[{"id":"11"},{"id":12}]})")
            << QList<int>{9, 5001, 0, 6, 0} << "11,12" << 2;
        QTest::newRow("empty reference")
            << object(R"({"id":"9","question_id":"5001","content_type":"6","content":[]})")
            << QList<int>{9, 5001, 0, 6, 0} << "" << 0;
        // For content_type 6 a plain text content is not split, so both content and refs stay
        // empty.
        QTest::newRow("reference without array")
            << object(R"({"id":"9","question_id":"5001","content_type":"6","content":"11,12"})")
            << QList<int>{9, 5001, 0, 6, 0} << "" << 0;
        // Under content_type 4 the content is kept as it is.
        QTest::newRow("revocation notice")
            << object(R"({"id":"10","question_id":"5001","content_type":"4","content":"3"})")
            << QList<int>{10, 5001, 0, 4, 0} << "3" << 0;
    }

    void messageFromJson()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QList<int>, numbers);
        QuestionChatMsgItem m;
        m.fromJson(json);
        QCOMPARE((QList<int>{m.id, m.question_id, m.msg_increase_id, m.content_type, m.status}), numbers);
        QTEST(m.content, "content");
        QTEST(int(m.refs.size()), "refs");
    }

    void messageOrder()
    {
        QList<QuestionChatMsgItem> list;
        for (int increase : {5, 1, 3}) {
            QuestionChatMsgItem m;
            m.msg_increase_id = increase;
            list << m;
        }
        // std::sort relies on the item's operator<, expected to order by msg_increase_id, so 5, 1,
        // 3 comes out as 1, 3, 5.
        std::sort(list.begin(), list.end());
        QCOMPARE(list.first().msg_increase_id, 1);
        QCOMPARE(list.last().msg_increase_id, 5);
    }

    void badReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        // (a success holds both the messages and the waiting list: each
        // answer is checked for what it was asked for)
        QTest::newRow("messages") << 200 << QByteArray(R"({"status":true,"data":{"data":[],"replyQuestionList":[]}})")
                                  << true << "";
        // The envelope with "stat":1 must be accepted just like "status":true.
        QTest::newRow("old envelope") << 200 << QByteArray(R"({"stat":1,"data":{"data":[],"replyQuestionList":[]}})")
                                      << true << "";
        QTest::newRow("not json") << 200 << QByteArray("<html>bad gateway</html>") << false << "服务器回复异常，请稍后重试";
        QTest::newRow("refused") << 200 << QByteArray(R"({"status":false,"msg":"问题不存在","data":{}})") << false << "问题不存在";
        QTest::newRow("inner message") << 200 << QByteArray(R"({"status":false,"error":{"msg":"无权限"}})") << false << "无权限";
        // A reply that is valid JSON but not an object fails with an empty error text.
        QTest::newRow("not an envelope") << 200 << QByteArray("[1,2,3]") << false << "";
        // "status" must be a JSON bool; the text "true" counts as a refusal.
        QTest::newRow("status of the wrong type") << 200 << QByteArray(R"({"status":"true","data":1})") << false << "";
        // An HTTP 500 fails the request even when the body says status true, with a message naming
        // the code.
        QTest::newRow("server error") << 500 << QByteArray(R"({"status":true})") << false << "服务器异常（500），请稍后重试";
        // An empty body is treated the same as a reply that is not JSON.
        QTest::newRow("empty body") << 200 << QByteArray() << false << "服务器回复异常，请稍后重试";
    }

    void badReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        NetQuestionHelper *api = NetQuestionHelper::instance();
        // Both routes now return this reply, so the message load and the waiting list are checked
        // against the same outcome.
        setAnswer(status, body);
        // The same request is made with the flag true and false, and the fourth signal argument
        // must echo the flag back.
        for (const bool listFlag : {true, false}) {
            // A fresh spy on each pass makes first() the reply to this pass's request rather than
            // an earlier one.
            QSignalSpy messages(api, &NetQuestionHelper::loadQuestionMsgFinished);
            api->loadQuestionMsg(5001, 1, 4, listFlag);
            QVERIFY(messages.wait(20000));
            // Signal arguments are read as 0 success, 1 data, 2 error text and 3 the echoed flag;
            // on failure the data must be a null JSON value.
            QCOMPARE(messages.first().at(0).toBool(), ok);
            QCOMPARE(messages.first().at(3).toBool(), listFlag);
            if (!ok)
                QVERIFY(messages.first().at(1).value<QJsonValue>().isNull());
            // An expected error of "*" accepts any non-empty message instead of an exact text.
            if (error == QLatin1String("*"))
                QVERIFY(!messages.first().at(2).toString().isEmpty());
            else
                QCOMPARE(messages.first().at(2).toString(), error);
        }
        // The other results go through the shared dispatch: the same outcome.
        QSignalSpy list(api, &NetQuestionHelper::loadNeedReplyListFinished);
        // The waiting-list request goes to the second route and gets the same stored reply.
        api->loadNeedReplyList();
        QVERIFY(list.wait(20000));
        QCOMPARE(list.first().at(0).toBool(), ok);
        if (error != QLatin1String("*"))
            QCOMPARE(list.first().at(2).toString(), error);
    }
};

KIV_TEST_APP_MAIN(TstQuestionRecords)
#include "tst_questionrecords.moc"
