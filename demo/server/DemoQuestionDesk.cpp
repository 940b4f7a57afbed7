/*
 * Keeps the question desk's questions and chat messages in memory, loaded from questions.json, and
 * answers the desk's routes from them. Both are plain QJsonObject records whose '_' keys hold the
 * server's bookkeeping; questionJson and messageJson strip those keys on the way out. addMessage
 * is the single path for new messages: it numbers them per question through last_increase_id and
 * refreshes the question's summary fields. In lively mode it also queues a student reply, and tick
 * later delivers that reply. Numeric status values decide where onWaitList files a question: 2 to
 * reply, 4 or 6 asked again, 7 delayed, 0 waiting in the pool, 3 finished and 5 rejected.
 */
#include "DemoQuestionDesk.h"

#include "DemoJson.h"
#include "DemoQuestionKeys.h"
#include "DemoSchool.h"
#include "DemoServices.h"

#include <QDateTime>
#include <QDir>
#include <algorithm>

using namespace DemoQuestionKeys;

namespace {

// Message key holding the ids of the messages that a quoted record (content type 6) quotes;
// messageJson swaps these ids for the messages themselves.
const QString kRefs = QStringLiteral("_refs");

// The integer fields of a chat message; they travel as JSON strings.
const QStringList kMessageInts{
    QStringLiteral("id"), QStringLiteral("question_id"), QStringLiteral("ref_question_id"),
    QStringLiteral("msg_increase_id"), QStringLiteral("talk_id"), QStringLiteral("talker_type"),
    QStringLiteral("content_type"), QStringLiteral("content_length"), QStringLiteral("status"),
};

// Sets the creation and modification pairs to the same moment: seconds since the epoch as a
// decimal string, plus the formatted text. Callers that need a different modify time overwrite
// that pair afterwards.
void stampTimes(QJsonObject *object, const QDateTime &time)
{
    const QString seconds = QString::number(time.toSecsSinceEpoch());
    const QString text = DemoJson::timeText(time);
    object->insert(QStringLiteral("create_time"), seconds);
    object->insert(QStringLiteral("ctime_format"), text);
    object->insert(QStringLiteral("modify_time"), seconds);
    object->insert(QStringLiteral("mtime_format"), text);
}

} // namespace

DemoQuestionDesk::DemoQuestionDesk(DemoSchool *school, DemoServices *services)
    : m_school(school)
    , m_services(services)
    , m_teacherDesk(school, services)
{
}

// Turns every minutes_ago offset into a time relative to now, so the sample data always looks
// recent whenever the server starts. Returns false only when the file cannot be read or is not an
// object; a missing "questions" or "messages" array simply adds nothing.
bool DemoQuestionDesk::load(const QString &dataDir, QString *error)
{
    QJsonObject data;
    if (!DemoJson::readObject(QDir(dataDir).filePath(QStringLiteral("questions.json")), &data, error))
        return false;
    // Expansion runs before the records are split up, so every URL in every question and message
    // gets the server's base.
    data = DemoJson::expand(data, m_school->base()).toObject();
    for (const QJsonValue &v : data.value(QStringLiteral("questions")).toArray()) {
        QJsonObject q = v.toObject();
        // take() removes the offset so it is never sent; a missing offset reads as 0, which means
        // now.
        const int minutes = q.take(QStringLiteral("minutes_ago")).toInt();
        stampTimes(&q, DemoJson::ago(minutes));
        // The modification offset defaults to the creation offset: minutes_ago 30 alone gives
        // equal times, while adding modified_minutes_ago 5 moves only the modify pair to 5 minutes
        // ago.
        const int modified = q.take(QStringLiteral("modified_minutes_ago")).toInt(minutes);
        const QDateTime mtime = DemoJson::ago(modified);
        q.insert(QStringLiteral("modify_time"), QString::number(mtime.toSecsSinceEpoch()));
        q.insert(QStringLiteral("mtime_format"), DemoJson::timeText(mtime));
        m_questions.append(q);
    }
    for (const QJsonValue &v : data.value(QStringLiteral("messages")).toArray()) {
        QJsonObject m = v.toObject();
        stampTimes(&m, DemoJson::ago(m.take(QStringLiteral("minutes_ago")).toInt()));
        // Leaves the counter one past the largest loaded id; loaded ids 3, 7 and 5 give 8, so new
        // messages cannot reuse a sample id.
        m_nextMessageId = qMax(m_nextMessageId, m.value(QStringLiteral("id")).toInt() + 1);
        m_messages.append(m);
    }
    // Every question knows its newest message number.
    for (int i = 0; i < m_questions.size(); ++i) {
        const int id = m_questions.at(i).value(QStringLiteral("id")).toInt();
        // A question without messages keeps 0, so its first new message gets increase number 1.
        int last = 0;
        for (const QJsonObject &m : qAsConst(m_messages)) {
            if (m.value(QStringLiteral("question_id")).toInt() == id)
                last = qMax(last, m.value(QStringLiteral("msg_increase_id")).toInt());
        }
        m_questions[i].insert(QStringLiteral("last_increase_id"), last);
    }
    return true;
}

