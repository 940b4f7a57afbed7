// The teacher's acts on a question of the desk: messages and resources in
// its chat, revoking, rejecting, deleting an answer, shifting, finishing,
// labels, delaying and marking a recommended answer wrong.
#include "DemoQuestionDesk.h"

#include "DemoQuestionKeys.h"
#include "DemoSchool.h"
#include "DemoServices.h"

#include <QFileInfo>

#include <algorithm>

using namespace DemoQuestionKeys;

// Handles a teacher's chat message. A multipart request goes to onResourceMessage before any field
// is read. A form request is either a quoted chat record (content_type 6) or plain text
// (content_type 1), and any other type gets HTTP 400. stu_id must be an integer but is not used
// afterwards.
DemoReply DemoQuestionDesk::onTeacherMessage(const DemoRequest &req)
{
    if (req.multipart)
        return onResourceMessage(req);
    const QString bad = req.missingInt({QStringLiteral("talk_id"), QStringLiteral("question_id"),
                                        QStringLiteral("content_type"), QStringLiteral("stu_id")});
    if (!bad.isEmpty())
        return missing(bad);
    // content only has to be present here; an empty value passes this check and is judged per
    // content type below.
    if (!req.has(QStringLiteral("content")))
        return missing(QStringLiteral("content"));
    const int teacher = intOf(req, QStringLiteral("talk_id"));
    const int questionId = intOf(req, QStringLiteral("question_id"));
    const int contentType = intOf(req, QStringLiteral("content_type"));
    const int index = questionIndex(questionId);
    if (index < 0)
        return DemoReply::fail(QStringLiteral("问题不存在"));
    // The sender only has to be a known teacher according to isTeacher; the question's claimed
    // teacher is not compared on this path.
    if (!m_school->isTeacher(teacher))
        return DemoReply::fail(QStringLiteral("教师不存在"));
    const QString content = req.value(QStringLiteral("content"));
    if (contentType == 6) {
        // A quoted chat record: the ids of messages of another question.
        const QString refBad = req.missingInt({QStringLiteral("ref_question_id")});
        if (!refBad.isEmpty())
            return missing(refBad);
        const int refQuestion = intOf(req, QStringLiteral("ref_question_id"));
        QJsonArray refs;
        // content is a comma-separated list of message ids. Empty pieces are dropped, so "12,
        // 15,," gives 12 and 15. A blank piece such as " " is kept, trims to nothing, fails toInt
        // and turns the whole request into a 400.
        for (const QString &part : content.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int id = part.trimmed().toInt(&ok);
            if (!ok)
                return DemoReply::badRequest(QStringLiteral("参数错误: content"));
            // Each id must name an existing message of the referenced question, not of the target
            // one. The first unknown id aborts the request, naming its piece in the reply, and
            // nothing is stored.
            const bool known = std::any_of(m_messages.cbegin(), m_messages.cend(), [&](const QJsonObject &m) {
                return m.value(QStringLiteral("id")).toInt() == id
                    && m.value(QStringLiteral("question_id")).toInt() == refQuestion;
            });
            if (!known)
                return DemoReply::fail(QStringLiteral("引用的消息不存在: ") + part);
            refs.append(id);
        }
        // Reached when content held only commas.
        if (refs.isEmpty())
            return DemoReply::fail(QStringLiteral("请选择要发送的消息"));
        // addMessage receives the raw content text together with the parsed id array and the
        // referenced question id.
        return DemoReply::ok(messageJson(addMessage(questionId, 1, teacher, 6, content, 0, QString(),
                                                    refQuestion, refs)));
    }
    if (contentType != 1)
        return DemoReply::badRequest(QStringLiteral("参数错误: content_type"));
    if (content.trimmed().isEmpty())
        return DemoReply::fail(QStringLiteral("发送文本不能为空"));
    // size() counts UTF-16 code units, so a text of exactly 500 is still accepted.
    if (content.size() > 500)
        return DemoReply::fail(QStringLiteral("消息太长"));
    // ref_question_id is optional for text and defaults to 0 when absent.
    const int refQuestion = req.has(QStringLiteral("ref_question_id")) ? intOf(req, QStringLiteral("ref_question_id")) : 0;
    return DemoReply::ok(messageJson(addMessage(questionId, 1, teacher, 1, content, 0, QString(), refQuestion)));
}

