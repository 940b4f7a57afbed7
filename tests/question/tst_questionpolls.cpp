#include "DemoTroubleRequest.h"
#include "NetBaseHelper.h"
#include "NetQuestionHelper.h"
#include "QuestionDeskApp.h"
#include "QuestionItemListForm.h"
#include "QuestionListForm.h"
#include "QuestionListFixture.h"
#include "QuestionMessageLoader.h"
#include "ToastForm.h"

#include <QJsonObject>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <algorithm>
#include <memory>
#include <utility>

namespace {

const QString kMessages = QStringLiteral("/api/oas/questionmsg/questionmsglist");
const QString kTimedOut = QStringLiteral("网络超时，请稍后重试");
// short enough for a test, long enough for the demo school's answers on a
// busy machine
const int kSilenceMs = 3000;

// the calls of a loader's signal for that question
int count(const QSignalSpy &spy, int questionId)
{
    return int(std::count_if(spy.begin(), spy.end(),
                             [questionId](const QList<QVariant> &call) { return call.at(0).toInt() == questionId; }));
}

} // namespace

// The desk's polls against a school that takes a request and never answers:
// each poll gives up after the silence limit, none is sent on top of one
// still waiting, and the next one after the school is back mends the list.
class TstQuestionPolls : public QuestionListFixture
{
    Q_OBJECT

public:
    using QuestionListFixture::QuestionListFixture;

private slots:
    void initTestCase() { NetBaseHelper::setSilenceLimit(kSilenceMs); }
    void cleanupTestCase() { NetBaseHelper::setSilenceLimit(NetBaseHelper::defaultSilenceLimitMs); }
    void cleanup() { QVERIFY(demoTrouble(m_server, kWaitList, QString()) && demoTrouble(m_server, kMessages, QString())); }

    void heldListPoll_data()
    {
        QTest::addColumn<int>("trigger");
        QTest::newRow("timer shot") << 0;
        QTest::newRow("polling resumed") << 2;
    }