void DemoQuestionDesk::addRoutes(DemoRoutes *routes)
{
    const QString q = QStringLiteral("/api/oas/question/");
    const QString list = QStringLiteral("/api/oas/questionlist/");
    const QString msg = QStringLiteral("/api/oas/questionmsg/");
    // Wraps a handler's member pointer in a callable that captures this, so the desk must outlive
    // the route table.
    auto bind = [this](DemoReply (DemoQuestionDesk::*handler)(const DemoRequest &)) {
        return [this, handler](const DemoRequest &r) { return (this->*handler)(r); };
    };
    routes->insert(list + QStringLiteral("waitforquestionlist"), bind(&DemoQuestionDesk::onWaitList));
    routes->insert(list + QStringLiteral("getmysolvedquestionlist"), bind(&DemoQuestionDesk::onSolvedList));
    routes->insert(q + QStringLiteral("questiondetail"), bind(&DemoQuestionDesk::onDetail));
    routes->insert(msg + QStringLiteral("recordteachermsg"), bind(&DemoQuestionDesk::onTeacherMessage));
    routes->insert(msg + QStringLiteral("revocationmsg"), bind(&DemoQuestionDesk::onRevoke));
    routes->insert(msg + QStringLiteral("questionmsglist"), bind(&DemoQuestionDesk::onMessageList));
    routes->insert(q + QStringLiteral("rejectquestion"), bind(&DemoQuestionDesk::onReject));
    routes->insert(q + QStringLiteral("delquestionanswer"), bind(&DemoQuestionDesk::onDeleteAnswer));
    routes->insert(q + QStringLiteral("shiftquestion"), bind(&DemoQuestionDesk::onShift));
    routes->insert(q + QStringLiteral("completereply"), bind(&DemoQuestionDesk::onComplete));
    routes->insert(q + QStringLiteral("setlabel"), bind(&DemoQuestionDesk::onSetLabel));
    routes->insert(q + QStringLiteral("getquestion"), bind(&DemoQuestionDesk::onGetQuestion));
    routes->insert(q + QStringLiteral("getrecommendquestionlist"), bind(&DemoQuestionDesk::onRecommendList));
    routes->insert(q + QStringLiteral("delayquestion"), bind(&DemoQuestionDesk::onDelay));
    routes->insert(q + QStringLiteral("markwrongquestion"), bind(&DemoQuestionDesk::onMarkWrong));
    // These two paths let the demo play the student's side of a chat.
    routes->insert(QStringLiteral("/__demo/student-message"), bind(&DemoQuestionDesk::studentMessage));
    routes->insert(QStringLiteral("/__demo/student-revoke"), bind(&DemoQuestionDesk::studentRevoke));
    // The teacher desk registers its own routes in the same table after the question routes.
    m_teacherDesk.addRoutes(routes);
}

// Linear search by the "id" field; -1 means no such question.
int DemoQuestionDesk::questionIndex(int questionId) const
{
    for (int i = 0; i < m_questions.size(); ++i) {
        if (m_questions.at(i).value(QStringLiteral("id")).toInt() == questionId)
            return i;
    }
    return -1;
}