// Stores an uploaded audio file (content_type 2, part "audio") or video file (content_type 3, part
// "video") and posts it as a chat message whose content is the stored file's URL. content_length
// must be an integer and is handed to addMessage. An optional "image" part becomes the cover.
DemoReply DemoQuestionDesk::onResourceMessage(const DemoRequest &req)
{
    const QString bad = req.missingInt({QStringLiteral("talk_id"), QStringLiteral("question_id"),
                                        QStringLiteral("content_type"), QStringLiteral("stu_id"),
                                        QStringLiteral("content_length")});
    if (!bad.isEmpty())
        return missing(bad);
    const int contentType = intOf(req, QStringLiteral("content_type"));
    if (contentType != 2 && contentType != 3)
        return DemoReply::badRequest(QStringLiteral("参数错误: content_type"));
    const QString fileField = contentType == 2 ? QStringLiteral("audio") : QStringLiteral("video");
    const DemoRequest::Part *file = req.part(fileField);
    // A part without a file name or without bytes counts as missing, as does a plain text field
    // that happens to carry the same name.
    if (!file || file->fileName.isEmpty() || file->data.isEmpty())
        return missing(fileField);
    const int teacher = intOf(req, QStringLiteral("talk_id"));
    const int questionId = intOf(req, QStringLiteral("question_id"));
    const int index = questionIndex(questionId);
    if (index < 0)
        return DemoReply::fail(QStringLiteral("问题不存在"));
    // Only the teacher who has claimed the question may send a file.
    if (m_questions.at(index).value(kTeacher).toInt() != teacher)
        return DemoReply::fail(QStringLiteral("未认领问题，无法发送回复"));
    // Files are grouped by question and by the message-id counter as read before addMessage runs.
    // For question 42, counter 7 and an upload named "rec/a.mp3", the stored name is
    // "question/42/7_a.mp3", because QFileInfo::fileName strips any directory part of the client's
    // name.
    const QString stem = QStringLiteral("question/%1/%2_").arg(questionId).arg(m_nextMessageId);
    const QString url = m_services->storeFile(stem + QFileInfo(file->fileName).fileName(), file->data);
    QString cover;
    // The cover is optional, and an image part with no bytes leaves it empty. It shares the stem,
    // e.g. "question/42/7_cover_pic.jpg".
    if (const DemoRequest::Part *image = req.part(QStringLiteral("image"))) {
        if (!image->data.isEmpty())
            cover = m_services->storeFile(stem + QStringLiteral("cover_") + QFileInfo(image->fileName).fileName(), image->data);
    }
    return DemoReply::ok(messageJson(addMessage(questionId, 1, teacher, contentType, url,
                                                intOf(req, QStringLiteral("content_length")), cover)));
}