    // A waiting-list poll sent by 立即刷新 and held by the school: the
    // desk's other reasons to poll send nothing on top of it; it ends with
    // the network timeout as the desk's other poll failures do; the list
    // stays, and the next poll mends it.
    void heldListPoll()
    {
        QFETCH(int, trigger);
        auto form = startedForm();
        auto *fresh = form->needReplyList()->findChild<QPushButton *>(QStringLiteral("btnFresh"));
        const QList<int> before = ids(*form->needReplyList());
        QVERIFY(!before.isEmpty());
        QVERIFY(demoTrouble(m_server, kWaitList, QStringLiteral("hold")));
        m_server->clearRequests();
        auto poll = [&] {
            if (trigger == 0)
                form->onShotNeedReplyList();
            else
                form->onStartFlushQuestionList();
        };

        fresh->click();
        QVERIFY(form->isRefreshing());
        QCOMPARE(fresh->text(), QStringLiteral("正在刷新"));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests(kWaitList).size(), 1, 20000);
        poll();
        poll();
        QTRY_VERIFY_WITH_TIMEOUT(!form->isRefreshing(), 20000);
        QCOMPARE(fresh->text(), QStringLiteral("立即刷新"));
        QVERIFY(fresh->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(form->findChildren<ToastForm *>().size(), 1, 20000);
        QCOMPARE(form->findChildren<ToastForm *>().first()->text(), QStringLiteral("刷新失败：") + kTimedOut);
        delete form->findChildren<ToastForm *>().first();
        QCOMPARE(m_server->requests(kWaitList).size(), 1); // none on top of the held one
        QCOMPARE(ids(*form->needReplyList()), before);

        QVERIFY(demoTrouble(m_server, kWaitList, QString()));
        poll();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests(kWaitList).size(), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!form->isRefreshing(), 20000);
        QCOMPARE(ids(*form->needReplyList()), before);
        QVERIFY(form->findChildren<ToastForm *>().isEmpty());
    }

    void changeDuringPollAsksOnceMore_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("pulled");
        QTest::newRow("delayed, held poll answered") << true << false;
        QTest::newRow("delayed, held poll timed out") << false << false;
        QTest::newRow("pulled, held poll answered") << true << true;
    }

    // Questions changed (one delayed, or one pulled) while a waiting-list
    // poll is held: nothing is sent on top of it; once it has ended,
    // answered or not, one more poll goes out for all the changes together,
    // and the list shows them.
    void changeDuringPollAsksOnceMore()
    {
        QFETCH(bool, answered);
        QFETCH(bool, pulled);
        auto form = startedForm();
        QuestionItemListForm *list = form->needReplyList();
        // the question the teacher holds at the top (pulled if there is none)
        QTRY_VERIFY_WITH_TIMEOUT(!form->isRefreshing() && !list->questionList().isEmpty()
                                     && list->questionList().first().status == 2,
                                 20000);
        const QuestionItem held = list->questionList().first();
        QVERIFY(ids(*list).size() > 1);
        // no question pulled by the list itself when it has none of the
        // teacher's: the polls counted are the changes' alone
        const int taking = std::exchange(m_user->answering_status, 0);
        auto restore = qScopeGuard([this, taking] { m_user->answering_status = taking; });
        NetQuestionHelper *net = NetQuestionHelper::instance();
        QSignalSpy delayed(net, &NetQuestionHelper::delayReplyFinished);
        auto delay = [&] {
            net->delayReply(held);
            QTRY_COMPARE_WITH_TIMEOUT(delayed.size(), 1, 20000);
            QVERIFY2(delayed.first().at(0).toBool(), qPrintable(delayed.first().at(2).toString()));
            form->onQuestionChanged(true);
        };
        if (pulled) {
            // the held question goes first, its list taken: the teacher may pull the next
            delay();
            QTRY_VERIFY_WITH_TIMEOUT(!form->isRefreshing() && ids(*list).first() != held.id, 20000);
        }
        // answered once the trouble is cleared, or held past the silence limit
        QVERIFY(answered ? demoTrouble(m_server, kWaitList, QStringLiteral("hold"))
                         : demoTrouble(m_server, kWaitList, QStringLiteral("hold"), 1, 4 * kSilenceMs));
        m_server->clearRequests();

        form->onShotNeedReplyList();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests(kWaitList).size(), 1, 20000);
        int pulledId = -1;
        if (pulled) {
            QSignalSpy got(net, &NetQuestionHelper::getQuestionFinished);
            net->getQuestion();
            QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 20000);
            QVERIFY2(got.first().at(0).toBool(), qPrintable(got.first().at(2).toString()));
            pulledId = got.first().at(1).toJsonValue().toObject().value(QStringLiteral("id")).toInt();
            QVERIFY(pulledId > 0);
        } else {
            delay();
            form->onQuestionChanged(true);
        }
        QVERIFY(form->isRefreshing());
        QCOMPARE(m_server->requests(kWaitList).size(), 1); // none on top of the held one

        if (answered) {
            QVERIFY(demoTrouble(m_server, kWaitList, QString()));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(form->findChildren<ToastForm *>().size(), 1, 20000);
            QCOMPARE(form->findChildren<ToastForm *>().first()->text(), QStringLiteral("刷新失败：") + kTimedOut);
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_server->requests(kWaitList).size() == 2 && !form->isRefreshing(), 20000);
        QCOMPARE(m_server->requests(kWaitList).size(), 2); // one for all the changes
        // the question delayed stays in the list, no longer the one at the top
        QVERIFY(ids(*list).contains(held.id));
        QVERIFY(ids(*list).first() != held.id);
        if (pulled) {
            QCOMPARE(ids(*list).first(), pulledId);
            QCOMPARE(list->questionList().first().status, 2);
        }
    }

    // A held chat poll fails with the network timeout; another poll of the
    // same question waits for it and goes out once it has ended.
    void heldChatPoll()
    {
        auto form = startedForm();
        form->messageTimer()->stop();
        // a question the form does not poll itself
        QuestionItem shown;
        QVERIFY(form->needReplyList()->currentQuestion(shown) >= 0);
        QVERIFY(form->needReplyList()->questionList().size() > 1);
        const int id = form->needReplyList()->questionList().last().id;
        QVERIFY(id != shown.id);
        QuestionMessageLoader *loader = form->messageLoader();
        QSignalSpy loaded(loader, &QuestionMessageLoader::loaded);
        QSignalSpy failed(loader, &QuestionMessageLoader::failed);
        QVERIFY(demoTrouble(m_server, kMessages, QStringLiteral("hold")));
        m_server->clearRequests();

        loader->load(id);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests(kMessages).size(), 1, 20000);
        loader->load(id);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QCOMPARE(failed.first().at(0).toInt(), id);
        QCOMPARE(failed.first().at(1).toString(), kTimedOut);
        QCOMPARE(count(loaded, id), 0);

        // the one that waited goes out now, and the school answers it
        QVERIFY(demoTrouble(m_server, kMessages, QString()));
        QTRY_COMPARE_WITH_TIMEOUT(count(loaded, id), 1, 20000);
        QCOMPARE(m_server->requests(kMessages).size(), 2);
        QCOMPARE(failed.size(), 1);
    }
};

QUESTION_DESK_TEST_MAIN(TstQuestionPolls)
#include "tst_questionpolls.moc"
