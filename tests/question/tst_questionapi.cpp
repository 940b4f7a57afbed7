/*
 * Drives the question network helper against the demo school and checks what actually reached it.
 * Each entry of operations() pairs a helper call with the path, the body field names in order,
 * some exact values and the finish signal it must raise. operation() runs one entry per data row,
 * waits for the signal, then reads the request the demo server recorded and compares fields,
 * headers and target. The entries run in list order, each against the school as the earlier ones
 * left it, and the later slots read back the chat those sends produced. main must fill the server
 * and temporary-directory globals, the settings and the signed-in teacher before qExec.
 */
#include "Application.h"
#include "Database.h"
#include "DemoServer.h"
#include "KivTestApp.h"
#include "Login.h"
#include "NetQuestionHelper.h"
#include "QuestionMessageManager.h"
#include "UserInfo.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Set by main only after the demo server is running; every slot reads the recorded requests
// through it.
DemoServer *server = nullptr;
// Points at main's temporary directory, which outlives the tests; recording() writes its fake
// media files here.
QTemporaryDir *files = nullptr;

// Only the id and the student id are set; every other field keeps its default, so callers add the
// extra fields an operation must send.
QuestionItem question(int id, int stuId)
{
    QuestionItem q;
    q.id = id;
    q.stu_id = stuId;
    return q;
}

// One helper call and what the demo server must have received for it; ok is the value the signal's
// first argument must carry.
struct Operation
{
    // Used as the data row's name, and operation() compares it with "messages from the start" to
    // predict the signal's fourth argument.
    const char *name;
    std::function<void()> call;
    QString path;
    // Names that arrive in the query string are removed before the comparison, so this lists only
    // the remaining fields.
    QStringList fields; // names in the order sent
    QMap<QString, QString> values; // some of them, exactly as they must arrive
    // Looked up by name at run time through signalNamed, so a misspelt name gives an invalid
    // method and the row fails at its first check.
    const char *signal;
    bool ok;
};

// Writes 4096 'r' bytes, the size operation() expects for the uploaded file part; if the file
// cannot be opened the path is still returned, with nothing written.
QString recording(const QString &name)
{
    const QString path = files->filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(4096, 'r'));
    return path;
}