// Revokes a teacher's own message, found by question_id and msg_increase_id, and posts a
// content-type 4 notice whose content is that msg_increase_id as text. talker_type, stu_id and
// content_type must be integers but serve only as required fields.
DemoReply DemoQuestionDesk::onRevoke(const DemoRequest &req)
{
    const QString bad = req.missingInt({QStringLiteral("question_id"), QStringLiteral("talk_id"),
                                        QStringLiteral("talker_type"), QStringLiteral("msg_increase_id"),
                                        QStringLiteral("stu_id"), QStringLiteral("content_type")});
    if (!bad.isEmpty())
        return missing(bad);
    const int questionId = intOf(req, QStringLiteral("question_id"));
    const int increase = intOf(req, QStringLiteral("msg_increase_id"));
    const int talker = intOf(req, QStringLiteral("talk_id"));
    if (questionIndex(questionId) < 0)
        return DemoReply::fail(QStringLiteral("问题不存在"));
    // The loop takes references, so the status change lands in m_messages. It returns on the first
    // message matching both ids, so a later duplicate is never looked at.
    for (QJsonObject &m : m_messages) {
        if (m.value(QStringLiteral("question_id")).toInt() != questionId
            || m.value(QStringLiteral("msg_increase_id")).toInt() != increase)
            continue;
        // The stored message must carry talker_type 1 and the caller's talk_id; the request's own
        // talker_type is not compared.
        if (m.value(QStringLiteral("talker_type")).toInt() != 1 || m.value(QStringLiteral("talk_id")).toInt() != talker)
            return DemoReply::fail(QStringLiteral("只能撤回自己的消息"));
        // Status 3 marks a revoked message, so a second revoke fails instead of posting another
        // notice.
        if (m.value(kStatus).toInt() == 3)
            return DemoReply::fail(QStringLiteral("消息已撤回"));
        m.insert(kStatus, 3);
        return DemoReply::ok(messageJson(addMessage(questionId, 1, talker, 4, QString::number(increase))));
    }
    return DemoReply::fail(QStringLiteral("消息不存在"));
}

// Rejects a question in status 0 or 2. The question moves to status 5, keeps the trimmed reason
// and loses its teacher. teacher_id is required but not compared with the claimed teacher.
DemoReply DemoQuestionDesk::onReject(const DemoRequest &req)
{
    const QString bad = req.missingInt({QStringLiteral("teacher_id"), QStringLiteral("question_id")});
    if (!bad.isEmpty())
        return missing(bad);
    // A reason of only whitespace trims to empty and is reported as missing.
    const QString reason = req.value(QStringLiteral("reject_reason")).trimmed();
    if (reason.isEmpty())
        return missing(QStringLiteral("reject_reason"));
    const int index = questionIndex(intOf(req, QStringLiteral("question_id")));
    if (index < 0)
        return DemoReply::fail(QStringLiteral("问题不存在"));
    QJsonObject &q = m_questions[index];
    const int status = q.value(kStatus).toInt();
    if (status != 0 && status != 2)
        return DemoReply::fail(QStringLiteral("该问题当前不能驳回"));
    q.insert(kStatus, 5);
    q.insert(QStringLiteral("reject_reason"), reason);
    q.insert(kTeacher, 0);
    touch(index);
    return DemoReply::ok(questionJson(q), QStringLiteral("驳回成功"));
}

// Clears the question's is_show_xueba flag. teacher_id is required but not used.
DemoReply DemoQuestionDesk::onDeleteAnswer(const DemoRequest &req)
{
    const QString bad = req.missingInt({QStringLiteral("teacher_id"), QStringLiteral("question_id")});
    if (!bad.isEmpty())
        return missing(bad);
    const int index = questionIndex(intOf(req, QStringLiteral("question_id")));
    if (index < 0)
        return DemoReply::fail(QStringLiteral("问题不存在"));
    // A question without the key also reads as 0, so it is reported as already deleted.
    if (m_questions.at(index).value(QStringLiteral("is_show_xueba")).toInt() == 0)
        return DemoReply::fail(QStringLiteral("该题解析已被删除"));
    m_questions[index].insert(QStringLiteral("is_show_xueba"), 0);
    touch(index);
    return DemoReply::ok(questionJson(m_questions.at(index)), QStringLiteral("删除成功"));
}