// mark_num is the number of entries in _marks. is_mark is 1 only when teacherId is one of them;
// with the default of 0, it is 1 only if 0 is listed.
QJsonObject DemoQuestionDesk::questionJson(const QJsonObject &question, int teacherId) const
{
    QJsonObject out = DemoJson::visible(question);
    const QJsonArray marks = question.value(kMarks).toArray();
    out.insert(QStringLiteral("mark_num"), marks.size());
    out.insert(QStringLiteral("is_mark"), marks.contains(teacherId) ? 1 : 0);
    return out;
}

// Integer fields are rewritten as decimal strings, and a missing field becomes "0"; visible() has
// already dropped _refs.
QJsonObject DemoQuestionDesk::messageJson(const QJsonObject &message, bool withRefs) const
{
    QJsonObject out = DemoJson::visible(message);
    for (const QString &key : kMessageInts)
        out.insert(key, QString::number(message.value(key).toInt()));
    // For a quoted record, the content becomes an array of the quoted messages looked up by id.
    // Nested calls pass withRefs false, so a quote inside a quote shows an empty array and the
    // recursion stops after one level.
    if (message.value(QStringLiteral("content_type")).toInt() == 6) {
        // A quoted chat record carries the quoted messages themselves.
        QJsonArray refs;
        if (withRefs) {
            for (const QJsonValue &id : message.value(kRefs).toArray()) {
                for (const QJsonObject &m : m_messages) {
                    if (m.value(QStringLiteral("id")).toInt() == id.toInt())
                        refs.append(messageJson(m, false));
                }
            }
        }
        out.insert(QStringLiteral("content"), refs);
    }
    return out;
}

// Refreshes only the modification pair; the creation time stays as it is.
void DemoQuestionDesk::touch(int index)
{
    const QDateTime now = QDateTime::currentDateTime();
    m_questions[index].insert(QStringLiteral("modify_time"), QString::number(now.toSecsSinceEpoch()));
    m_questions[index].insert(QStringLiteral("mtime_format"), DemoJson::timeText(now));
}

QJsonObject DemoQuestionDesk::addMessage(int questionId, int talkerType, int talkId, int contentType,
                                         const QString &content, int contentLength, const QString &thumb,
                                         int refQuestionId, const QJsonArray &refs)
{
    // Message numbers are per question: if the question's last_increase_id is 4, this message gets
    // 5 and the question's counter becomes 5. The "id" comes from the desk-wide counter instead.
    const int index = questionIndex(questionId);
    const int increase = m_questions.at(index).value(QStringLiteral("last_increase_id")).toInt() + 1;
    QJsonObject m{
        {QStringLiteral("id"), m_nextMessageId++},
        {QStringLiteral("question_id"), questionId},
        {QStringLiteral("ref_question_id"), refQuestionId},
        {QStringLiteral("msg_increase_id"), increase},
        {QStringLiteral("talk_id"), talkId},
        {QStringLiteral("talker_type"), talkerType},
        {QStringLiteral("content"), content},
        {QStringLiteral("content_type"), contentType},
        {QStringLiteral("content_length"), contentLength},
        {QStringLiteral("thumbmail"), thumb},
        {QStringLiteral("status"), 0},
    };
    stampTimes(&m, QDateTime::currentDateTime());
    // Talker type 1 is the teacher, whose name and avatar come from the school. Any other type
    // takes the student's nick_name and head_img_url from the question.
    if (talkerType == 1) {
        m.insert(QStringLiteral("talker_name"), m_school->teacherName(talkId));
        m.insert(QStringLiteral("img_head_url"), m_school->teacherAvatar(talkId));
    } else {
        const QJsonObject &q = m_questions.at(index);
        m.insert(QStringLiteral("talker_name"), q.value(QStringLiteral("nick_name")).toString());
        m.insert(QStringLiteral("img_head_url"), q.value(QStringLiteral("head_img_url")).toString());
    }
    if (!refs.isEmpty())
        m.insert(kRefs, refs);
    m_messages.append(m);
    QJsonObject &q = m_questions[index];
    q.insert(QStringLiteral("last_increase_id"), increase);
    q.insert(QStringLiteral("last_talk_type"), talkerType);
    // The status reads 1 after a teacher message and 0 after a student one.
    q.insert(QStringLiteral("last_msg_status"), talkerType == 1 ? 1 : 0);
    // Only a student's message of content type 1 replaces the preview text.
    if (talkerType == 2 && contentType == 1)
        q.insert(QStringLiteral("last_stu_msg_content"), content);
    touch(index);
    const int status = q.value(kStatus).toInt();
    // Only content types 1 to 3, sent on a question in status 2, 6 or 7, count as answering.
    const bool answering = contentType >= 1 && contentType <= 3 && (status == 2 || status == 6 || status == 7);
    if (m_lively && talkerType == 1 && answering) {
        // A question holds at most one pending reply. It falls due 20 s after the first qualifying
        // teacher message, and later messages before then do not push it back.
        const bool waiting = std::any_of(m_pendingReplies.cbegin(), m_pendingReplies.cend(),
                                         [questionId](const QPair<qint64, int> &p) { return p.second == questionId; });
        if (!waiting)
            m_pendingReplies.append({QDateTime::currentMSecsSinceEpoch() + 20000, questionId});
    }
    return m;
}