// In order: each runs against the school as the ones before left it.
QVector<Operation> operations()
{
    // Everything is built anew on each call, and operation_data and operation both call this, so a
    // row's index must always pick the same entry.
    NetQuestionHelper *api = NetQuestionHelper::instance();
    const QString q = QStringLiteral("/api/oas/question/");
    const QString msg = QStringLiteral("/api/oas/questionmsg/");
    const QString list = QStringLiteral("/api/oas/questionlist/");
    const QString teacher = QString::number(DemoServer::teacherId());
    // shifted carries grade fields that must arrive as grade_id "11" and grade_name as given.
    QuestionItem current = question(5001, 200108);
    QuestionItem shifted = question(5008, 200117);
    shifted.grade_id = 11;
    shifted.grade_name = QStringLiteral("高二");
    // hard sets only the difficulty, both adds the complexity, so setlabel is sent with one, two
    // or three fields.
    QuestionItem hard = question(5001, 200108);
    hard.hard_level = 3;
    QuestionItem both = hard;
    both.complex_level = 4;
    // recommendPage 2 must reach the server as page "2".
    QuestionItem paged = current;
    paged.recommendPage = 2;
    // Describes the teacher's message with msg_increase_id 3, which the revoke entry withdraws;
    // sentMessagesReachTheChat later sees it with status 3.
    QuestionChatMsgItem sent;
    sent.talk_id = DemoServer::teacherId();
    sent.talker_type = 1;
    sent.msg_increase_id = 3;
    sent.content_type = 1;
    // The text entry with a reference appends ref_question_id to these; the joined entry uses its
    // own order, with content_type last.
    const QStringList textFields{"talk_id", "question_id", "content", "content_type", "stu_id"};
    // Audio and video append their file part and then the cover image, so operation() finds the
    // file at part index 5 and the image as the last part.
    const QStringList uploadParts{"talk_id", "question_id", "content_type", "stu_id", "content_length"};
    // Order matters here: "take orders off" must come before the pull that is expected to fail,
    // and "take orders on" before the pull that succeeds.
    return {
        {"wait list", [=] { api->loadNeedReplyList(); }, list + "waitforquestionlist", {"teacher_id"},
         {{"teacher_id", teacher}}, "loadNeedReplyListFinished", true},
        {"answered list", [=] { api->loadMyReplyList(1, 10); }, list + "getmysolvedquestionlist",
         {"teacher_id", "page", "offset"}, {{"page", "1"}, {"offset", "10"}}, "loadMyReplyListFinished", true},
        {"detail", [=] { api->loadQuestionDetails(5001); }, q + "questiondetail", {"question_id"},
         {{"question_id", "5001"}}, "loadQuestionDetailsFinished", true},
        {"text without reference", [=] { api->sendQuestionText(current, "x+y=1 & 2%=z", 1, 5019, false); },
         msg + "recordteachermsg", textFields,
         {{"talk_id", teacher}, {"content", "x+y=1 & 2%=z"}, {"content_type", "1"}, {"stu_id", "200108"}},
         "sendQuestionTextMsgFinished", true},
        {"text with reference", [=] { api->sendQuestionText(current, "看这道题 😀", 1, 5019, true); },
         msg + "recordteachermsg", textFields + QStringList{"ref_question_id"},
         {{"content", "看这道题 😀"}, {"ref_question_id", "5019"}}, "sendQuestionTextMsgFinished", true},
        {"joined messages", [=] { api->sendQuestionJoinMsg(current, "1025,1026", 5019); }, msg + "recordteachermsg",
         {"talk_id", "question_id", "content", "stu_id", "ref_question_id", "content_type"},
         {{"content", "1025,1026"}, {"ref_question_id", "5019"}, {"content_type", "6"}},
         "sendQuestionJoinMsgFinished", true},
        {"audio", [=] { api->questionSendResource(current, recording("answer.mp3"), 2, 5); }, msg + "recordteachermsg",
         uploadParts + QStringList{"audio", "image"}, {{"content_type", "2"}, {"content_length", "5"}, {"talk_id", teacher}},
         "questionSendResourceFinished", true},
        {"video", [=] { api->questionSendResource(current, recording("answer.mp4"), 3, 12); }, msg + "recordteachermsg",
         uploadParts + QStringList{"video", "image"}, {{"content_type", "3"}, {"content_length", "12"}},
         "questionSendResourceFinished", true},
        {"revoke", [=] { api->revokeQuestionMsg(5001, 200108, sent); }, msg + "revocationmsg",
         {"question_id", "talk_id", "talker_type", "msg_increase_id", "stu_id", "content_type"},
         {{"talk_id", teacher}, {"talker_type", "1"}, {"msg_increase_id", "3"}, {"content_type", "1"}},
         "revokeQuestionMsgFinished", true},
        {"reject", [=] { api->rejectQuestion(QStringLiteral("题目拍摄要完整&清晰+"), 5007); }, q + "rejectquestion",
         {"teacher_id", "question_id", "reject_reason"}, {{"reject_reason", "题目拍摄要完整&清晰+"}},
         "rejectQuestionFinished", true},
        {"delete matched answer", [=] { api->delMatchAnswer(5001); }, q + "delquestionanswer",
         {"teacher_id", "question_id"}, {}, "delMatchAnswerFinished", true},
        {"subjects", [=] { api->getQuestionSubjects(); }, q + "getavailablesubject", {}, {},
         "getQuestionSubjectsFinished", true},
        {"shift", [=] { api->shiftQuestion(shifted, 4, QStringLiteral("物理")); }, q + "shiftquestion",
         {"teacher_id", "question_id", "subject_id", "subject_name", "grade_id", "grade_name"},
         {{"subject_name", "物理"}, {"grade_id", "11"}, {"grade_name", "高二"}}, "shiftQuestionFinished", true},
        {"messages from the start", [=] { api->loadQuestionMsg(5001, 1, -1, true); }, msg + "questionmsglist",
         {"question_id", "type", "offset"}, {{"offset", "20"}}, "loadQuestionMsgFinished", true},
        {"messages after 0", [=] { api->loadQuestionMsg(5001, 1, 0, false); }, msg + "questionmsglist",
         {"question_id", "type", "offset", "msg_increase_id"}, {{"msg_increase_id", "0"}}, "loadQuestionMsgFinished", true},
        {"no levels", [=] { api->setQuestionLevelLabel(current); }, q + "setlabel", {"question_id"}, {},
         "setQuestionLevelLabelFinished", true},
        {"difficulty only", [=] { api->setQuestionLevelLabel(hard); }, q + "setlabel", {"question_id", "hard_level"},
         {{"hard_level", "3"}}, "setQuestionLevelLabelFinished", true},
        {"both levels", [=] { api->setQuestionLevelLabel(both); }, q + "setlabel",
         {"question_id", "hard_level", "complex_level"}, {{"complex_level", "4"}}, "setQuestionLevelLabelFinished", true},
        {"finish re-asked", [=] { api->finishAnswer(question(5002, 200115), true); }, q + "completereply",
         {"question_id", "stu_id", "teacher_id"}, {{"question_id", "5002"}}, "finishedReAskAnswer", true},
        {"delay", [=] { api->delayReply(current); }, q + "delayquestion", {"question_id", "stu_id", "counselor_id"},
         {{"counselor_id", teacher}}, "delayReplyFinished", true},
        {"finish", [=] { api->finishAnswer(current, false); }, q + "completereply",
         {"question_id", "stu_id", "teacher_id"}, {{"question_id", "5001"}}, "finishedAnswer", true},
        {"take-order status", [=] { api->getTakeOrderStatus(); }, q + "getAnsweringStatusByUserId", {"teacher_id"}, {},
         "getTakeOrderStatusFinished", true},
        {"take orders off", [=] { api->setQuestionTakeOrder(); }, q + "setonoff", {"teacher_id"}, {},
         "setQuestionTakeOrderFinished", true},
        {"pull while not taking orders", [=] { api->getQuestion(); }, q + "getquestion", {"teacher_id"}, {},
         "getQuestionFinished", false},
        {"take orders on", [=] { api->setQuestionTakeOrder(); }, q + "setonoff", {"teacher_id"}, {},
         "setQuestionTakeOrderFinished", true},
        {"pull", [=] { api->getQuestion(); }, q + "getquestion", {"teacher_id"}, {}, "getQuestionFinished", true},
        {"online teachers", [=] { api->loadOnlineTeacherList(); }, q + "getrolemember", {"counselor_id"},
         {{"counselor_id", teacher}}, "loadOnlineTeacherListFinished", true},
        {"recommended answers", [=] { api->loadRecommendAnswerList(paged, 3); }, q + "getrecommendquestionlist",
         {"question_id", "counselor_id", "stu_id", "request_num", "page"}, {{"request_num", "3"}, {"page", "2"}},
         "loadRecommendAnswerListFinished", true},
        {"mark wrong", [=] { api->markWrongQuestion(question(5019, 200114), 1); }, q + "markwrongquestion",
         {"counselor_id", "question_id", "type"}, {{"type", "1"}}, "markWrongQuestionFinished", true},
        {"unmark", [=] { api->markWrongQuestion(question(5019, 200114), 0); }, q + "markwrongquestion",
         {"counselor_id", "question_id", "type"}, {{"type", "0"}}, "markWrongQuestionFinished", true},
    };
}

