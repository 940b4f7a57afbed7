#include "FileCache.h"
#include "FileDownloader.h"
#include "LoadingDialog.h"
#include "MessageBoxAnswer.h"
#include "NetQuestionHelper.h"
#include "QuestionDeskApp.h"
#include "QuestionItemForm.h"
#include "QuestionItemListForm.h"
#include "QuestionLastMsgForm.h"
#include "QuestionListForm.h"

#include <QAudioDeviceInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <memory>

namespace {

const QString kWaitList = QStringLiteral("/api/oas/questionlist/waitforquestionlist");
const QString kSolvedList = QStringLiteral("/api/oas/questionlist/getmysolvedquestionlist");
const QString kGetQuestion = QStringLiteral("/api/oas/question/getquestion");
const QString kSetOnOff = QStringLiteral("/api/oas/question/setonoff");
const QString kNewNotice = QStringLiteral("您有一道新的问题需要回答!");
const QString kReAskNotice = QStringLiteral("老师，有同学追问啦!");

QJsonObject question(int id, int status, int lastIncrease = 0, int talkType = 1, int msgStatus = 1)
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

QuestionItem item(int id, int status, int lastIncrease = 0, int talkType = 1, int msgStatus = 1)
{
    QuestionItem q;
    q.fromJson(question(id, status, lastIncrease, talkType, msgStatus));
    return q;
}

// A waiting-list reply: the teacher's current, re-asked and delayed lists
// and the counters.
QJsonObject waitList(const QJsonArray &reply, const QJsonArray &reAsk = QJsonArray(), int notAdopted = 0)
{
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

QStringList trayTexts(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &call : spy)
        texts << call.at(1).toString();
    return texts;
}

QString soundFile(const QuestionListForm &form)
{
    // The player gets the file only when there is somewhere to play it.
    const QString played = form.soundPlayer()->media().request().url().toLocalFile();
    if (QAudioDeviceInfo::defaultOutputDevice().isNull())
        return played.isEmpty() ? form.lastSound() : QStringLiteral("played without a device");
    return played == form.lastSound() ? played : QStringLiteral("played another file");
}

QList<int> ids(const QuestionItemListForm &view)
{
    QList<int> out;
    for (const QuestionItem &q : view.questionList())
        out << q.id;
    return out;
}

int currentId(const QuestionItemListForm &view)
{
    QuestionItem q;
    return view.currentQuestion(q) >= 0 ? q.id : -1;
}

} // namespace

class TstQuestionListForm : public QObject
{
    Q_OBJECT

public:
    TstQuestionListForm(DemoServer *server, Login *login) : m_server(server), m_user(login->userInfo()) {}

private:
    DemoServer *m_server;
    UserInfo *m_user;

    // A list form whose first waiting list has arrived.
    std::unique_ptr<QuestionListForm> startedForm()
    {
        auto form = std::make_unique<QuestionListForm>();
        form->resize(330, 700);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!form->isRefreshing(), 20000); }();
        return form;
    }