// Delivers every student reply that has fallen due. Then, at most once per call, it clones a
// question into the pool when the two-minute arrival timer has run out.
void DemoQuestionDesk::tick()
{
    if (!m_lively)
        return;
    static const QStringList replies{
        QStringLiteral("好的，我明白了，谢谢老师！"), QStringLiteral("那第三问也是这样做吗？"),
        QStringLiteral("老师，这一步的符号为什么变了？"), QStringLiteral("懂了，我再自己算一遍"),
    };
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Walks backwards so that takeAt() does not shift entries that have not been checked yet.
    for (int i = m_pendingReplies.size() - 1; i >= 0; --i) {
        if (m_pendingReplies.at(i).first > now)
            continue;
        const int questionId = m_pendingReplies.takeAt(i).second;
        const int index = questionIndex(questionId);
        // A due reply whose question can no longer be found is simply dropped.
        if (index >= 0) {
            addMessage(questionId, 2, m_questions.at(index).value(QStringLiteral("stu_id")).toInt(), 1,
                       replies.at(int(now / 1000) % replies.size()));
        }
    }
    // A new question from a student every two minutes, up to twenty.
    if (m_nextArrival == 0)
        m_nextArrival = now + 120000;
    if (now < m_nextArrival || m_arrivals >= 20 || m_questions.isEmpty())
        return;
    m_nextArrival = now + 120000;
    // The template rotates through the list, which by now includes earlier clones: arrival 0
    // copies index 0, arrival 1 copies index 1, and so on, wrapping at the current size.
    QJsonObject q = m_questions.at(m_arrivals % m_questions.size());
    int id = 0;
    // The new id is one more than the largest id in use.
    for (const QJsonObject &other : qAsConst(m_questions))
        id = qMax(id, other.value(QStringLiteral("id")).toInt());
    // The clone keeps the student, subject and content. It loses its teacher, finisher and marks,
    // and is reset to an unclaimed pool question with no messages counted.
    for (const QString &key : {kTeacher, kFinisher, kMarks})
        q.remove(key);
    q.insert(QStringLiteral("id"), id + 1);
    q.insert(kStatus, 0);
    q.insert(QStringLiteral("last_increase_id"), 0);
    q.insert(QStringLiteral("last_talk_type"), 2);
    q.insert(QStringLiteral("last_msg_status"), 0);
    q.insert(QStringLiteral("hard_level"), 0);
    q.insert(QStringLiteral("complex_level"), 0);
    stampTimes(&q, QDateTime::currentDateTime());
    m_questions.append(q);
    ++m_arrivals;
}

