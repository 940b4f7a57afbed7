#pragma once

#include "DemoRoutes.h"
#include "DemoTeacherDesk.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVector>
#include <optional>

class DemoSchool;
class DemoServices;

// The question desk's back end: questions, their chats, taking orders,
// finishing, rejecting, shifting, delaying, labels and recommended answers;
// the teacher's side that needs no question is DemoTeacherDesk's. Message
// objects leave the server with every integer written as a JSON string, as
// the desk expects. The teacher's acts on a question live in
// DemoQuestionTeacherActions.cpp, the lively school in DemoQuestionLively.cpp.
class DemoQuestionDesk
{
public:
    DemoQuestionDesk(DemoSchool *school, DemoServices *services);

    bool load(const QString &dataDir, QString *error);
    void addRoutes(DemoRoutes *routes);

    // A student writes in a question's chat (the demo's own control path).
    DemoReply studentMessage(const DemoRequest &req);
    // The student takes back a message (msg_increase_id; the newest of the
    // student's messages when not given).
    DemoReply studentRevoke(const DemoRequest &req);

    // A lively school: students answer the teacher's messages after a while
    // and new questions arrive in the pool now and then.
    void setLively(bool lively) { m_lively = lively; }
    // The waiting list's figures are a large school's: a million more of each.
    void setLargeSchool(bool large) { m_figuresBase = large ? 1000000 : 0; }
    // Lets due student replies and arrivals happen; called before each request.
    void tick();
    // A lively school keeps the teacher who watches the waiting list busy:
    // a re-ask and a handed-out question follow soon after (DemoQuestionLively.cpp).
    void liven(const DemoRequest &req);

private:
    DemoReply onWaitList(const DemoRequest &req);
    DemoReply onSolvedList(const DemoRequest &req);
    DemoReply onDetail(const DemoRequest &req);
    DemoReply onTeacherMessage(const DemoRequest &req);
    DemoReply onResourceMessage(const DemoRequest &req);
    DemoReply onRevoke(const DemoRequest &req);
    DemoReply onReject(const DemoRequest &req);
    DemoReply onDeleteAnswer(const DemoRequest &req);
    DemoReply onShift(const DemoRequest &req);
    DemoReply onComplete(const DemoRequest &req);
    DemoReply onMessageList(const DemoRequest &req);
    DemoReply onSetLabel(const DemoRequest &req);
    DemoReply onGetQuestion(const DemoRequest &req);
    DemoReply onRecommendList(const DemoRequest &req);
    DemoReply onDelay(const DemoRequest &req);
    DemoReply onMarkWrong(const DemoRequest &req);

    // Reads teacher_id into *teacher; the reply to send instead when it is
    // missing, not a number or not a teacher of the school.
    std::optional<DemoReply> refuseTeacher(const DemoRequest &req, int *teacher) const;
    int questionIndex(int questionId) const;
    // Reads question_id into *questionId and its index into *index; the reply
    // to send instead when it is missing or names no question.
    std::optional<DemoReply> refuseQuestion(const DemoRequest &req, int *questionId, int *index) const;
    QJsonObject questionJson(const QJsonObject &question, int teacherId = 0) const;
    QJsonObject messageJson(const QJsonObject &message, bool withRefs = true) const;
    QJsonObject addMessage(int questionId, int talkerType, int talkId, int contentType,
                           const QString &content, int contentLength = 0,
                           const QString &thumb = QString(), int refQuestionId = 0,
                           const QJsonArray &refs = QJsonArray());
    void touch(int index);

    DemoSchool *m_school;
    DemoServices *m_services;
    DemoTeacherDesk m_teacherDesk;
    QVector<QJsonObject> m_questions;
    QVector<QJsonObject> m_messages;
    int m_nextMessageId = 1;
    bool m_lively = false;
    int m_figuresBase = 0;
    QVector<QPair<qint64, int>> m_pendingReplies;
    qint64 m_nextArrival = 0;
    int m_arrivals = 0;
    int m_watcher = 0;
    qint64 m_watchedSince = 0;
    int m_livelySteps = 0;
};
