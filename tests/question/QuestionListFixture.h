/*
 * Builds test inputs for the question list form: JSON question records and waiting-list replies
 * shaped like the demo school's answers, plus QuestionItems parsed from those records. Readers
 * pull ids, the current row, tray texts and the played sound back out of views, forms and signal
 * spies. QuestionListFixture keeps the demo server and the signed-in user, and hands out list
 * forms whose first refresh has ended; the caller owns each form through the returned unique_ptr.
 */
#pragma once

// Shared set-up of the question list's tests: the demo school's answers as
// the list form reads them, the rows a view holds, and a list form whose
// first waiting list has arrived.

#include "QuestionDeskApp.h"
#include "QuestionItemListForm.h"
#include "QuestionListForm.h"

#include <QAudioDeviceInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QSignalSpy>
#include <QSoundEffect>
#include <memory>

inline const QString kWaitList = QStringLiteral("/api/oas/questionlist/waitforquestionlist");
inline const QString kSolvedList = QStringLiteral("/api/oas/questionlist/getmysolvedquestionlist");
inline const QString kGetQuestion = QStringLiteral("/api/oas/question/getquestion");
inline const QString kSetOnOff = QStringLiteral("/api/oas/question/setonoff");
inline const QString kNewNotice = QStringLiteral("您有一道新的问题需要回答!");
inline const QString kReAskNotice = QStringLiteral("老师，有同学追问啦!");

// The student id comes from the last two digits of the question id, so question 5004 gets student
// 200104.
inline QJsonObject question(int id, int status, int lastIncrease = 0, int talkType = 1, int msgStatus = 1)
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("stu_id"), 200100 + id % 100},
        {QStringLiteral("nick_name"), QStringLiteral("学生%1").arg(id)},
        {QStringLiteral("status"), status},
        {QStringLiteral("ctime_format"), QStringLiteral("2026-12-12 08:00")},
        {QStringLiteral("last_increase_id"), lastIncrease},
        {QStringLiteral("last_talk_type"), talkType},
        {QStringLiteral("last_msg_status"), msgStatus},
    };
}

// Goes through question() so that QuestionItem::fromJson fills the fields, as it does for the
// school's replies.
inline QuestionItem item(int id, int status, int lastIncrease = 0, int talkType = 1, int msgStatus = 1)
{
    QuestionItem q;
    q.fromJson(question(id, status, lastIncrease, talkType, msgStatus));
    return q;
}

// A waiting-list reply: the teacher's current, re-asked and delayed lists
// and the counters.
inline QJsonObject waitList(const QJsonArray &reply, const QJsonArray &reAsk = QJsonArray(), int notAdopted = 0)
{
    // Only the reply and re-ask lists and the not-adopted counter can be set; the delayed list and
    // the other counters are always empty or zero.
    return QJsonObject{
        {QStringLiteral("replyQuestionList"), reply},
        {QStringLiteral("continueAskQuestionList"), reAsk},
        {QStringLiteral("delayQuestionList"), QJsonArray()},
        {QStringLiteral("theNumberOfNotAdoptQuestion"), notAdopted},
        {QStringLiteral("theNumberOfOldQuestion"), 0},
        {QStringLiteral("theNumberOfQuestion"), 0},
        {QStringLiteral("theNumberOfDailyFinishQuestion"), 0},
        {QStringLiteral("theNumberOfFinishQuestionByTeacher"), 0},
        {QStringLiteral("theNumberOfRejectQuestion"), 0},
        {QStringLiteral("theNumberOfDelayQuestion"), 0},
    };
}

inline QStringList trayTexts(const QSignalSpy &spy)
{
    QStringList texts;
    // Each recorded signal call carries the text as its second argument, at index 1.
    for (const QList<QVariant> &call : spy)
        texts << call.at(1).toString();
    return texts;
}

inline QString soundFile(const QuestionListForm &form)
{
    // The player gets the file only when there is somewhere to play it.
    const QString played = form.soundPlayer()->source().toLocalFile();
    if (QAudioDeviceInfo::defaultOutputDevice().isNull())
        return played.isEmpty() ? form.lastSound() : QStringLiteral("played without a device");
    return played == form.lastSound() ? played : QStringLiteral("played another file");
}

inline QList<int> ids(const QuestionItemListForm &view)
{
    QList<int> out;
    for (const QuestionItem &q : view.questionList())
        out << q.id;
    return out;
}

inline int currentId(const QuestionItemListForm &view)
{
    QuestionItem q;
    // A negative result from currentQuestion means no current row, which gives -1.
    return view.currentQuestion(q) >= 0 ? q.id : -1;
}

inline QList<QuestionItem> itemsOf(const QList<int> &ids)
{
    QList<QuestionItem> list;
    // Every question is built with status 6 and the default last-message fields.
    for (int id : ids)
        list << item(id, 6);
    return list;
}

// The ids the rows of the view's model carry, in row order.
inline QList<int> rowIds(const QuestionItemListForm &view)
{
    QList<int> out;
    const QAbstractItemModel *model = view.listView()->model();
    // Reads IdRole from column 0 of each row, so the order follows the model rather than
    // questionList().
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row, 0).data(QuestionItemListForm::IdRole).toInt();
    return out;
}

class QuestionListFixture : public QObject
{
public:
    QuestionListFixture(DemoServer *server, Login *login) : m_server(server), m_user(login->userInfo()) {}

protected:
    DemoServer *m_server;
    UserInfo *m_user;

    // A list form whose first waiting list has arrived.
    std::unique_ptr<QuestionListForm> startedForm()
    {
        auto form = std::make_unique<QuestionListForm>();
        form->resize(330, 700);
        // The QTRY macros return from the enclosing function when they fail, so they sit in a
        // lambda returning void; on a timeout the failure is recorded and the form is still
        // returned.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!form->isRefreshing(), 20000); }();
        return form;
    }
};