// The three lists hold only this teacher's questions, while the counters cover every question.
// m_figuresBase is added to each counter.
DemoReply DemoQuestionDesk::onWaitList(const DemoRequest &req)
{
    int teacher = 0;
    if (const std::optional<DemoReply> refused = refuseTeacher(req, &teacher))
        return *refused;
    QJsonArray reply, reAsk, delayed;
    int notAdopted = 0, old = 0, finished = 0, finishedByTeacher = 0, rejected = 0, delayedAll = 0;
    const qint64 dayAgo = QDateTime::currentDateTime().addDays(-1).toSecsSinceEpoch();
    for (const QJsonObject &q : qAsConst(m_questions)) {
        const int status = q.value(kStatus).toInt();
        const bool mine = q.value(kTeacher).toInt() == teacher;
        if (mine && status == 2)
            reply.append(questionJson(q, teacher));
        else if (mine && (status == 4 || status == 6))
            reAsk.append(questionJson(q, teacher));
        else if (mine && status == 7)
            delayed.append(questionJson(q, teacher));
        if (status == 0) {
            ++notAdopted;
            // create_time is a seconds string; a waiting question created more than 24 hours ago
            // counts as old.
            if (q.value(QStringLiteral("create_time")).toString().toLongLong() < dayAgo)
                ++old;
        }
        if (status == 3)
            ++finished;
        // Counts every question this teacher finished, whatever its status is now.
        if (q.value(kFinisher).toInt() == teacher)
            ++finishedByTeacher;
        if (status == 5)
            ++rejected;
        if (status == 7)
            ++delayedAll;
    }
    return DemoReply::ok(QJsonObject{
        {QStringLiteral("replyQuestionList"), reply},
        {QStringLiteral("continueAskQuestionList"), reAsk},
        {QStringLiteral("delayQuestionList"), delayed},
        {QStringLiteral("theNumberOfNotAdoptQuestion"), m_figuresBase + notAdopted},
        {QStringLiteral("theNumberOfOldQuestion"), m_figuresBase + old},
        {QStringLiteral("theNumberOfQuestion"), m_figuresBase + m_questions.size()},
        {QStringLiteral("theNumberOfDailyFinishQuestion"), m_figuresBase + finished},
        {QStringLiteral("theNumberOfFinishQuestionByTeacher"), m_figuresBase + finishedByTeacher},
        {QStringLiteral("theNumberOfRejectQuestion"), m_figuresBase + rejected},
        {QStringLiteral("theNumberOfDelayQuestion"), m_figuresBase + delayedAll},
    });
}

// Lists the questions finished by teacher_id, newest modification first, one page at a time. Page
// 2 with offset 10 covers sorted indices 10 to 19; "total" is the full count, not the page size.
DemoReply DemoQuestionDesk::onSolvedList(const DemoRequest &req)
{
    const QString bad = req.missingInt({QStringLiteral("teacher_id"), QStringLiteral("page"), QStringLiteral("offset")});
    if (!bad.isEmpty())
        return missing(bad);
    const int teacher = intOf(req, QStringLiteral("teacher_id"));
    const int page = intOf(req, QStringLiteral("page"));
    const int offset = intOf(req, QStringLiteral("offset"));
    if (page < 1 || offset < 1)
        return DemoReply::badRequest(QStringLiteral("参数错误: page/offset"));
    QVector<QJsonObject> solved;
    for (const QJsonObject &q : qAsConst(m_questions)) {
        if (q.value(kFinisher).toInt() == teacher)
            solved.append(q);
    }
    // A stable sort keeps load order for questions with equal modify times.
    std::stable_sort(solved.begin(), solved.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("modify_time")).toString().toLongLong()
            > b.value(QStringLiteral("modify_time")).toString().toLongLong();
    });
    QJsonArray pageItems;
    for (int i = (page - 1) * offset; i < solved.size() && i < page * offset; ++i)
        pageItems.append(questionJson(solved.at(i), teacher));
    return DemoReply::ok(QJsonObject{{QStringLiteral("questionList"), pageItems},
                                     {QStringLiteral("total"), solved.size()}});
}

// No teacher is passed, so is_mark is worked out for teacher id 0.
DemoReply DemoQuestionDesk::onDetail(const DemoRequest &req)
{
    const QString bad = req.missingInt({QStringLiteral("question_id")});
    if (!bad.isEmpty())
        return missing(bad);
    const int index = questionIndex(intOf(req, QStringLiteral("question_id")));
    if (index < 0)
        return DemoReply::fail(QStringLiteral("问题不存在"));
    return DemoReply::ok(questionJson(m_questions.at(index)));
}

