#pragma once

// Shared set-up of the question desk's detail-side tests: chat messages made
// in one line, stored in the local store, and the demo school's chats
// fetched into the store as the desk's poll would.

#include "DemoTroubleRequest.h"
#include "MessageBoxAnswer.h"
#include "../shell/ShellFormsApp.h"

#include "Database.h"
#include "NetQuestionHelper.h"
#include "QuestionChatMsgItem.h"
#include "QuestionItem.h"
#include "QuestionMessageManager.h"

#include <QJsonArray>
#include <QSignalSpy>

// Gives this test a database file of its own (tests run side by side and the
// program's default file is shared by every test of the build); true when
// the store uses it. Call before anything opens the database.
inline bool useOwnDatabase()
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pavik_1.1.db"));
    return Database::instance(path)->path() == path;
}

inline QuestionChatMsgItem chatMessage(int id, int questionId, int increase, int talker, int type,
                                       const QString &content, int status = 0)
{
    QuestionChatMsgItem m;
    m.id = id;
    m.question_id = questionId;
    m.msg_increase_id = increase;
    m.talk_id = talker == 1 ? 10086 : 200108;
    m.talker_type = talker;
    m.content_type = type;
    m.content = content;
    m.content_length = type == 2 ? 5 : 0;
    m.status = status;
    m.talker_name = talker == 1 ? QStringLiteral("王晓雯") : QStringLiteral("徐若曦");
    m.ctime_format = QStringLiteral("2019-03-27 12:58:%1").arg(increase % 60, 2, 10, QLatin1Char('0'));
    return m;
}

inline void storeMessages(QList<QuestionChatMsgItem> messages)
{
    QuestionMessageManager::instance()->saveMessages(&messages);
}

// Loads a demo question's whole chat into the local store.
inline bool fetchChat(int questionId)
{
    NetQuestionHelper *net = NetQuestionHelper::instance();
    for (int round = 0; round < 20; ++round) {
        QSignalSpy spy(net, &NetQuestionHelper::loadQuestionMsgFinished);
        net->loadQuestionMsg(questionId, 1, QuestionMessageManager::instance()->maxMsgIncreaseId(questionId), false);
        if (!spy.wait(20000) || !spy.first().at(0).toBool())
            return false;
        QList<QuestionChatMsgItem> batch;
        for (const QJsonValue &v : spy.first().at(1).toJsonValue().toObject().value(QStringLiteral("data")).toArray()) {
            QuestionChatMsgItem m;
            m.fromJson(v.toObject());
            batch.append(m);
        }
        if (batch.isEmpty())
            return true;
        std::sort(batch.begin(), batch.end());
        QuestionMessageManager::instance()->saveMessages(&batch);
    }
    return true;
}

inline QuestionItem questionRecord(int id, int status, int studentId = 200108)
{
    QuestionItem q;
    q.id = id;
    q.status = status;
    q.stu_id = studentId;
    return q;
}
