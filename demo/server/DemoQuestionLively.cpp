/*
 * Plays a two-step scene for the first teacher seen fetching the waiting list, driven by liven on
 * later requests. After 5 seconds, the teacher's most recently finished question is reopened with
 * a student follow-up. After 45 seconds, the oldest pool question is handed to that teacher.
 * m_livelySteps records progress, so each step runs at most once.
 */
#include "DemoQuestionDesk.h"

#include "DemoRequest.h"
#include "DemoSchool.h"

#include <QDateTime>

namespace {
// After the first waiting list a teacher asks for: a student asks again
// about an answered question, then the school hands the teacher a new one.
const qint64 kReAskAfterMs = 5000;
const qint64 kHandOutAfterMs = 45000;
} // namespace

void DemoQuestionDesk::liven(const DemoRequest &req)
{
    if (!m_lively)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Until a teacher's waiting-list request arrives, calls only look for one; the call that
    // records the watcher does nothing else.
    if (m_watcher == 0) {
        bool ok = false;
        const int teacher = req.intValue(QStringLiteral("teacher_id"), &ok);
        if (req.path == QLatin1String("/api/oas/questionlist/waitforquestionlist") && ok
            && m_school->isTeacher(teacher)) {
            m_watcher = teacher;
            m_watchedSince = now;
        }
        return;
    }
    const qint64 watched = now - m_watchedSince;
    // Steps are checked only when requests come in, so their timing follows the requests. A step
    // that finds nothing to pick still counts as done.
    if (m_livelySteps == 0 && watched >= kReAskAfterMs) {
        ++m_livelySteps;
        // The teacher's most recently answered question is asked about again.
        int pick = -1;
        for (int i = 0; i < m_questions.size(); ++i) {
            const QJsonObject &q = m_questions.at(i);
            if (q.value(QStringLiteral("status")).toInt() == 3 && q.value(QStringLiteral("_finisher")).toInt() == m_watcher
                && (pick < 0 || q.value(QStringLiteral("modify_time")).toString().toLongLong()
                        > m_questions.at(pick).value(QStringLiteral("modify_time")).toString().toLongLong()))
                pick = i;
        }
        if (pick >= 0) {
            const int questionId = m_questions.at(pick).value(QStringLiteral("id")).toInt();
            addMessage(questionId, 2, m_questions.at(pick).value(QStringLiteral("stu_id")).toInt(), 1,
                       QStringLiteral("老师，我按您说的又算了一遍，结果还是不对，能再看看吗？"));
            // Status 4 under the watcher puts the question in that teacher's list of questions
            // asked again.
            m_questions[pick].insert(QStringLiteral("status"), 4);
            m_questions[pick].insert(QStringLiteral("_teacher"), m_watcher);
        }
    }
    if (m_livelySteps == 1 && watched >= kHandOutAfterMs) {
        ++m_livelySteps;
        // The oldest question of the pool becomes the teacher's current one,
        // listed first.
        int pick = -1;
        for (int i = 0; i < m_questions.size(); ++i) {
            const QJsonObject &q = m_questions.at(i);
            if (q.value(QStringLiteral("status")).toInt() == 0
                && (pick < 0 || q.value(QStringLiteral("create_time")).toString().toLongLong()
                        < m_questions.at(pick).value(QStringLiteral("create_time")).toString().toLongLong()))
                pick = i;
        }
        if (pick >= 0) {
            m_questions[pick].insert(QStringLiteral("status"), 2);
            m_questions[pick].insert(QStringLiteral("_teacher"), m_watcher);
            touch(pick);
            // onWaitList walks the questions in storage order, so moving this one to index 0 lists
            // it first.
            m_questions.move(pick, 0);
        }
    }
}