// Moves a question to another subject. The subject id must name an entry of the school's subjects,
// and subject_name is copied from that entry. The question goes back to status 1 with no teacher.
// grade_id must be an integer but is not applied.
DemoReply DemoQuestionDesk::onShift(const DemoRequest &req)
{
    const QString bad = req.missingInt({QStringLiteral("teacher_id"), QStringLiteral("question_id"),
                                        QStringLiteral("subject_id"), QStringLiteral("grade_id")});
    if (!bad.isEmpty())
        return missing(bad);
    const int index = questionIndex(intOf(req, QStringLiteral("question_id")));
    if (index < 0)
        return DemoReply::fail(QStringLiteral("问题不存在"));
    const int subjectId = intOf(req, QStringLiteral("subject_id"));
    QString subjectName;
    // The loop does not stop at a match, so with duplicate ids the last entry's name wins. An
    // entry whose name is empty counts as unknown.
    for (const QJsonValue &s : m_school->subjects()) {
        if (s.toObject().value(QStringLiteral("id")).toInt() == subjectId)
            subjectName = s.toObject().value(QStringLiteral("name")).toString();
    }
    if (subjectName.isEmpty())
        return DemoReply::fail(QStringLiteral("学科不存在"));
    QJsonObject &q = m_questions[index];
    // Shifting to the current subject is refused, so status and teacher stay as they were.
    if (q.value(QStringLiteral("subject_id")).toInt() == subjectId)
        return DemoReply::fail(QStringLiteral("问题已属于该学科"));
    q.insert(QStringLiteral("subject_id"), subjectId);
    q.insert(QStringLiteral("subject_name"), subjectName);
    q.insert(kStatus, 1);
    q.insert(kTeacher, 0);
    touch(index);
    return DemoReply::ok(questionJson(q), QStringLiteral("转移成功"));
}

// Finishes a question for the teacher who holds it. Statuses 2, 4, 6 or 7 move to status 3, with
// that teacher recorded as finisher.
DemoReply DemoQuestionDesk::onComplete(const DemoRequest &req)
{
    const QString bad = req.missingInt({QStringLiteral("question_id"), QStringLiteral("stu_id"), QStringLiteral("teacher_id")});
    if (!bad.isEmpty())
        return missing(bad);
    const int teacher = intOf(req, QStringLiteral("teacher_id"));
    const int index = questionIndex(intOf(req, QStringLiteral("question_id")));
    if (index < 0)
        return DemoReply::fail(QStringLiteral("问题不存在"));
    QJsonObject &q = m_questions[index];
    const int from = q.value(kStatus).toInt();
    // A different holder and a status outside the four allowed ones fail with the same message.
    if (q.value(kTeacher).toInt() != teacher || (from != 2 && from != 4 && from != 6 && from != 7))
        return DemoReply::fail(QStringLiteral("问题状态已变化，请刷新列表"));
    q.insert(kStatus, 3);
    q.insert(kFinisher, teacher);
    q.insert(QStringLiteral("last_msg_status"), 1);
    touch(index);
    // The reply carries only the id and the previous status, e.g. from_status 7 for a question
    // that onDelay had put off.
    return DemoReply::ok(QJsonObject{{QStringLiteral("question_id"), q.value(QStringLiteral("id"))},
                                     {QStringLiteral("from_status"), from}},
                         QStringLiteral("回复已完成"));
}

// Sets hard_level, complex_level or both, each an integer from 1 to 5. An absent key leaves its
// stored value alone.
DemoReply DemoQuestionDesk::onSetLabel(const DemoRequest &req)
{
    const QString bad = req.missingInt({QStringLiteral("question_id")});
    if (!bad.isEmpty())
        return missing(bad);
    const int index = questionIndex(intOf(req, QStringLiteral("question_id")));
    // Both keys are validated before the question is looked up or anything is written. A bad level
    // therefore gives HTTP 400 even for an unknown question, and one bad key leaves both labels
    // unchanged. Levels 0 and 6 are rejected; 1 and 5 are accepted.
    for (const QString &key : {QStringLiteral("hard_level"), QStringLiteral("complex_level")}) {
        if (!req.has(key))
            continue;
        bool ok = false;
        const int level = req.intValue(key, &ok);
        if (!ok || level < 1 || level > 5)
            return DemoReply::badRequest(QStringLiteral("参数错误: ") + key);
    }
    if (index < 0)
        return DemoReply::fail(QStringLiteral("问题不存在"));
    for (const QString &key : {QStringLiteral("hard_level"), QStringLiteral("complex_level")}) {
        if (req.has(key))
            m_questions[index].insert(key, intOf(req, key));
    }
    touch(index);
    // The reply echoes both levels as now stored.
    const QJsonObject &q = m_questions.at(index);
    return DemoReply::ok(QJsonObject{{QStringLiteral("question_id"), q.value(QStringLiteral("id"))},
                                     {QStringLiteral("hard_level"), q.value(QStringLiteral("hard_level"))},
                                     {QStringLiteral("complex_level"), q.value(QStringLiteral("complex_level"))}});
}