private slots:
    void pollsTheWaitingListWithStatistics()
    {
        m_server->clearRequests();
        QuestionListForm form;
        QSignalSpy stats(&form, &QuestionListForm::sigShowStatisticInfo);
        QVERIFY(form.isRefreshing());
        QCOMPARE(form.listTimer()->interval(), 40000);
        QVERIFY(form.listTimer()->isActive());
        QCOMPARE(form.listTimer()->property("isStopped").toString(), QStringLiteral("started"));
        QCOMPARE(form.messageTimer()->interval(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(stats.size(), 1, 20000);
        const QJsonArray asked = m_server->requests(kWaitList);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(DemoServer::fieldNames(asked.at(0).toObject()), QStringList{QStringLiteral("teacher_id")});
        QCOMPARE(DemoServer::field(asked.at(0).toObject(), QStringLiteral("teacher_id")), QStringLiteral("10086"));
        QVERIFY(QRegularExpression(QStringLiteral("^学生提交题目总量：\\d+   组内共答：\\d+   剩余可答：\\d+   "
                                                  "组总驳回：\\d+   组总延时：\\d+   $"))
                    .match(stats.at(0).at(0).toString())
                    .hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^今日我答：\\d+   组内遗留：\\d+   $"))
                    .match(stats.at(0).at(1).toString())
                    .hasMatch());
        // The demo teacher's current, re-asked and delayed questions, in that order.
        QTRY_COMPARE(ids(*form.needReplyList()), (QList<int>{5001, 5002, 5003, 5004, 5005, 5006}));
        QVERIFY(form.needReplyList()->findChild<QPushButton *>(QStringLiteral("btnFresh"))->isEnabled());

        // Counters may come as numbers or numeric texts.
        QJsonObject data = waitList(QJsonArray());
        data.insert(QStringLiteral("theNumberOfQuestion"), QStringLiteral("120"));
        data.insert(QStringLiteral("theNumberOfDailyFinishQuestion"), 45.0);
        data.insert(QStringLiteral("theNumberOfNotAdoptQuestion"), QStringLiteral("12"));
        data.insert(QStringLiteral("theNumberOfRejectQuestion"), QStringLiteral("3"));
        data.insert(QStringLiteral("theNumberOfDelayQuestion"), 2);
        data.insert(QStringLiteral("theNumberOfFinishQuestionByTeacher"), QStringLiteral("7"));
        data.insert(QStringLiteral("theNumberOfOldQuestion"), 1);
        form.onLoadNeedReplyListFinished(true, data, QString());
        QCOMPARE(stats.size(), 2);
        QCOMPARE(stats.at(1).at(0).toString(),
                 QStringLiteral("学生提交题目总量：120   组内共答：45   剩余可答：12   组总驳回：3   组总延时：2   "));
        QCOMPARE(stats.at(1).at(1).toString(), QStringLiteral("今日我答：7   组内遗留：1   "));

        // A manual refresh asks again at once and shows that it is busy.
        m_server->clearRequests();
        form.needReplyList()->findChild<QPushButton *>(QStringLiteral("btnFresh"))->click();
        QVERIFY(form.isRefreshing());
        QCOMPARE(form.needReplyList()->findChild<QPushButton *>(QStringLiteral("btnFresh"))->text(),
                 QStringLiteral("正在刷新"));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests(kWaitList).size(), 1, 20000);
        QTRY_VERIFY(!form.isRefreshing());
    }

    void newQuestionSoundsOnlyAfterTheFirstList()
    {
        auto *form = new QuestionListForm;
        QSignalSpy tray(form, &QuestionListForm::showSystemTrayMsg);
        QSignalSpy tips(form, &QuestionListForm::hasNewTips);
        QTRY_VERIFY_WITH_TIMEOUT(!form->isRefreshing(), 20000);
        // The first list holds a current question: no new-question notice.
        QVERIFY(!trayTexts(tray).contains(kNewNotice));
        QVERIFY(!soundFile(*form).endsWith(QStringLiteral("questiontips.wav")));
        tray.clear();
        tips.clear();
        form->onLoadNeedReplyListFinished(true, waitList({question(5001, 2)}), QString());
        QCOMPARE(tray.size(), 0);
        form->onLoadNeedReplyListFinished(true, waitList({question(5009, 2)}), QString());
        QCOMPARE(tray.size(), 1);
        QCOMPARE(tray.at(0), (QList<QVariant>{QStringLiteral("提示"), kNewNotice, -1}));
        QCOMPARE(tips.size(), 1);
        QCOMPARE(soundFile(*form), QStringLiteral(KIV_APP_DIR "/mediaresource/questiontips.wav"));
        QVERIFY(QFile::exists(soundFile(*form)));
        delete form;
    }

    void reAskAnnouncedOncePerIncreaseAndForgottenByTheMessagePoll()
    {
        auto form = startedForm();
        QSignalSpy tray(form.get(), &QuestionListForm::showSystemTrayMsg);
        const QJsonArray reAsked{question(7002, 4, 5, 2, 0)};
        form->onLoadNeedReplyListFinished(true, waitList(QJsonArray(), reAsked), QString());
        QVERIFY(form->hasReAskMark(7002));
        QCOMPARE(trayTexts(tray), QStringList{kReAskNotice});
        QCOMPARE(soundFile(*form), QStringLiteral(KIV_APP_DIR "/mediaresource/newreasktips.wav"));
        form->onLoadNeedReplyListFinished(true, waitList(QJsonArray(), reAsked), QString());
        QCOMPARE(tray.size(), 1);
        const QJsonArray higher{question(7002, 4, 6, 2, 0)};
        form->onLoadNeedReplyListFinished(true, waitList(QJsonArray(), higher), QString());
        QCOMPARE(tray.size(), 2);
        form->onLoadNeedReplyListFinished(true, waitList(QJsonArray(), higher), QString());
        QCOMPARE(tray.size(), 2);

        // Messages of another request kind change nothing; the poll's own
        // messages of the question forget its mark.
        const QJsonObject messages{{QStringLiteral("data"), QJsonArray{QJsonObject{
                                                              {QStringLiteral("id"), QStringLiteral("990001")},
                                                              {QStringLiteral("question_id"), QStringLiteral("7002")},
                                                              {QStringLiteral("msg_increase_id"), QStringLiteral("6")},
                                                              {QStringLiteral("talker_type"), QStringLiteral("2")},
                                                              {QStringLiteral("content_type"), QStringLiteral("1")},
                                                              {QStringLiteral("content"), QStringLiteral("老师？")},
                                                          }}}};
        form->onLoadNewMessageFinished(true, messages, QString(), false);
        QVERIFY(form->hasReAskMark(7002));
        form->onLoadNewMessageFinished(true, messages, QString(), true);
        QVERIFY(!form->hasReAskMark(7002));
        form->onLoadNeedReplyListFinished(true, waitList(QJsonArray(), higher), QString());
        QCOMPARE(trayTexts(tray), (QStringList{kReAskNotice, kReAskNotice, kReAskNotice}));

        // A teacher's own last word, or a question not in a re-ask state, is no re-ask.
        form->onLoadNeedReplyListFinished(
            true, waitList({question(5001, 2, 9, 2, 0)}, {question(5003, 4, 9, 1, 0), question(5004, 6, 9, 2, 1)}),
            QString());
        QCOMPARE(tray.size(), 3);

        // Seen while the answered list shows, a re-ask lights the red dot.
        auto *dot = form->findChild<QLabel *>(QStringLiteral("redDot"));
        QVERIFY(dot && dot->isHidden());
        form->switchPage();
        QCOMPARE(form->currentPage(), 1);
        form->onLoadNeedReplyListFinished(true, waitList(QJsonArray(), higher), QString());
        QVERIFY(!dot->isHidden());
        form->switchPage();
        QVERIFY(dot->isHidden());
    }

    void autoPull_data()
    {
        QTest::addColumn<int>("answering");
        QTest::addColumn<bool>("replyEmpty");
        QTest::addColumn<int>("notAdopted");
        QTest::addColumn<int>("pulls");

        QTest::newRow("all three") << 1 << true << 5 << 1;
        QTest::newRow("left as text") << 1 << true << -1 << 1;
        QTest::newRow("not taking orders") << 0 << true << 5 << 0;
        QTest::newRow("has a current question") << 1 << false << 5 << 0;
        QTest::newRow("none left") << 1 << true << 0 << 0;
    }

    void autoPull()
    {
        QFETCH(int, answering);
        QFETCH(bool, replyEmpty);
        QFETCH(int, notAdopted);
        QFETCH(int, pulls);

        auto form = startedForm();
        QSignalSpy answered(NetQuestionHelper::instance(), &NetQuestionHelper::getQuestionFinished);
        const int saved = m_user->answering_status;
        m_user->answering_status = answering;
        m_server->clearRequests();
        QJsonObject data = waitList(replyEmpty ? QJsonArray() : QJsonArray{question(5001, 2)}, QJsonArray(),
                                    qMax(0, notAdopted));
        if (notAdopted < 0)
            data.insert(QStringLiteral("theNumberOfNotAdoptQuestion"), QStringLiteral("4"));
        // Two lists before the first pull answers still make one pull.
        form->onLoadNeedReplyListFinished(true, data, QString());
        form->onLoadNeedReplyListFinished(true, data, QString());
        if (pulls) {
            QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 20000);
            QCOMPARE(m_server->requests(kGetQuestion).size(), 1);
            // The demo teacher still has a question, so the pull fails and
            // pulling is allowed again.
            QVERIFY(!answered.at(0).at(0).toBool());
            form->onLoadNeedReplyListFinished(true, data, QString());
            QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 2, 20000);
            QCOMPARE(m_server->requests(kGetQuestion).size(), 2);
        } else {
            QTest::qWait(300);
            QCOMPARE(m_server->requests(kGetQuestion).size(), 0);
        }
        m_user->answering_status = saved;
    }

    void takeOrderSwitch()
    {
        auto form = startedForm();
        auto *button = form->needReplyList()->findChild<QPushButton *>(QStringLiteral("btnTakeOrder"));
        QCOMPARE(m_user->answering_status, 1);
        QCOMPARE(button->text(), QStringLiteral("关闭接单"));
        QSignalSpy replies(NetQuestionHelper::instance(), &NetQuestionHelper::setQuestionTakeOrderFinished);
        button->click();
        QVERIFY(LoadingDialog::existing() && LoadingDialog::existing()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, 20000);
        QCOMPARE(button->text(), QStringLiteral("开始接单"));
        QCOMPARE(m_user->answering_status, 0);
        QVERIFY(!LoadingDialog::existing()->isVisible());
        button->click();
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 2, 20000);
        QCOMPARE(button->text(), QStringLiteral("关闭接单"));
        QCOMPARE(m_user->answering_status, 1);

        // Answers that carry the state as text count too.
        form->onSetQuestionTakeOrderFinished(true, QJsonObject{{QStringLiteral("answer_status"), QStringLiteral("0")}},
                                             QString());
        QCOMPARE(button->text(), QStringLiteral("开始接单"));
        form->onSetQuestionTakeOrderFinished(true, QJsonObject{{QStringLiteral("answer_status"), QStringLiteral("1")}},
                                             QString());
        QCOMPARE(button->text(), QStringLiteral("关闭接单"));
        // Only an explicit off from the status check turns the switch off.
        form->onGetTakeOrderStatusFinished(true, QJsonObject{{QStringLiteral("answering_status"), QStringLiteral("1")}},
                                           QString());
        QCOMPARE(button->text(), QStringLiteral("关闭接单"));
        form->onGetTakeOrderStatusFinished(true, QJsonObject{{QStringLiteral("answering_status"), 0}}, QString());
        QCOMPARE(button->text(), QStringLiteral("开始接单"));
        QCOMPARE(m_user->answering_status, 0);
        m_user->answering_status = 1;
    }

    void takeOrderFailureOffersRetry()
    {
        auto form = startedForm();
        const int teacher = m_user->teacherId;
        m_user->teacherId = 99999;
        m_server->clearRequests();
        auto *button = form->needReplyList()->findChild<QPushButton *>(QStringLiteral("btnTakeOrder"));
        const QString before = button->text();
        MessageBoxAnswer retry(QStringLiteral("重试"));
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(retry.answered, 20000);
        QCOMPARE(retry.title, QStringLiteral("提示"));
        QCOMPARE(retry.text, QStringLiteral("操作失败：教师不存在"));
        QCOMPARE(retry.buttons, (QStringList{QStringLiteral("重试"), QStringLiteral("取消")}));
        MessageBoxAnswer cancel(QStringLiteral("取消"));
        QTRY_VERIFY_WITH_TIMEOUT(cancel.answered, 20000);
        QCOMPARE(m_server->requests(kSetOnOff).size(), 2);
        QTest::qWait(200);
        QCOMPARE(m_server->requests(kSetOnOff).size(), 2);
        QCOMPARE(button->text(), before);
        m_user->teacherId = teacher;
    }

    void moreAsksForThreeMoreAndAtLeastTen_data()
    {
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("offset");
        QTest::newRow("4 shown") << 4 << "10";
        QTest::newRow("20 shown") << 20 << "23";
    }

    void moreAsksForThreeMoreAndAtLeastTen()
    {
        QFETCH(int, shown);
        QFETCH(QString, offset);
        auto form = startedForm();
        QList<QuestionItem> list;
        for (int i = 0; i < shown; ++i)
            list << item(6000 + i, 3);
        form->myReplyList()->setQuestionList(list, -1);
        m_server->clearRequests();
        QSignalSpy replies(NetQuestionHelper::instance(), &NetQuestionHelper::loadMyReplyListFinished);
        form->myReplyList()->findChild<QPushButton *>(QStringLiteral("btnMore"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests(kSolvedList).size(), 1, 20000);
        const QJsonObject asked = m_server->requests(kSolvedList).at(0).toObject();
        QCOMPARE(DemoServer::field(asked, QStringLiteral("page")), QStringLiteral("1"));
        QCOMPARE(DemoServer::field(asked, QStringLiteral("offset")), offset);
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, 20000);
        const int total = replies.at(0).at(1).value<QJsonValue>().toObject().value(QStringLiteral("total")).toInt();
        const int received = qMin(offset.toInt(), total);
        QVERIFY(received > 0);
        QCOMPARE(form->myReplyList()->questionList().size(), received);
        QCOMPARE(form->myReplyList()->findChild<QLabel *>(QStringLiteral("labelTop"))->text(),
                 QStringLiteral("我已回答完 <span style=\"color:#ff0000;\">%1</span> 道题").arg(received));
        QCOMPARE(m_server->requests(kWaitList).size(), 0);
    }

    void emptyWaitingListClearsTheDetail()
    {
        auto form = startedForm();
        QSignalSpy cleared(form.get(), &QuestionListForm::clearContent);
        form->onLoadNeedReplyListFinished(true, waitList(QJsonArray()), QString());
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(form->needReplyList()->questionList().size(), 0);
        QCOMPARE(currentId(*form->needReplyList()), -1);
    }

    void flushSwitch()
    {
        auto form = startedForm();
        form->onStopFlushQuestionList();
        QVERIFY(!form->listTimer()->isActive());
        QCOMPARE(form->listTimer()->property("isStopped").toString(), QStringLiteral("stopped"));
        // A refresh while paused keeps the poll paused.
        form->onShotNeedReplyList();
        QVERIFY(!form->listTimer()->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!form->isRefreshing(), 20000);
        form->onStartFlushQuestionList();
        QVERIFY(form->isRefreshing());
        QVERIFY(form->listTimer()->isActive());
        QCOMPARE(form->listTimer()->property("isStopped").toString(), QStringLiteral("started"));
        QTRY_VERIFY_WITH_TIMEOUT(!form->isRefreshing(), 20000);
    }

    void rowsKeepOrRestoreTheSelection()
    {
        QuestionItemListForm view;
        view.resize(320, 600);
        QSignalSpy selected(&view, &QuestionItemListForm::itemSelected);
        view.setQuestionList({item(1, 2), item(2, 4), item(3, 7)}, -1);
        QCOMPARE(currentId(view), 1);
        view.selectQuestionById(3);
        QCOMPARE(currentId(view), 3);
        // The selected question moved: it stays selected.
        view.setQuestionList({item(3, 7), item(4, 2), item(1, 2)}, -1);
        QCOMPARE(currentId(view), 3);
        // An explicit id wins.
        view.setQuestionList({item(3, 7), item(4, 2), item(1, 2)}, 4);
        QCOMPARE(currentId(view), 4);
        // Without the remembered question the first row is taken.
        view.setQuestionList({item(7, 2), item(8, 2)}, -1);
        QCOMPARE(currentId(view), 7);
        view.setQuestionList({}, -1);
        QCOMPARE(currentId(view), -1);
        QVERIFY(selected.size() >= 4);
    }

    void rowClickOnlySelectsWhenThePageAllows()
    {
        QuestionItemListForm view;
        view.resize(320, 600);
        view.setQuestionList({item(1, 2), item(2, 3)}, -1);
        bool allow = false;
        int asked = 0;
        connect(&view, &QuestionItemListForm::itemClicked, this, [&](QuestionItem *q, bool &accept) {
            ++asked;
            QCOMPARE(q->id, 2);
            accept = allow;
        });
        QTest::mouseClick(view.card(1), Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(currentId(view), 1);
        allow = true;
        QTest::mouseClick(view.card(1), Qt::LeftButton);
        QCOMPARE(currentId(view), 2);
    }

    void cardMarks_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("talkType");
        QTest::addColumn<int>("msgStatus");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("selectedMark");

        const QString claim = QStringLiteral(":/question/question/question_claim.png");
        const QString reAsk = QStringLiteral(":/question/question/question_re_inquiry.png");
        const QString delay = QStringLiteral(":/question/question/question_delay.png");
        const QString delayReAsk = QStringLiteral(":/question/question/question_delay_reask.png");
        QTest::newRow("claimed") << 2 << 1 << 1 << claim << claim;
        QTest::newRow("claimed 6") << 6 << 2 << 0 << claim << claim;
        QTest::newRow("re-asked") << 4 << 2 << 0 << reAsk << QString();
        QTest::newRow("re-ask answered") << 4 << 1 << 1 << QString() << QString();
        QTest::newRow("delayed") << 7 << 1 << 1 << delay << delay;
        QTest::newRow("delayed re-ask") << 7 << 2 << 0 << delayReAsk << delay;
        QTest::newRow("finished") << 3 << 2 << 0 << QString() << QString();
    }

    void cardMarks()
    {
        QFETCH(int, status);
        QFETCH(int, talkType);
        QFETCH(int, msgStatus);
        QFETCH(QString, mark);
        QFETCH(QString, selectedMark);

        QuestionItemListForm view;
        view.resize(320, 600);
        QuestionItem q = item(42, status, 3, talkType, msgStatus);
        q.recommend_answer = QStringLiteral("x");
        view.setQuestionList({item(41, 3), q}, 41);
        QuestionItemForm *card = view.card(1);
        QCOMPARE(card->statusLabel()->property("mark").toString(), mark);
        QCOMPARE(card->statusLabel()->pixmap() && !card->statusLabel()->pixmap()->isNull(), !mark.isEmpty());
        QVERIFY(!card->findChild<QPushButton *>(QStringLiteral("btnHaveSulution"))->isHidden());
        QVERIFY(view.card(0)->findChild<QPushButton *>(QStringLiteral("btnHaveSulution"))->isHidden());
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("idLabel"))->text(), QStringLiteral("问题 42"));
        view.selectQuestionById(42);
        QCOMPARE(card->statusLabel()->property("mark").toString(), selectedMark);
    }

    void cardPictures()
    {
        FileCache *cache = FileCache::instance();
        QVERIFY(cache);
        // A picture that cannot be fetched leaves no partial file behind.
        {
            QuestionItemForm card;
            QuestionItem q = item(77, 2);
            q.pic_url = m_server->url(QStringLiteral("/media/no-such-picture.png")).toString();
            QSignalSpy done(card.findChild<FileDownloader *>(), &FileDownloader::result);
            card.setQuestion(q);
            QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 20000);
            QVERIFY(!done.at(0).at(0).toBool());
            const QString path = cache->filePath(q.pic_url);
            QVERIFY(!QFile::exists(path + QStringLiteral(".temp")));
            QVERIFY(!QFile::exists(path));
            QVERIFY(!card.hasPicture());
            QCOMPARE(card.statusLabel()->property("mark").toString(),
                     QStringLiteral(":/question/question/question_claim.png"));
        }
        // A cached file that no longer loads as a picture is fetched again.
        {
            QuestionItemForm card;
            QuestionItem q = item(78, 4, 3, 2, 0);
            q.xueba_answer = QStringLiteral("x");
            q.pic_url = m_server->url(QStringLiteral("/media/q01.png")).toString();
            QVERIFY(cache->save(q.pic_url, "not a picture"));
            QVERIFY(cache->contains(q.pic_url));
            QSignalSpy done(card.findChild<FileDownloader *>(), &FileDownloader::result);
            card.setQuestion(q);
            QVERIFY(!card.findChild<QPushButton *>(QStringLiteral("btnHaveSulution"))->isHidden());
            QCOMPARE(card.statusLabel()->property("mark").toString(),
                     QStringLiteral(":/question/question/question_re_inquiry.png"));
            QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 20000);
            QVERIFY(done.at(0).at(0).toBool());
            QVERIFY(card.hasPicture());
            QVERIFY(QPixmap(cache->filePath(q.pic_url)).width() > 0);
        }
    }

    void lastMessagePopup()
    {
        QuestionLastMsgForm popup;
        QCOMPARE(popup.size(), QSize(440, 205));
        popup.setMessage(QString());
        QCOMPARE(popup.message(), QStringLiteral("没有消息哦~"));
        popup.setMessage(QStringLiteral("老师，这一步为什么要移项？"));
        QCOMPARE(popup.message(), QStringLiteral("老师，这一步为什么要移项？"));
    }
};

QUESTION_DESK_TEST_MAIN(TstQuestionListForm)
#include "tst_questionlistform.moc"