// Returns the question's messages numbered after msg_increase_id, in ascending order, at most
// min(20, offset) of them. With an after value of 3 and an offset of 50, up to 20 messages from
// number 4 upward are returned.
DemoReply DemoQuestionDesk::onMessageList(const DemoRequest &req)
{
    const QString bad = req.missingInt({QStringLiteral("question_id"), QStringLiteral("type"), QStringLiteral("offset")});
    if (!bad.isEmpty())
        return missing(bad);
    int after = 0;
    // The field is optional; when it is present it must be an integer. When it is absent, the list
    // starts from the first message.
    if (req.has(QStringLiteral("msg_increase_id"))) {
        bool ok = false;
        after = req.intValue(QStringLiteral("msg_increase_id"), &ok);
        if (!ok)
            return missing(QStringLiteral("msg_increase_id"));
    }
    const int questionId = intOf(req, QStringLiteral("question_id"));
    // The cap is applied before the check, so a large offset is cut to 20, and zero or less is
    // refused.
    const int limit = qMin(20, intOf(req, QStringLiteral("offset")));
    if (limit < 1)
        return DemoReply::badRequest(QStringLiteral("参数错误: offset"));
    if (questionIndex(questionId) < 0)
        return DemoReply::fail(QStringLiteral("问题不存在"));
    QVector<QJsonObject> newer;
    for (const QJsonObject &m : qAsConst(m_messages)) {
        if (m.value(QStringLiteral("question_id")).toInt() == questionId
            && m.value(QStringLiteral("msg_increase_id")).toInt() > after)
            newer.append(m);
    }
    std::stable_sort(newer.begin(), newer.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("msg_increase_id")).toInt() < b.value(QStringLiteral("msg_increase_id")).toInt();
    });
    QJsonArray out;
    for (int i = 0; i < newer.size() && i < limit; ++i)
        out.append(messageJson(newer.at(i)));
    return DemoReply::ok(QJsonObject{{QStringLiteral("data"), out}});
}

// Claims the oldest waiting question for the teacher. The teacher must be in answering status and
// must not already be answering a question.
DemoReply DemoQuestionDesk::onGetQuestion(const DemoRequest &req)
{
    int teacher = 0;
    if (const std::optional<DemoReply> refused = refuseTeacher(req, &teacher))
        return *refused;
    if (!m_school->answeringStatus(teacher))
        return DemoReply::fail(QStringLiteral("请先开始接单"));
    int pick = -1;
    for (int i = 0; i < m_questions.size(); ++i) {
        const QJsonObject &q = m_questions.at(i);
        // This check returns at once, even when a waiting question has already been picked earlier
        // in the loop.
        if (q.value(kTeacher).toInt() == teacher && q.value(kStatus).toInt() == 2)
            return DemoReply::fail(QStringLiteral("您还有未完成的问题"));
        // The strict < keeps the earlier index when creation times are equal.
        if (q.value(kStatus).toInt() == 0
            && (pick < 0 || q.value(QStringLiteral("create_time")).toString().toLongLong()
                    < m_questions.at(pick).value(QStringLiteral("create_time")).toString().toLongLong()))
            pick = i;
    }
    if (pick < 0)
        return DemoReply::fail(QStringLiteral("暂时没有待领取的问题"));
    // The question moves to status 2 under this teacher, so it shows in the teacher's reply list.
    m_questions[pick].insert(kStatus, 2);
    m_questions[pick].insert(kTeacher, teacher);
    touch(pick);
    return DemoReply::ok(questionJson(m_questions.at(pick), teacher), QStringLiteral("领取成功"));
}

// Offers other finished questions of the same subject that carry a non-empty recommend_answer.
// "total" equals the number of questions returned.
DemoReply DemoQuestionDesk::onRecommendList(const DemoRequest &req)
{
    const QString bad = req.missingInt({QStringLiteral("question_id"), QStringLiteral("counselor_id"),
                                        QStringLiteral("stu_id"), QStringLiteral("request_num"),
                                        QStringLiteral("page")});
    if (!bad.isEmpty())
        return missing(bad);
    const int teacher = intOf(req, QStringLiteral("counselor_id"));
    const int index = questionIndex(intOf(req, QStringLiteral("question_id")));
    if (index < 0)
        return DemoReply::fail(QStringLiteral("问题不存在"));
    const QJsonObject &asked = m_questions.at(index);
    QJsonArray out;
    for (const QJsonObject &q : qAsConst(m_questions)) {
        // Ids and subjects are compared as JSON values, so a number and a string of the same
        // digits do not match.
        if (q.value(QStringLiteral("id")) == asked.value(QStringLiteral("id"))
            || q.value(QStringLiteral("subject_id")) != asked.value(QStringLiteral("subject_id"))
            || q.value(kStatus).toInt() != 3 || q.value(QStringLiteral("recommend_answer")).toString().isEmpty())
            continue;
        out.append(questionJson(q, teacher));
    }
    return DemoReply::ok(QJsonObject{{QStringLiteral("total"), out.size()}, {QStringLiteral("data"), out}});
}