// Header names are matched without regard to case; an absent header gives an empty string, so the
// startsWith checks then fail.
QString header(const QJsonObject &request, const QString &name)
{
    const QJsonObject headers = request.value(QStringLiteral("headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value().toString();
    }
    return QString();
}

// Searches only from methodOffset, so signals declared in base classes are not found; the first
// method with that name wins, whatever its parameters.
QMetaMethod signalNamed(const QObject *object, const char *name)
{
    const QMetaObject *meta = object->metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal && meta->method(i).name() == name)
            return meta->method(i);
    }
    return QMetaMethod();
}

} // namespace

class TstQuestionApi : public QObject
{
    Q_OBJECT

private slots:
    // Deployment settings point all 23 URLs under the demo server's /api/oas/; only
    // url.delayreply, which main overrides, keeps a query string.
    void endpointsFromSettings()
    {
        const QStringList urls = NetQuestionHelper::instance()->urls();
        QCOMPARE(urls.size(), 23);
        const QString base = server->baseUrl().toString();
        for (int i = 0; i < urls.size(); ++i) {
            if (QLatin1String(NetQuestionHelper::kUrlKeys[i]) == QLatin1String("url.delayreply"))
                QCOMPARE(urls.at(i), base + QStringLiteral("/api/oas/question/delayquestion?from=settings"));
            else
                QVERIFY2(urls.at(i).startsWith(base + QStringLiteral("/api/oas/")), qPrintable(urls.at(i)));
        }
        // The last key in kUrlKeys must be markwrongquestion.
        QCOMPARE(urls.last(), base + QStringLiteral("/api/oas/question/markwrongquestion"));
    }

