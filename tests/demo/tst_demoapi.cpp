/*
 * Exercises the demo API host through the DemoServerTest helpers. Each slot posts form bodies, or
 * JSON packed into one params field, and checks the envelope's status and data. Many slots chain
 * calls, so that a later request proves the state an earlier one changed: question status, pool
 * counts, message cursors, marks and the phone number. The data-driven slots list bodies with the
 * HTTP status they should get. brokenRequests writes raw bytes over a TCP socket to reach the HTTP
 * layer itself. One slot briefly points m_server at a second server started with --lively.
 */
#include "DemoServerTest.h"

#include <QHttpMultiPart>
#include <QTcpSocket>

// The demo school's API host: sign-in, the question desk, its chat and the
// answers sent to it.
class tst_DemoApi : public DemoServerTest
{
    Q_OBJECT

private:
    // Returns one page of a question's chat: type 1, page size 20, and the messages after the
    // cursor increase. The list is nested as envelope data, then a "data" array; if any level is
    // missing, the result is an empty array. With increase 0 it returns the oldest messages, up to
    // 20.
    QJsonArray messagesAfter(int questionId, int increase)
    {
        return postForm(QStringLiteral("/api/oas/questionmsg/questionmsglist"),
                        {{"question_id", QString::number(questionId)}, {"type", "1"}, {"offset", "20"},
                         {"msg_increase_id", QString::number(increase)}})
            .data().toObject().value(QStringLiteral("data")).toArray();
    }

private slots:
    // Each row gives a form body, the HTTP status and the envelope status. Password rows carry the
    // MD5 hex of DemoServer's password, so the row that sends the clear text must fail even though
    // HTTP says 200. A missing device or password is refused at HTTP level with 400.
    void signIn_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<bool>("ok");
        // The hash is taken over the password's local 8-bit bytes, which must match what the
        // server hashes.
        const QByteArray hash = md5Hex(DemoServer::password().toLocal8Bit());
        QTest::newRow("password") << form({{"username", DemoServer::account()}, {"password", hash}, {"device", "1"}}) << 200 << true;
        // The row expects the server to accept the hex digest in either letter case.
        QTest::newRow("upper-case hash") << form({{"username", DemoServer::account()}, {"password", hash.toUpper()}, {"device", "1"}}) << 200 << true;
        QTest::newRow("wrong password") << form({{"username", DemoServer::account()}, {"password", md5Hex("nope")}, {"device", "1"}}) << 200 << false;
        QTest::newRow("plain password") << form({{"username", DemoServer::account()}, {"password", DemoServer::password()}, {"device", "1"}}) << 200 << false;
        QTest::newRow("token") << form({{"token", DemoServer::qrToken()}, {"device", "1"}}) << 200 << true;
        // The token must match whole; extra query text after it is not stripped.
        QTest::newRow("token with more query") << form({{"token", DemoServer::qrToken() + "&x=1"}, {"device", "1"}}) << 200 << false;
        QTest::newRow("no device") << form({{"token", DemoServer::qrToken()}}) << 400 << false;
        QTest::newRow("no password") << form({{"username", DemoServer::account()}, {"device", "1"}}) << 400 << false;
    }
    // Failed sign-ins must still carry a boolean status and a non-empty msg. The successful ones
    // go on to check the JSON types of the user record, because the program reads some ids as
    // strings.
    void signIn()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, httpStatus);
        QFETCH(bool, ok);
        const Answer answer = post(QStringLiteral("/api/oas/login/login"), body);
        QCOMPARE(answer.status, httpStatus);
        QVERIFY(answer.json().value(QStringLiteral("status")).isBool());
        QCOMPARE(answer.json().value(QStringLiteral("status")).toBool(), ok);
        if (!ok) {
            QVERIFY(!answer.json().value(QStringLiteral("msg")).toString().isEmpty());
            return;
        }
        // The ids the program reads as strings are strings; the role flags are numbers.
        const QJsonObject user = answer.data().toObject();
        // Compared with a JSON string, so a numeric 10086 would fail.
        QCOMPARE(user.value(QStringLiteral("teacherId")), QJsonValue(QStringLiteral("10086")));
        QVERIFY(user.value(QStringLiteral("answering_status")).isString());
        QVERIFY(user.value(QStringLiteral("qc_role_id")).isString());
        QVERIFY(user.value(QStringLiteral("team_manage_auth")).isDouble());
        QVERIFY(user.value(QStringLiteral("counselor_role_id")).isDouble());
        // A substring match on the fixed sign-in text, not an exact comparison.
        QVERIFY(user.value(QStringLiteral("onlineInfo")).toString().contains(QStringLiteral("已登录")));
        // The avatar URL must be absolute and on this server's base URL, so it can be fetched from
        // the same host.
        QVERIFY(user.value(QStringLiteral("head_img_url")).toString().startsWith(m_server->baseUrl().toString()));
    }

    void versionAndCounts()
    {
        // fullsearch lists versions per system. The loop keeps the last entry whose sys_type is
        // "win"; with none, win stays empty and the version_code comparison fails.
        const Answer version = postForm(QStringLiteral("/api/rurudi/versionrecord/fullsearch"), {{"offset", "10"}});
        QVERIFY(version.ok());
        QJsonObject win;
        for (const QJsonValue &v : version.data().toObject().value(QStringLiteral("data")).toArray()) {
            if (v.toObject().value(QStringLiteral("sys_type")).toString() == QLatin1String("win"))
                win = v.toObject();
        }
        QCOMPARE(win.value(QStringLiteral("version_code")).toString(), QStringLiteral("4.4.5.0"));
        // optional must be a JSON number, not a string.
        QVERIFY(win.value(QStringLiteral("optional")).isDouble());

        const Answer confirm = postForm(QStringLiteral("/api/oat/qchw/confirmcount"), {{"counselor_id", "10086"}});
        QVERIFY(confirm.ok());
        // Must be positive so that qa - 1 after one confirmation is still a count the server can
        // report.
        const int qa = confirm.data().toObject().value(QStringLiteral("qa")).toInt();
        QVERIFY(qa > 0);
        // A page's confirmation settles one item: the next count is lower.
        QVERIFY(postForm(QStringLiteral("/api/oat/qchw/confirmqc"), {{"id", "1"}}).ok());
        // Relies on the fresh server from init: for example, qa 4 before the confirmation is
        // expected to read 3 after it.
        QCOMPARE(postForm(QStringLiteral("/api/oat/qchw/confirmcount"), {{"counselor_id", "10086"}})
                     .data().toObject().value(QStringLiteral("qa")).toInt(), qa - 1);
        // Only the presence of the qa_reject key is checked, not its value.
        QVERIFY(postForm(QStringLiteral("/api/oat/qchw/qccount"), {{"counselor_id", "10086"}})
                    .data().toObject().contains(QStringLiteral("qa_reject")));
    }

    void searchAndPhone()
    {
        // The apiKey literal is one the demo accepts; the same search with "stale" must fail,
        // which shows the key is checked.
        const Answer students = postForm(QStringLiteral("/api/crm/counselor/searchstudent"),
            {{"apiKey", "ak-10086-5d2c8e41"}, {"counselor_id", "10086"}, {"offset", "100"}, {"page", "1"}, {"stu_name", "张"}});
        QVERIFY(students.ok());
        const QJsonArray hits = students.data().toObject().value(QStringLiteral("data")).toArray();
        QVERIFY(!hits.isEmpty());
        // The name search matches by substring, so the first hit must contain the searched
        // character.
        QVERIFY(hits.first().toObject().value(QStringLiteral("stu_name")).toString().contains(QStringLiteral("张")));
        QVERIFY(!postForm(QStringLiteral("/api/crm/counselor/searchstudent"),
            {{"apiKey", "stale"}, {"counselor_id", "10086"}, {"offset", "100"}, {"page", "1"}, {"stu_name", "张"}}).ok());

        // Built by hand instead of with form(): the whole request is one compact JSON object,
        // percent-encoded into a single params field.
        const QByteArray contacts = "params=" + QUrl::toPercentEncoding(QJsonDocument(
            QJsonObject{{"teacher_id", 10086}, {"word", QStringLiteral("家长")}}).toJson(QJsonDocument::Compact));
        const Answer found = post(QStringLiteral("/api/matrix/searchcontacts"), contacts);
        QVERIFY(found.ok());
        QVERIFY(found.data().toObject().value(QStringLiteral("contacts")).toArray().size() >= 2);

        // Builds an alterphonenum body whose JSON nests the phone under query beside the user
        // name.
        auto phoneBody = [](const QString &phone) {
            return "params=" + QUrl::toPercentEncoding(QJsonDocument(QJsonObject{
                {"apiKey", "ak-10086-5d2c8e41"},
                {"query", QJsonObject{{"phone", phone}, {"user_name", "wangxiaowen"}}}}).toJson(QJsonDocument::Compact));
        };
        // An 11-digit number is taken and echoed back in data.phone.
        const Answer changed = post(QStringLiteral("/api/rurudi/userinfo/alterphonenum"), phoneBody("13900001111"));
        QVERIFY(changed.ok());
        QCOMPARE(changed.data().toObject().value(QStringLiteral("phone")).toString(), QStringLiteral("13900001111"));
        // A 5-digit number is refused in the envelope.
        QVERIFY(!post(QStringLiteral("/api/rurudi/userinfo/alterphonenum"), phoneBody("12345")).ok());
        // The params value decodes to {not-json, which cannot be parsed, so the refusal comes at
        // HTTP level with 400 rather than only as status false.
        QCOMPARE(post(QStringLiteral("/api/rurudi/userinfo/alterphonenum"), "params=%7Bnot-json").status, 400);
        // The changed number is what the next sign-in reports.
        const Answer again = postForm(QStringLiteral("/api/oas/login/login"), {{"token", DemoServer::qrToken()}, {"device", "1"}});
        // The change is stored server-side: a later token sign-in returns the new number.
        QCOMPARE(again.data().toObject().value(QStringLiteral("phone")).toString(), QStringLiteral("13900001111"));
    }

    // Each row gives a path, a raw body and the HTTP status expected. Bad or missing parameters
    // must give 400, and an unknown path under the API prefix 404.
    void malformedRequests_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("httpStatus");
        QTest::newRow("detail without id") << "/api/oas/question/questiondetail" << QByteArray() << 400;
        QTest::newRow("detail id not a number") << "/api/oas/question/questiondetail" << QByteArray("question_id=abc") << 400;
        QTest::newRow("list without teacher") << "/api/oas/questionlist/waitforquestionlist" << QByteArray("x=1") << 400;
        QTest::newRow("message list offset 0") << "/api/oas/questionmsg/questionmsglist" << QByteArray("question_id=5001&type=1&offset=0") << 400;
        // hard_level 3 is accepted in questionActions; 9 must be refused.
        QTest::newRow("label out of range") << "/api/oas/question/setlabel" << QByteArray("question_id=5001&hard_level=9") << 400;
        QTest::newRow("reject without reason") << "/api/oas/question/rejectquestion" << QByteArray("teacher_id=10086&question_id=5001") << 400;
        QTest::newRow("text without content") << "/api/oas/questionmsg/recordteachermsg" << QByteArray("talk_id=10086&question_id=5001&content_type=1&stu_id=1") << 400;
        // Only type 1 (mark) and type 0 (unmark) are used in recommendationsAndMarks; 2 must be
        // refused.
        QTest::newRow("mark type 2") << "/api/oas/question/markwrongquestion" << QByteArray("counselor_id=10086&question_id=5001&type=2") << 400;
        // uploadvideo takes multipart bodies, as in uploads, so a urlencoded form is rejected.
        QTest::newRow("video upload as form") << "/api/oas/video/uploadvideo" << QByteArray("counselor_id=10086&title=x") << 400;
        // The size is passed because the literal contains a NUL byte; without it the QByteArray
        // would stop after the first two bytes.
        QTest::newRow("binary garbage") << "/api/oas/question/getquestion" << QByteArray("\xff\xfe\x00%%%=&&", 8) << 400;
        QTest::newRow("unknown api") << "/api/oas/question/nothing" << QByteArray("a=1") << 404;
    }
    void malformedRequests()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, httpStatus);
        // post labels even the binary row as a form, so the server's form parser is what must
        // reject it.
        const Answer answer = post(path, body);
        QCOMPARE(answer.status, httpStatus);
        // Compared with QJsonValue(false), so a body with no status at all (undefined) fails where
        // toBool() would have passed.
        QCOMPARE(answer.json().value(QStringLiteral("status")), QJsonValue(false));
        QVERIFY(!answer.json().value(QStringLiteral("msg")).toString().isEmpty());
        // The server is still there for the next request.
        QVERIFY(postForm(QStringLiteral("/api/oas/question/getavailablesubject"), {}).ok());
    }

    // Raw request bytes go straight to the socket, since QNetworkAccessManager cannot send a
    // broken request line. The expected status line ends with a space so that only the exact code,
    // followed by its reason phrase, matches.
    void brokenRequests_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::newRow("no request line") << QByteArray("GARBAGE\r\n\r\n") << QByteArray("HTTP/1.1 400 ");
        // Size 7 is given because the data starts with a NUL byte; it is followed by two bytes and
        // the blank line.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe\r\n\r\n", 7) << QByteArray("HTTP/1.1 400 ");
        // A well-formed request whose method has no route must still get a JSON 404.
        QTest::newRow("method nobody answers")
            << QByteArray("PATCH /api/oas/question/getquestion HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n")
            << QByteArray("HTTP/1.1 404 ");
    }
    void brokenRequests()
    {
        // what the HTTP layer refuses by itself gets the same JSON error
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, statusLine);
        QTcpSocket socket;
        // The port is narrowed to quint16 for QTcpSocket.
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_server->port()));
        QVERIFY(socket.waitForConnected(5000));
        socket.write(raw);
        QByteArray answer;
        // Reads until a '}' has arrived, taking the JSON body as one object, or until no data
        // comes within five seconds; partial reads are joined.
        while (!answer.contains("}") && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        QVERIFY2(answer.startsWith(statusLine), answer.constData());
        // The body starts after the blank line that ends the headers. If that line is missing,
        // indexOf gives -1, the slice is wrong, the object is empty and the status check fails.
        const QJsonObject body = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
        QCOMPARE(body.value(QStringLiteral("status")), QJsonValue(false));
        QVERIFY(!body.value(QStringLiteral("msg")).toString().isEmpty());
        // A normal request on a new connection must still get 200 after the broken one.
        QCOMPARE(postForm(QStringLiteral("/api/oas/question/questiondetail"), {{"question_id", "5002"}}).status, 200);
    }

    void waitListAndTakingOrders()
    {
        // The fresh seed holds exactly one question in the teacher's reply list, with status 2,
        // plus non-empty continue-ask and delayed lists.
        const Answer list = postForm(QStringLiteral("/api/oas/questionlist/waitforquestionlist"), {{"teacher_id", "10086"}});
        QVERIFY(list.ok());
        const QJsonObject data = list.data().toObject();
        const QJsonArray mine = data.value(QStringLiteral("replyQuestionList")).toArray();
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine.first().toObject().value(QStringLiteral("status")).toInt(), 2);
        QVERIFY(!data.value(QStringLiteral("continueAskQuestionList")).toArray().isEmpty());
        QVERIFY(!data.value(QStringLiteral("delayQuestionList")).toArray().isEmpty());
        const int pool = data.value(QStringLiteral("theNumberOfNotAdoptQuestion")).toInt();
        QVERIFY(pool > 0);
        // At least 30 questions in all are expected from the seed.
        QVERIFY(data.value(QStringLiteral("theNumberOfQuestion")).toInt() >= 30);

        // With a question in hand the teacher cannot pull another one.
        QVERIFY(!postForm(QStringLiteral("/api/oas/question/getquestion"), {{"teacher_id", "10086"}}).ok());
        const int current = mine.first().toObject().value(QStringLiteral("id")).toInt();
        // Completion reports the status the question left (from_status); it was 2 here.
        const Answer finished = postForm(QStringLiteral("/api/oas/question/completereply"),
            {{"question_id", QString::number(current)}, {"stu_id", "1"}, {"teacher_id", "10086"}});
        QVERIFY(finished.ok());
        QCOMPARE(finished.data().toObject().value(QStringLiteral("from_status")).toInt(), 2);
        // Completing the same question twice is refused.
        QVERIFY(!postForm(QStringLiteral("/api/oas/question/completereply"),
            {{"question_id", QString::number(current)}, {"stu_id", "1"}, {"teacher_id", "10086"}}).ok());

        // The pull works now because completion freed the teacher; the pulled question arrives in
        // status 2.
        const Answer pulled = postForm(QStringLiteral("/api/oas/question/getquestion"), {{"teacher_id", "10086"}});
        QVERIFY(pulled.ok());
        QCOMPARE(pulled.data().toObject().value(QStringLiteral("status")).toInt(), 2);
        const QJsonObject after = postForm(QStringLiteral("/api/oas/questionlist/waitforquestionlist"), {{"teacher_id", "10086"}}).data().toObject();
        // The pool shrinks by exactly one per pull, for example 12 to 11, and the pulled question
        // heads the reply list.
        QCOMPARE(after.value(QStringLiteral("theNumberOfNotAdoptQuestion")).toInt(), pool - 1);
        QCOMPARE(after.value(QStringLiteral("replyQuestionList")).toArray().first().toObject().value(QStringLiteral("id")),
                 pulled.data().toObject().value(QStringLiteral("id")));

        // Taking orders toggles; switched off, nothing is pulled.
        const Answer off = postForm(QStringLiteral("/api/oas/question/setonoff"), {{"teacher_id", "10086"}});
        // The seed teacher starts with taking orders on, so the first toggle reports 0 and the
        // status query agrees.
        QCOMPARE(off.data().toObject().value(QStringLiteral("answer_status")).toInt(), 0);
        QCOMPARE(postForm(QStringLiteral("/api/oas/question/getAnsweringStatusByUserId"), {{"teacher_id", "10086"}})
                     .data().toObject().value(QStringLiteral("answering_status")).toInt(), 0);
        // The second toggle turns it back on.
        QCOMPARE(postForm(QStringLiteral("/api/oas/question/setonoff"), {{"teacher_id", "10086"}})
                     .data().toObject().value(QStringLiteral("answer_status")).toInt(), 1);
    }

    void chatMessages()
    {
        const int question = 5001;
        // Question 5001's seeded chat is expected to fit in one page of 20, so that last is its
        // newest msg_increase_id and the single message sent below is the only newer one.
        const QJsonArray before = messagesAfter(question, 0);
        QVERIFY(!before.isEmpty());
        // Every integer of a message is a JSON string.
        for (const QString &key : {"id", "question_id", "msg_increase_id", "talk_id", "talker_type", "content_type", "status"})
            QVERIFY2(before.first().toObject().value(key).isString(), qPrintable(key));
        // Increase ids are JSON strings and are converted with toString().toInt().
        const int last = before.last().toObject().value(QStringLiteral("msg_increase_id")).toString().toInt();

        // The content holds '&', which form() encodes, so it arrives whole as one field and must
        // come back unchanged.
        const Answer sent = postForm(QStringLiteral("/api/oas/questionmsg/recordteachermsg"),
            {{"talk_id", "10086"}, {"question_id", QString::number(question)}, {"content", QStringLiteral("先画受力分析图 & 再列方程")},
             {"content_type", "1"}, {"stu_id", "200108"}});
        QVERIFY(sent.ok());
        const QJsonArray newer = messagesAfter(question, last);
        QCOMPARE(newer.size(), 1);
        const QJsonObject text = newer.first().toObject();
        QCOMPARE(text.value(QStringLiteral("content")).toString(), QStringLiteral("先画受力分析图 & 再列方程"));
        // Teacher messages are talker_type "1"; the student message in studentAsksAgain comes back
        // as "2".
        QCOMPARE(text.value(QStringLiteral("talker_type")).toString(), QStringLiteral("1"));
        // Increase ids are consecutive per question: the new message is last + 1.
        QCOMPARE(text.value(QStringLiteral("msg_increase_id")).toString().toInt(), last + 1);

        // Revoking gives the revoked message status 3 and a notice naming its number.
        const Answer revoked = postForm(QStringLiteral("/api/oas/questionmsg/revocationmsg"),
            {{"question_id", QString::number(question)}, {"talk_id", "10086"}, {"talker_type", "1"},
             {"msg_increase_id", QString::number(last + 1)}, {"stu_id", "200108"}, {"content_type", "1"}});
        QVERIFY(revoked.ok());
        // The revocation adds a notice message of its own, with id last + 2, content type 4 and
        // the revoked number as text. For example, with last 7 the revoked message is 8 and the
        // notice, numbered 9, reads "8".
        const QJsonArray notice = messagesAfter(question, last + 1);
        QCOMPARE(notice.size(), 1);
        QCOMPARE(notice.first().toObject().value(QStringLiteral("content_type")).toString(), QStringLiteral("4"));
        QCOMPARE(notice.first().toObject().value(QStringLiteral("content")).toString(), QString::number(last + 1));
        // The first message after last is the revoked one itself, now with status "3".
        QCOMPARE(messagesAfter(question, last).first().toObject().value(QStringLiteral("status")).toString(), QStringLiteral("3"));
        // Revoking the same message again is refused.
        QVERIFY(!postForm(QStringLiteral("/api/oas/questionmsg/revocationmsg"),
            {{"question_id", QString::number(question)}, {"talk_id", "10086"}, {"talker_type", "1"},
             {"msg_increase_id", QString::number(last + 1)}, {"stu_id", "200108"}, {"content_type", "1"}}).ok());

        // A joined send quotes messages of another question as a type-6 message.
        const QJsonArray quoted = messagesAfter(5022, 0);
        QVERIFY(quoted.size() >= 2);
        // The quoted message ids are joined with a comma as the content of the type-6 send.
        const QString ids = quoted.at(0).toObject().value(QStringLiteral("id")).toString() + QLatin1Char(',')
            + quoted.at(1).toObject().value(QStringLiteral("id")).toString();
        QVERIFY(postForm(QStringLiteral("/api/oas/questionmsg/recordteachermsg"),
            {{"talk_id", "10086"}, {"question_id", QString::number(question)}, {"content", ids}, {"stu_id", "200108"},
             {"ref_question_id", "5022"}, {"content_type", "6"}}).ok());
        // After the notice (last + 2), the next message is the joined one, last + 3.
        const QJsonObject joined = messagesAfter(question, last + 2).first().toObject();
        QCOMPARE(joined.value(QStringLiteral("content_type")).toString(), QStringLiteral("6"));
        // The type-6 content comes back as an array of the quoted message objects rather than the
        // id string that was sent.
        QCOMPARE(joined.value(QStringLiteral("content")).toArray().size(), 2);
        QCOMPARE(joined.value(QStringLiteral("content")).toArray().first().toObject().value(QStringLiteral("id")),
                 quoted.at(0).toObject().value(QStringLiteral("id")));
    }

    void studentAsksAgain()
    {
        // A student writing on an answered question puts it back in the teacher's list.
        const QString finished = QStringLiteral("5019");
        // Question 5019 starts answered, with status 3.
        QCOMPARE(postForm(QStringLiteral("/api/oas/question/questiondetail"), {{"question_id", finished}})
                     .data().toObject().value(QStringLiteral("status")).toInt(), 3);
        // A demo-only route that plays the student's part and writes a student message into the
        // question.
        const Answer asked = postForm(QStringLiteral("/__demo/student-message"),
                                      {{"question_id", finished}, {"content", QStringLiteral("老师，第二问还是不会")}});
        QVERIFY(asked.ok());
        QCOMPARE(asked.data().toObject().value(QStringLiteral("talker_type")).toString(), QStringLiteral("2"));
        const QJsonObject detail = postForm(QStringLiteral("/api/oas/question/questiondetail"), {{"question_id", finished}}).data().toObject();
        // The student's message moves the question to status 4 and records the student as the last
        // talker, with a last message status of 0.
        QCOMPARE(detail.value(QStringLiteral("status")).toInt(), 4);
        QCOMPARE(detail.value(QStringLiteral("last_talk_type")).toInt(), 2);
        QCOMPARE(detail.value(QStringLiteral("last_msg_status")).toInt(), 0);
        bool listed = false;
        // Scans the whole continue-ask list; listed becomes true if any entry has the question's
        // id.
        for (const QJsonValue &q : postForm(QStringLiteral("/api/oas/questionlist/waitforquestionlist"), {{"teacher_id", "10086"}})
                 .data().toObject().value(QStringLiteral("continueAskQuestionList")).toArray())
            listed = listed || q.toObject().value(QStringLiteral("id")).toInt() == finished.toInt();
        QVERIFY(listed);
    }

    void livelyDeskReAsksForTheWatchingTeacher()
    {
        // Soon after a teacher first asks for the waiting list, a lively
        // school brings one of the teacher's answered questions back.
        DemoServer lively(QString(), {QStringLiteral("--lively")});
        QVERIFY(lively.isRunning());
        DemoServer *plain = m_server;
        // The helpers build URLs from m_server, so it is pointed at the lively server here and set
        // back at the end, so that cleanup deletes the server init made and not this stack object.
        m_server = &lively;
        auto reAsked = [this] {
            return postForm(QStringLiteral("/api/oas/questionlist/waitforquestionlist"), {{"teacher_id", "10086"}})
                .data().toObject().value(QStringLiteral("continueAskQuestionList")).toArray().size();
        };
        // This call is the teacher's first request for the list and gives the starting count.
        const int before = reAsked();
        // QTRY re-runs reAsked, each time a new HTTP request, until the count grows or 30 seconds
        // pass.
        QTRY_VERIFY_WITH_TIMEOUT(reAsked() > before, 30000);
        m_server = plain;
    }

    void messageListPages()
    {
        // At most 20 newer messages, in ascending order.
        const QJsonArray first = messagesAfter(5022, 0);
        QVERIFY(first.size() > 0 && first.size() <= 20);
        int previous = 0;
        for (const QJsonValue &m : first) {
            // Each id must be strictly greater than the one before; previous ends as the page's
            // last id.
            const int increase = m.toObject().value(QStringLiteral("msg_increase_id")).toString().toInt();
            QVERIFY(increase > previous);
            previous = increase;
        }
        // Adds 25 teacher messages; the replies are not checked here.
        for (int i = 0; i < 25; ++i) {
            postForm(QStringLiteral("/api/oas/questionmsg/recordteachermsg"),
                {{"talk_id", "10086"}, {"question_id", "5022"}, {"content", QString::number(i)}, {"content_type", "1"}, {"stu_id", "1"}});
        }
        // With 25 more messages than the seed, the first page is capped at 20.
        QCOMPARE(messagesAfter(5022, 0).size(), 20);
        // If the seed fit on the first page, previous is its newest id and the new messages run
        // from previous + 1 to previous + 25. For example, previous 6 gives 7 to 31, and cursor 26
        // leaves 27 to 31, which is 5 messages.
        QCOMPARE(messagesAfter(5022, previous + 20).size(), 5);
        // With no msg_increase_id at all, the request is still accepted and the page is still
        // capped at 20.
        const Answer noCursor = postForm(QStringLiteral("/api/oas/questionmsg/questionmsglist"),
            {{"question_id", "5022"}, {"type", "1"}, {"offset", "20"}});
        QCOMPARE(noCursor.data().toObject().value(QStringLiteral("data")).toArray().size(), 20);
    }

    void questionActions()
    {
        // Pull two questions from the pool by finishing in between.
        const QJsonObject list = postForm(QStringLiteral("/api/oas/questionlist/waitforquestionlist"), {{"teacher_id", "10086"}}).data().toObject();
        // The teacher's current question is the first one in the reply list.
        const int current = list.value(QStringLiteral("replyQuestionList")).toArray().first().toObject().value(QStringLiteral("id")).toInt();
        const QString id = QString::number(current);
        // hard_level 3 is stored and read back through questiondetail.
        QVERIFY(postForm(QStringLiteral("/api/oas/question/setlabel"), {{"question_id", id}, {"hard_level", "3"}}).ok());
        QCOMPARE(postForm(QStringLiteral("/api/oas/question/questiondetail"), {{"question_id", id}})
                     .data().toObject().value(QStringLiteral("hard_level")).toInt(), 3);
        // Delaying moves the question to status 7, and completing it then reports from_status 7.
        QVERIFY(postForm(QStringLiteral("/api/oas/question/delayquestion"), {{"question_id", id}, {"stu_id", "1"}, {"counselor_id", "10086"}}).ok());
        QCOMPARE(postForm(QStringLiteral("/api/oas/question/questiondetail"), {{"question_id", id}})
                     .data().toObject().value(QStringLiteral("status")).toInt(), 7);
        const Answer finish = postForm(QStringLiteral("/api/oas/question/completereply"), {{"question_id", id}, {"stu_id", "1"}, {"teacher_id", "10086"}});
        QCOMPARE(finish.data().toObject().value(QStringLiteral("from_status")).toInt(), 7);

        // The pull works only because the completion above freed the teacher.
        const Answer pulled = postForm(QStringLiteral("/api/oas/question/getquestion"), {{"teacher_id", "10086"}});
        const QString next = QString::number(pulled.data().toObject().value(QStringLiteral("id")).toInt());
        const QJsonArray subjects = postForm(QStringLiteral("/api/oas/question/getavailablesubject"), {}).data().toObject().value(QStringLiteral("data")).toArray();
        QVERIFY(subjects.size() >= 5);
        // The loop keeps the last subject whose id differs from the pulled question's subject;
        // that subject becomes the shift target.
        int other = 0;
        for (const QJsonValue &s : subjects) {
            if (s.toObject().value(QStringLiteral("id")).toInt() != pulled.data().toObject().value(QStringLiteral("subject_id")).toInt())
                other = s.toObject().value(QStringLiteral("id")).toInt();
        }
        // Shifting changes the question's subject_id, which questiondetail then reports.
        QVERIFY(postForm(QStringLiteral("/api/oas/question/shiftquestion"),
            {{"teacher_id", "10086"}, {"question_id", next}, {"subject_id", QString::number(other)}, {"subject_name", "x"}, {"grade_id", "8"}, {"grade_name", "初二"}}).ok());
        QCOMPARE(postForm(QStringLiteral("/api/oas/question/questiondetail"), {{"question_id", next}})
                     .data().toObject().value(QStringLiteral("subject_id")).toInt(), other);

        // This pull is expected to succeed only because shifting released the second question from
        // the teacher. If it fails, the id is 0 and the rejection below is refused.
        const QString third = QString::number(postForm(QStringLiteral("/api/oas/question/getquestion"), {{"teacher_id", "10086"}})
                                                  .data().toObject().value(QStringLiteral("id")).toInt());
        // Rejection stores the reason and moves the question to status 5.
        QVERIFY(postForm(QStringLiteral("/api/oas/question/rejectquestion"),
            {{"teacher_id", "10086"}, {"question_id", third}, {"reject_reason", QStringLiteral("拍摄模糊")}}).ok());
        const QJsonObject rejected = postForm(QStringLiteral("/api/oas/question/questiondetail"), {{"question_id", third}}).data().toObject();
        QCOMPARE(rejected.value(QStringLiteral("status")).toInt(), 5);
        QCOMPARE(rejected.value(QStringLiteral("reject_reason")).toString(), QStringLiteral("拍摄模糊"));

        // Deleting the answer of question 5016 sets its is_show_xueba to 0.
        QVERIFY(postForm(QStringLiteral("/api/oas/question/delquestionanswer"), {{"teacher_id", "10086"}, {"question_id", "5016"}}).ok());
        QCOMPARE(postForm(QStringLiteral("/api/oas/question/questiondetail"), {{"question_id", "5016"}})
                     .data().toObject().value(QStringLiteral("is_show_xueba")).toInt(), 0);
    }

    void recommendationsAndMarks()
    {
        // total must equal the number of items returned, and at least one is expected.
        const Answer list = postForm(QStringLiteral("/api/oas/question/getrecommendquestionlist"),
            {{"question_id", "5001"}, {"counselor_id", "10086"}, {"stu_id", "1"}, {"request_num", "3"}, {"page", "0"}});
        QVERIFY(list.ok());
        const QJsonArray items = list.data().toObject().value(QStringLiteral("data")).toArray();
        QCOMPARE(list.data().toObject().value(QStringLiteral("total")).toInt(), items.size());
        QVERIFY(!items.isEmpty());
        const QString id = QString::number(items.first().toObject().value(QStringLiteral("id")).toInt());
        const int marks = items.first().toObject().value(QStringLiteral("mark_num")).toInt();
        // Type 1 marks and adds one to mark_num; marking the same question again is refused; type
        // 0 unmarks and brings mark_num back to where it started.
        const Answer marked = postForm(QStringLiteral("/api/oas/question/markwrongquestion"), {{"counselor_id", "10086"}, {"question_id", id}, {"type", "1"}});
        QVERIFY(marked.ok());
        QCOMPARE(marked.data().toObject().value(QStringLiteral("mark_num")).toInt(), marks + 1);
        QCOMPARE(marked.data().toObject().value(QStringLiteral("type")).toInt(), 1);
        QVERIFY(!postForm(QStringLiteral("/api/oas/question/markwrongquestion"), {{"counselor_id", "10086"}, {"question_id", id}, {"type", "1"}}).ok());
        QCOMPARE(postForm(QStringLiteral("/api/oas/question/markwrongquestion"), {{"counselor_id", "10086"}, {"question_id", id}, {"type", "0"}})
                     .data().toObject().value(QStringLiteral("mark_num")).toInt(), marks);

        // count must match the array size; answerNum is a JSON number and uid a string.
        const Answer teachers = postForm(QStringLiteral("/api/oas/question/getrolemember"), {{"counselor_id", "10086"}});
        const QJsonObject data = teachers.data().toObject();
        QCOMPARE(data.value(QStringLiteral("count")).toInt(), data.value(QStringLiteral("data")).toArray().size());
        QVERIFY(data.value(QStringLiteral("data")).toArray().first().toObject().value(QStringLiteral("answerNum")).isDouble());
        QVERIFY(data.value(QStringLiteral("data")).toArray().first().toObject().value(QStringLiteral("uid")).isString());
    }

    void uploads()
    {
        // A recorded voice answer and a video for the video list, as multipart bodies.
        auto textPart = [](const QString &name, const QString &value) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
            part.setBody(value.toUtf8());
            return part;
        };
        auto filePart = [](const QString &name, const QString &fileName, const QByteArray &bytes) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(name, fileName));
            part.setBody(bytes);
            return part;
        };
        // A voice message: the text fields, then a 3000-byte audio file and an image, all sent as
        // one multipart body.
        auto *voice = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto &f : QList<QPair<QString, QString>>{{"talk_id", "10086"}, {"question_id", "5001"}, {"content_type", "2"}, {"stu_id", "200108"}, {"content_length", "7"}})
            voice->append(textPart(f.first, f.second));
        voice->append(filePart("audio", "take.mp3", QByteArray(3000, 'a')));
        voice->append(filePart("image", "4.png", QByteArray(100, 'p')));
        QNetworkReply *reply = m_net.post(QNetworkRequest(m_server->url("/api/oas/questionmsg/recordteachermsg")), voice);
        // Parenting the multipart to the reply keeps it alive until the upload ends; it is then
        // deleted along with the reply, which send schedules with deleteLater.
        voice->setParent(reply);
        const Answer sent = send(reply);
        QVERIFY(sent.ok());
        const QJsonObject message = sent.data().toObject();
        // The reply echoes the message with content_type "2", content_length "7" and, as content,
        // a URL of the stored audio.
        QCOMPARE(message.value(QStringLiteral("content_type")).toString(), QStringLiteral("2"));
        QCOMPARE(message.value(QStringLiteral("content_length")).toString(), QStringLiteral("7"));
        // Only the path is kept, so get() builds the URL on m_server; the audio must come back
        // with all 3000 bytes.
        const Answer media = get(QUrl(message.value(QStringLiteral("content")).toString()).path());
        QCOMPARE(media.status, 200);
        QCOMPARE(media.body.size(), 3000);

        const QJsonObject recorded = m_server->requests("/api/oas/questionmsg/recordteachermsg").last().toObject();
        // The server records the field names in the order they were appended, file parts included.
        QCOMPARE(DemoServer::fieldNames(recorded),
                 QStringList({"talk_id", "question_id", "content_type", "stu_id", "content_length", "audio", "image"}));

        // A video upload in multipart form; the video list must then show the new title first.
        auto *video = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        video->append(textPart("counselor_id", "10086"));
        video->append(textPart("title", QStringLiteral("勾股定理讲解")));
        video->append(filePart("video", "20261212101010.mp4", QByteArray(5000, 'v')));
        reply = m_net.post(QNetworkRequest(m_server->url("/api/oas/video/uploadvideo")), video);
        video->setParent(reply);
        QVERIFY(send(reply).ok());
        const QJsonArray videos = postForm(QStringLiteral("/api/oas/video/getvideolist"), {}).data().toObject().value(QStringLiteral("data")).toArray();
        QCOMPARE(videos.first().toObject().value(QStringLiteral("title")).toString(), QStringLiteral("勾股定理讲解"));
    }
};

QTEST_GUILESS_MAIN(tst_DemoApi)
#include "tst_demoapi.moc"