// Teacher checks are shared with the teacher desk so that both apply the same rules.
std::optional<DemoReply> DemoQuestionDesk::refuseTeacher(const DemoRequest &req, int *teacher) const
{
    return m_teacherDesk.refuseTeacher(req, teacher);
}

// Returns nullopt on success, with both outputs filled.
std::optional<DemoReply> DemoQuestionDesk::refuseQuestion(const DemoRequest &req, int *questionId, int *index) const
{
    const QString bad = req.missingInt({QStringLiteral("question_id")});
    if (!bad.isEmpty())
        return missing(bad);
    *questionId = intOf(req, QStringLiteral("question_id"));
    *index = questionIndex(*questionId);
    if (*index < 0)
        return DemoReply::fail(QStringLiteral("问题不存在"));
    return std::nullopt;
}

DemoReply DemoQuestionDesk::studentMessage(const DemoRequest &req)
{
    int questionId = 0;
    int index = 0;
    if (const std::optional<DemoReply> refused = refuseQuestion(req, &questionId, &index))
        return *refused;
    // The content must be non-empty; content_type falls back to 1 when it is missing or not a
    // number, and content_length to 0 when it is absent.
    const QString content = req.value(QStringLiteral("content"));
    if (content.isEmpty())
        return missing(QStringLiteral("content"));
    bool ok = false;
    int contentType = req.intValue(QStringLiteral("content_type"), &ok);
    if (!ok)
        contentType = 1;
    const int length = req.has(QStringLiteral("content_length")) ? intOf(req, QStringLiteral("content_length")) : 0;
    const QJsonObject m = addMessage(questionId, 2, m_questions.at(index).value(QStringLiteral("stu_id")).toInt(),
                                     contentType, content, length);
    // A student writing after the answer was finished asks again.
    if (m_questions.at(index).value(kStatus).toInt() == 3 && m_questions.at(index).value(kFinisher).toInt() > 0) {
        m_questions[index].insert(kStatus, 4);
        m_questions[index].insert(kTeacher, m_questions.at(index).value(kFinisher));
    }
    return DemoReply::ok(messageJson(m));
}

// Revokes a student message that is not already revoked (status 3) and is not itself a revoke
// notice (content type 4). It matches the exact number when one is given, otherwise the
// highest-numbered message. A given number with no match fails.
DemoReply DemoQuestionDesk::studentRevoke(const DemoRequest &req)
{
    int questionId = 0;
    int index = 0;
    if (const std::optional<DemoReply> refused = refuseQuestion(req, &questionId, &index))
        return *refused;
    const bool given = req.has(QStringLiteral("msg_increase_id"));
    const int wanted = given ? intOf(req, QStringLiteral("msg_increase_id")) : 0;
    QJsonObject *pick = nullptr;
    for (QJsonObject &m : m_messages) {
        if (m.value(QStringLiteral("question_id")).toInt() != questionId || m.value(QStringLiteral("talker_type")).toInt() != 2
            || m.value(kStatus).toInt() == 3 || m.value(QStringLiteral("content_type")).toInt() == 4)
            continue;
        const int increase = m.value(QStringLiteral("msg_increase_id")).toInt();
        if (given ? increase == wanted : (!pick || increase > pick->value(QStringLiteral("msg_increase_id")).toInt()))
            pick = &m;
    }
    if (!pick)
        return DemoReply::fail(QStringLiteral("消息不存在"));
    // After marking the message, a type-4 notice is appended whose content is the revoked number
    // as text; revoking number 7 adds content "7". The reply carries that notice.
    pick->insert(kStatus, 3);
    const QString increase = QString::number(pick->value(QStringLiteral("msg_increase_id")).toInt());
    const int student = m_questions.at(index).value(QStringLiteral("stu_id")).toInt();
    return DemoReply::ok(messageJson(addMessage(questionId, 2, student, 4, increase)));
}