// Puts off a question the caller is answering: a question in status 2 held by counselor_id moves
// to status 7, and a content-type 5 message with fixed text is posted. stu_id is required but not
// used.
DemoReply DemoQuestionDesk::onDelay(const DemoRequest &req)
{
    const QString bad = req.missingInt({QStringLiteral("question_id"), QStringLiteral("stu_id"), QStringLiteral("counselor_id")});
    if (!bad.isEmpty())
        return missing(bad);
    const int teacher = intOf(req, QStringLiteral("counselor_id"));
    const int questionId = intOf(req, QStringLiteral("question_id"));
    const int index = questionIndex(questionId);
    if (index < 0)
        return DemoReply::fail(QStringLiteral("问题不存在"));
    const int status = m_questions.at(index).value(kStatus).toInt();
    // This is checked before ownership, so an already delayed question gets this message whoever
    // asks.
    if (status == 7)
        return DemoReply::fail(QStringLiteral("该问题已延时"));
    if (m_questions.at(index).value(kTeacher).toInt() != teacher || status != 2)
        return DemoReply::fail(QStringLiteral("只能延时自己正在解答的问题"));
    m_questions[index].insert(kStatus, 7);
    addMessage(questionId, 1, teacher, 5, QStringLiteral("此题较难，明天帮你解答"));
    return DemoReply::ok(questionJson(m_questions.at(index), teacher), QStringLiteral("延时成功"));
}

// Adds (type 1) or withdraws (type 0) the caller's id in the question's kMarks array. At most
// three different teachers can hold a mark at once.
DemoReply DemoQuestionDesk::onMarkWrong(const DemoRequest &req)
{
    const QString bad = req.missingInt({QStringLiteral("counselor_id"), QStringLiteral("question_id"), QStringLiteral("type")});
    if (!bad.isEmpty())
        return missing(bad);
    const int teacher = intOf(req, QStringLiteral("counselor_id"));
    const int type = intOf(req, QStringLiteral("type"));
    if (type != 0 && type != 1)
        return DemoReply::badRequest(QStringLiteral("参数错误: type"));
    const int index = questionIndex(intOf(req, QStringLiteral("question_id")));
    if (index < 0)
        return DemoReply::fail(QStringLiteral("问题不存在"));
    QJsonArray marks = m_questions.at(index).value(kMarks).toArray();
    // QJsonArray::contains compares JSON values, so the int id matches a stored number of the same
    // value.
    const bool marked = marks.contains(teacher);
    if (type == 1) {
        if (marked)
            return DemoReply::fail(QStringLiteral("您已经标记过了"));
        // With three marks present, a fourth teacher is refused; once one is withdrawn, the slot
        // opens again.
        if (marks.size() >= 3)
            return DemoReply::fail(QStringLiteral("来晚一步，别人已经抢先标记了"));
        marks.append(teacher);
    } else {
        if (!marked)
            return DemoReply::fail(QStringLiteral("您还没有标记"));
        // Walking backwards keeps removeAt from skipping the element that slides into the removed
        // slot, so every copy goes: [5, 9, 5] without 5 leaves [9].
        for (int i = marks.size() - 1; i >= 0; --i) {
            if (marks.at(i).toInt() == teacher)
                marks.removeAt(i);
        }
    }
    // marks is a copy of the stored array, so it has to be written back for the change to stick.
    m_questions[index].insert(kMarks, marks);
    QJsonObject out = questionJson(m_questions.at(index), teacher);
    out.insert(QStringLiteral("type"), type);
    return DemoReply::ok(out);
}