    // Rows carry only an index, because Operation holds a std::function and is rebuilt in
    // operation().
    void operation_data()
    {
        QTest::addColumn<int>("index");
        const QVector<Operation> all = operations();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all.at(i).name) << i;
    }

    void operation()
    {
        QFETCH(int, index);
        const Operation op = operations().at(index);
        NetQuestionHelper *api = NetQuestionHelper::instance();
        const QMetaMethod signal = signalNamed(api, op.signal);
        QVERIFY(signal.isValid());
        // Spying on a QMetaMethod lets one slot watch every finish signal the entries name.
        QSignalSpy spy(api, signal);
        server->clearRequests();
        op.call();
        QVERIFY(spy.wait(20000));
        QCOMPARE(spy.size(), 1);
        const QList<QVariant> args = spy.first();
        // Arguments are ok, data and error text; the error text is printed when ok is not what the
        // entry expects.
        QVERIFY2(args.at(0).toBool() == op.ok, qPrintable(args.at(2).toString()));
        if (op.ok) {
            QVERIFY(args.at(2).toString().isEmpty());
            QVERIFY(!args.at(1).value<QJsonValue>().isUndefined());
        } else {
            QVERIFY(!args.at(2).toString().isEmpty());
        }
        // For four-argument signals the last flag must be true only for "messages from the start",
        // the one entry whose call passes true there.
        if (signal.parameterCount() == 4)
            QCOMPARE(args.at(3).toBool(), QByteArray(op.name) == "messages from the start");

        const QJsonArray sent = server->requests(op.path);
        QCOMPARE(sent.size(), 1);
        const QJsonObject request = sent.first().toObject();
        // removeOne drops one occurrence per query pair, so a name sent both in the query and in
        // the body still appears once in the comparison.
        QStringList names = DemoServer::fieldNames(request);
        for (const QJsonValue &pair : request.value(QStringLiteral("query")).toArray())
            names.removeOne(pair.toArray().at(0).toString());
        QCOMPARE(names, op.fields);
        for (auto it = op.values.cbegin(); it != op.values.cend(); ++it)
            QCOMPARE(DemoServer::field(request, it.key()), it.value());
        // Only the audio and video uploads arrive as parts; they must be multipart and must not
        // carry the user agent prefix that the form-encoded requests must carry.
        if (request.contains(QStringLiteral("parts"))) {
            // Both recordings carry the same cover picture.
            const QJsonObject image = request.value(QStringLiteral("parts")).toArray().last().toObject();
            QCOMPARE(image.value(QStringLiteral("fileName")).toString(), QStringLiteral("4.png"));
            QFile cover(QString::fromLatin1(NetQuestionHelper::kResourceImage));
            QVERIFY(cover.open(QIODevice::ReadOnly));
            QCOMPARE(image.value(QStringLiteral("size")).toInt(), int(cover.size()));
            // Index 5 is the audio or video part, after the five uploadParts fields; its size must
            // match the 4096 bytes recording() wrote.
            const QJsonObject file = request.value(QStringLiteral("parts")).toArray().at(5).toObject();
            QCOMPARE(file.value(QStringLiteral("size")).toInt(), 4096);
            QVERIFY(header(request, QStringLiteral("content-type")).startsWith(QStringLiteral("multipart/form-data")));
            QVERIFY(!header(request, QStringLiteral("user-agent")).startsWith(QStringLiteral("Velmora")));
        } else {
            QCOMPARE(header(request, QStringLiteral("content-type")), QStringLiteral("application/x-www-form-urlencoded"));
            QVERIFY(header(request, QStringLiteral("user-agent")).startsWith(QStringLiteral("Velmora OA/")));
        }
        // The settings' query string must survive only on the delay request; any other target
        // containing '?' fails.
        if (op.path.endsWith(QStringLiteral("delayquestion")))
            QCOMPARE(request.value(QStringLiteral("target")).toString(),
                     QStringLiteral("/api/oas/question/delayquestion?from=settings"));
        else
            QVERIFY(!request.value(QStringLiteral("target")).toString().contains(QLatin1Char('?')));
    }

    // Reads 5001's messages after id 2, written as id:type:status; "3:1:3" is the text the revoke
    // entry withdrew, 5:6:0 the joined message, 6:2:0 the audio and 7:3:0 the video.
    void sentMessagesReachTheChat()
    {
        // What the operations sent is in the chat as the student sees it.
        NetQuestionHelper *api = NetQuestionHelper::instance();
        QSignalSpy spy(api, &NetQuestionHelper::loadQuestionMsgFinished);
        api->loadQuestionMsg(5001, 1, 2, true);
        QVERIFY(spy.wait(20000));
        QVERIFY(spy.first().at(0).toBool());
        QStringList seen;
        for (const QJsonValue &v : spy.first().at(1).value<QJsonValue>().toObject().value("data").toArray()) {
            QuestionChatMsgItem m;
            m.fromJson(v.toObject());
            seen << QStringLiteral("%1:%2:%3").arg(m.msg_increase_id).arg(m.content_type).arg(m.status);
            if (m.msg_increase_id == 3)
                QCOMPARE(m.content, QStringLiteral("x+y=1 & 2%=z"));
            if (m.content_type == QuestionChatMsgItem::Reference)
                QCOMPARE(m.content, QStringLiteral("1025,1026"));
        }
        QCOMPARE(seen.mid(0, 6), (QStringList{"3:1:3", "4:1:0", "5:6:0", "6:2:0", "7:3:0", "8:4:0"}));
    }

    // Counts the rows the store announces and collects the ids it reports revoked for question
    // 5001, both filled while saveMessages runs.
    void demoChatIsStoredRevokedAndPaged()
    {
        // The poll's way: everything newer than the newest stored message,
        // sorted, into the store.
        NetQuestionHelper *api = NetQuestionHelper::instance();
        QuestionMessageManager *store = QuestionMessageManager::instance();
        QList<int> revoked;
        int announced = 0;
        connect(store, &QuestionMessageManager::newMessages, this,
                [&announced](const QList<QuestionChatMsgItem> *batch) { announced += batch->size(); });
        connect(store, &QuestionMessageManager::revokeMessages, this,
                [&revoked](int question, const QList<int> *ids) {
                    if (question == 5001)
                        revoked += *ids;
                });
        QSignalSpy spy(api, &NetQuestionHelper::loadQuestionMsgFinished);
        // Asks only for messages newer than the newest stored one for 5001, as the poll does.
        api->loadQuestionMsg(5001, 1, store->maxMsgIncreaseId(5001), true);
        QVERIFY(spy.wait(20000));
        QList<QuestionChatMsgItem> batch;
        for (const QJsonValue &v : spy.first().at(1).value<QJsonValue>().toObject().value("data").toArray()) {
            QuestionChatMsgItem m;
            m.fromJson(v.toObject());
            batch << m;
        }
        // Sorted before saving, so the store's newest id afterwards equals the batch's last id.
        std::sort(batch.begin(), batch.end());
        store->saveMessages(&batch);
        QCOMPARE(announced, batch.size());
        // The withdrawn message 3 must be reported as revoked exactly once.
        QCOMPARE(revoked, QList<int>{3});
        QCOMPARE(store->maxMsgIncreaseId(5001), batch.last().msg_increase_id);

        QList<QuestionChatMsgItem> page;
        // The page must hold four rows, end at the newest stored message and contain no revocation
        // rows.
        QCOMPARE(store->loadPage(&page, 5001, -4, -1, 2), 4);
        QVERIFY(!page.isEmpty());
        QCOMPARE(page.last().msg_increase_id, batch.last().msg_increase_id);
        for (const QuestionChatMsgItem &m : page)
            QVERIFY(m.content_type != QuestionChatMsgItem::Revocation);
        QList<QuestionChatMsgItem> all;
        store->loadMessages(5001, &all);
        for (const QuestionChatMsgItem &m : all) {
            if (m.msg_increase_id == 3)
                QCOMPARE(m.status, 3);
        }
        // The quoted messages of the joined message are rows of their own.
        QList<QuestionChatMsgItem> refs;
        // The joined message's content "1025,1026" names two quoted rows, and the first belongs to
        // the referenced question 5019.
        QCOMPARE(store->loadMessagesByIds(QStringLiteral("1025,1026"), &refs), 2);
        QCOMPARE(refs.first().question_id, 5019);
    }

    // Although only 3 are requested, the demo server returns every row: the data size equals a
    // total above 3.
    void recommendedAnswersComeInPages()
    {
        NetQuestionHelper *api = NetQuestionHelper::instance();
        QSignalSpy spy(api, &NetQuestionHelper::loadRecommendAnswerListFinished);
        QuestionItem asked = question(5001, 200108);
        api->loadRecommendAnswerList(asked, 3);
        QVERIFY(spy.wait(20000));
        const QJsonObject data = spy.first().at(1).value<QJsonValue>().toObject();
        QVERIFY(data.value("total").toInt() > 3);
        QCOMPARE(data.value("data").toArray().size(), data.value("total").toInt());
        QuestionItem first;
        first.fromJson(data.value("data").toArray().first().toObject());
        QCOMPARE(first.status, 3);
        QVERIFY(!first.recommend_answer.isEmpty());
    }
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    QTemporaryDir temp;
    files = &temp;
    // The database is opened on a file in the temporary directory before the demo server or the
    // app start.
    Database::instance(temp.filePath(QStringLiteral("pavik_1.1.db")));
    DemoServer demo;
    // Exits with 1 if the demo server is not up or the app fails to start, before any global is
    // set.
    if (!demo.isRunning() || kivTestStartApp(app) != 0)
        return 1;
    server = &demo;
    // Copies the demo's deployment settings, then overrides delayreply with a URL carrying a query
    // string, which endpointsFromSettings and the delay entry expect.
    const QMap<QString, QString> settings = demo.deploymentSettings();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        kivTestSetting(it.key(), it.value());
    kivTestSetting(QStringLiteral("url.delayreply"),
                   demo.baseUrl().toString() + QStringLiteral("/api/oas/question/delayquestion?from=settings"));
    // Signed in as the demo school's teacher.
    static Login login(nullptr);
    login.userInfo()->teacherId = DemoServer::teacherId();
    if (!app.setUserInfo(&login))
        return 1;
    TstQuestionApi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_questionapi.moc"
