// The question list form: its polls of the waiting list with their sounds
// and tray notices, taking orders, the answered page, the selection, and
// what a new or a failed poll does to the rows.

#include "QuestionListFixture.h"

#include "DemoTroubleRequest.h"
#include "LoadingDialog.h"
#include "MessageBoxAnswer.h"
#include "NetQuestionHelper.h"
#include "QuestionListFormProbe.h"
#include "ToastForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTimer>
#include <algorithm>

// Tests of the question list form and of its item list view on top of QuestionListFixture, whose
// m_server, m_user and helpers (startedForm, waitList, question, item, ids, currentId) every slot
// leans on. QtTest runs the slots in declaration order on the shared fixture, so slots that change
// m_user (answering_status, teacherId) set it back before they end, and the retakes below begin by
// checking that answering_status is 1 again.
class TstQuestionListForm : public QuestionListFixture
{
    Q_OBJECT

public:
    using QuestionListFixture::QuestionListFixture;

private:
    // Returns a copy of the question with pic_url built from its id, so item 2 gets a URL ending
    // in "/2.png"; the argument is taken by value and the caller's item is left as it was. The
    // host is not m_server, and the tests using this only compare the URL string or the presence
    // of a picture place, never a loaded picture.
    static QuestionItem withPicture(QuestionItem question)
    {
        question.pic_url = QStringLiteral("https://pictures.example/%1.png").arg(question.id);
        return question;
    }

private slots:
    // Covers the first poll the form makes on its own: the timer settings, the one wait-list
    // request and the shape of both statistics texts. It then feeds a hand-made reply to check how
    // counters of mixed types are printed, and ends with the refresh button sending exactly one
    // new request while it shows its busy text.
    void pollsTheWaitingListWithStatistics()
    {
        m_server->clearRequests();
        QuestionListForm form;
        QSignalSpy stats(&form, &QuestionListForm::sigShowStatisticInfo);
        // The form reports refreshing straight after construction, before any event loop turn, so
        // the first poll starts while it is built and does not wait for the 40000 ms list timer to
        // fire.
        QVERIFY(form.isRefreshing());
        QCOMPARE(form.listTimer()->interval(), 40000);
        QVERIFY(form.listTimer()->isActive());
        QCOMPARE(form.listTimer()->property("isStopped").toString(), QStringLiteral("started"));
        QCOMPARE(form.messageTimer()->interval(), 10000);
        // The statistics signal comes from the demo server's real answer, so this waits for it;
        // 20000 ms is the wait this file gives every network round trip.
        QTRY_COMPARE_WITH_TIMEOUT(stats.size(), 1, 20000);
        const QJsonArray asked = m_server->requests(kWaitList);
        QCOMPARE(asked.size(), 1);
        // fieldNames must equal exactly the one name teacher_id, so any extra field added to the
        // wait-list request fails here; the value arrives as the text 10086.
        QCOMPARE(DemoServer::fieldNames(asked.at(0).toObject()), QStringList{QStringLiteral("teacher_id")});
        QCOMPARE(DemoServer::field(asked.at(0).toObject(), QStringLiteral("teacher_id")), QStringLiteral("10086"));
        // The pattern pins the layout of both strings: each label, a full-width colon, digits,
        // then exactly three spaces, including after the last entry of each string.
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
        // The counters mix encodings on purpose: "120" as text, 45.0 as a double, 2 as an int. The
        // expected text below prints every one as a plain integer, so 45.0 must appear as 45 with
        // no decimal part.
        data.insert(QStringLiteral("theNumberOfQuestion"), QStringLiteral("120"));
        data.insert(QStringLiteral("theNumberOfDailyFinishQuestion"), 45.0);
        data.insert(QStringLiteral("theNumberOfNotAdoptQuestion"), QStringLiteral("12"));
        data.insert(QStringLiteral("theNumberOfRejectQuestion"), QStringLiteral("3"));
        data.insert(QStringLiteral("theNumberOfDelayQuestion"), 2);
        data.insert(QStringLiteral("theNumberOfFinishQuestionByTeacher"), QStringLiteral("7"));
        data.insert(QStringLiteral("theNumberOfOldQuestion"), 1);
        // Calling the reply slot directly skips the network, so the statistics signal fires before
        // the call returns and the spy goes from one entry to two at once.
        form.onLoadNeedReplyListFinished(true, data, QString());
        QCOMPARE(stats.size(), 2);
        QCOMPARE(stats.at(1).at(0).toString(),
                 QStringLiteral("学生提交题目总量：120   组内共答：45   剩余可答：12   组总驳回：3   组总延时：2   "));
        // Mapped as shown: theNumberOfQuestion 120, theNumberOfDailyFinishQuestion 45,
        // theNumberOfNotAdoptQuestion 12, theNumberOfRejectQuestion 3 and theNumberOfDelayQuestion
        // 2 fill the first string in that order; theNumberOfFinishQuestionByTeacher 7 and
        // theNumberOfOldQuestion 1 fill the second.
        QCOMPARE(stats.at(1).at(1).toString(), QStringLiteral("今日我答：7   组内遗留：1   "));

        // A manual refresh asks again at once and shows that it is busy.
        m_server->clearRequests();
        form.needReplyList()->findChild<QPushButton *>(QStringLiteral("btnFresh"))->click();
        // The busy state and the 正在刷新 text are set synchronously by the click, before any reply;
        // the wait below sees the state end once that one request is answered.
        QVERIFY(form.isRefreshing());
        QCOMPARE(form.needReplyList()->findChild<QPushButton *>(QStringLiteral("btnFresh"))->text(),
                 QStringLiteral("正在刷新"));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests(kWaitList).size(), 1, 20000);
        QTRY_VERIFY(!form.isRefreshing());
    }

    // A tray notice and sound for a new question come only when a later list brings an id the
    // previous list did not hold; the very first list never counts as new.
    void newQuestionSoundsOnlyAfterTheFirstList()
    {
        auto *form = new QuestionListForm;
        QSignalSpy tray(form, &QuestionListForm::showSystemTrayMsg);
        QSignalSpy tips(form, &QuestionListForm::hasNewTips);
        // Waits for the constructor's own first poll; that list already holds the demo teacher's
        // current question, which must not raise the notice or switch the sound to
        // questiontips.wav.
        QTRY_VERIFY_WITH_TIMEOUT(!form->isRefreshing(), 20000);
        // The first list holds a current question: no new-question notice.
        QVERIFY(!trayTexts(tray).contains(kNewNotice));
        QVERIFY(!soundFile(*form).endsWith(QStringLiteral("questiontips.wav")));
        tray.clear();
        tips.clear();
        // 5001 was in the list before, so no notice. Then 5009 replaces it: one tray signal with
        // title 提示, the new-question text and -1, one hasNewTips, and the sound becomes
        // questiontips.wav under the app directory, a file that must exist.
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
        // The first re-asked 7002, third argument 5, sets its mark, gives one notice and the
        // newreasktips.wav sound. The same list again adds nothing; raising the third argument to
        // 6 adds a second notice and repeating 6 adds none, so one notice is given per value per
        // question.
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
        // The last argument tells the poll's own message request apart from other kinds: with
        // false the mark on 7002 stays, with true the message at msg_increase_id 6 clears it, and
        // the next list at 6 is then announced again, the third notice.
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
        // None of the three questions in this list adds a notice, so the count stays at three.
        QCOMPARE(tray.size(), 3);

        // Seen while the answered list shows, a re-ask lights the red dot.
        auto *dot = form->findChild<QLabel *>(QStringLiteral("redDot"));
        // The red dot starts hidden. On page 1, the answered list, a re-ask list shows it;
        // switching back to the waiting page hides it again.
        QVERIFY(dot && dot->isHidden());
        form->switchPage();
        QCOMPARE(form->currentPage(), 1);
        form->onLoadNeedReplyListFinished(true, waitList(QJsonArray(), higher), QString());
        QVERIFY(!dot->isHidden());
        form->switchPage();
        QVERIFY(dot->isHidden());
    }

    // answering becomes m_user->answering_status, replyEmpty means the list has no current
    // question, notAdopted is the count of questions left (-1 means it is sent as the text "4")
    // and pulls is whether a get-question request is expected. Only the rows with all three
    // conditions met expect a pull.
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
        // The fixture's status is saved here and put back at the end of the slot, since later
        // slots expect it to be 1.
        const int saved = m_user->answering_status;
        m_user->answering_status = answering;
        m_server->clearRequests();
        // qMax turns -1 into 0 for the helper, and the text "4" then overwrites that key, so the
        // "left as text" row still has four questions left and must pull.
        QJsonObject data = waitList(replyEmpty ? QJsonArray() : QJsonArray{question(5001, 2)}, QJsonArray(),
                                    qMax(0, notAdopted));
        if (notAdopted < 0)
            data.insert(QStringLiteral("theNumberOfNotAdoptQuestion"), QStringLiteral("4"));
        // Two lists before the first pull answers still make one pull.
        form->onLoadNeedReplyListFinished(true, data, QString());
        // A second identical list arrives before the first pull is answered, yet only one
        // get-question request goes out, so a pull in flight blocks another.
        form->onLoadNeedReplyListFinished(true, data, QString());
        if (pulls) {
            QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 20000);
            QCOMPARE(m_server->requests(kGetQuestion).size(), 1);
            // The demo teacher still has a question, so the pull fails and
            // pulling is allowed again.
            QVERIFY(!answered.at(0).at(0).toBool());
            // Once the failed answer has come, the same list is allowed to pull again, giving the
            // second request.
            form->onLoadNeedReplyListFinished(true, data, QString());
            QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 2, 20000);
            QCOMPARE(m_server->requests(kGetQuestion).size(), 2);
        } else {
            // For rows that must not pull, 300 ms gives any wrongly sent pull time to reach the
            // server before the zero count is checked.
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
        // The loading dialog is on show as soon as the click is made, before the reply; once the
        // reply arrives it is hidden and the label reads 开始接单 with m_user->answering_status at 0.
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
        // answer_status given as the text "0" turns the switch off just as a number would, and "1"
        // turns it back on.
        QCOMPARE(button->text(), QStringLiteral("开始接单"));
        form->onSetQuestionTakeOrderFinished(true, QJsonObject{{QStringLiteral("answer_status"), QStringLiteral("1")}},
                                             QString());
        QCOMPARE(button->text(), QStringLiteral("关闭接单"));
        // Only an explicit off from the status check turns the switch off.
        form->onGetTakeOrderStatusFinished(true, QJsonObject{{QStringLiteral("answering_status"), QStringLiteral("1")}},
                                           QString());
        // A status check carrying "1" leaves the switch on; the numeric 0 then flips both the
        // label and m_user->answering_status, which this slot sets back to 1 itself for the slots
        // after it.
        QCOMPARE(button->text(), QStringLiteral("关闭接单"));
        form->onGetTakeOrderStatusFinished(true, QJsonObject{{QStringLiteral("answering_status"), 0}}, QString());
        QCOMPARE(button->text(), QStringLiteral("开始接单"));
        QCOMPARE(m_user->answering_status, 0);
        m_user->answering_status = 1;
    }

    // With teacherId 99999 the demo server refuses the switch. MessageBoxAnswer answers the boxes
    // in turn, 重试 then 取消, so two requests are made, both fail with 操作失败：教师不存在, and the button
    // keeps the text it had.
    void takeOrderFailureOffersRetry()
    {
        auto form = startedForm();
        const int teacher = m_user->teacherId;
        m_user->teacherId = 99999;
        m_server->clearRequests();
        auto *button = form->needReplyList()->findChild<QPushButton *>(QStringLiteral("btnTakeOrder"));
        const QString before = button->text();
        // The second failure may come before the first box is gone.
        MessageBoxAnswer retryThenCancel(QStringList{QStringLiteral("重试"), QStringLiteral("取消")});
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(retryThenCancel.answered, 20000);
        QCOMPARE(retryThenCancel.title, QStringLiteral("提示"));
        QCOMPARE(retryThenCancel.texts, (QStringList{QStringLiteral("操作失败：教师不存在"), QStringLiteral("操作失败：教师不存在")}));
        QCOMPARE(retryThenCancel.buttons, (QStringList{QStringLiteral("重试"), QStringLiteral("取消")}));
        // Two set-on/off requests: the click and its one retry; the 200 ms wait then shows that 取消
        // sends no third request.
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
        // Expected offsets follow shown plus three with a floor of ten: 4 shown gives 7, raised to
        // 10; 20 shown gives 23.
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
        // The answered list is filled directly with shown finished items so the offset is computed
        // from that count.
        form->myReplyList()->setQuestionList(list, -1);
        m_server->clearRequests();
        QSignalSpy replies(NetQuestionHelper::instance(), &NetQuestionHelper::loadMyReplyListFinished);
        form->myReplyList()->findChild<QPushButton *>(QStringLiteral("btnMore"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests(kSolvedList).size(), 1, 20000);
        const QJsonObject asked = m_server->requests(kSolvedList).at(0).toObject();
        QCOMPARE(DemoServer::field(asked, QStringLiteral("page")), QStringLiteral("1"));
        QCOMPARE(DemoServer::field(asked, QStringLiteral("offset")), offset);
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, 20000);
        // total comes from the reply's second argument, a QJsonValue holding an object; the list
        // then holds the smaller of offset and total, so an offset of 23 against a total of 15
        // would leave 15 rows, and the label shows that count.
        const int total = replies.at(0).at(1).value<QJsonValue>().toObject().value(QStringLiteral("total")).toInt();
        const int received = qMin(offset.toInt(), total);
        QVERIFY(received > 0);
        QCOMPARE(form->myReplyList()->questionList().size(), received);
        QCOMPARE(form->myReplyList()->findChild<QLabel *>(QStringLiteral("labelTop"))->text(),
                 QStringLiteral("我已回答完 <span style=\"color:#ff0000;\">%1</span> 道题").arg(received));
        // Loading more asks only for the solved list; no waiting-list poll goes out with it.
        QCOMPARE(m_server->requests(kWaitList).size(), 0);
    }

    // The answered list's page is made when first shown: its widgets then
    // stand where a page made with the column's would, and it works.
    void answeredPageIsMadeWhenFirstShown()
    {
        // In a window, with a button on either side.
        QWidget window;
        // The form sits between two buttons in a horizontal layout so that the focus chain checks
        // below have a widget before it and one after it.
        auto *row = new QHBoxLayout(&window);
        row->addWidget(new QPushButton(QStringLiteral("前"), &window));
        // release() takes the form out of the pointer startedForm returns; addWidget reparents it
        // to window, which deletes it when window goes out of scope.
        QuestionListForm *form = startedForm().release();
        row->addWidget(form);
        auto *after = new QPushButton(QStringLiteral("后"), &window);
        after->setObjectName(QStringLiteral("after"));
        row->addWidget(after);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QuestionItemListForm *answered = form->myReplyList();
        // Before the first switch the answered page is hidden and has no btnMore at all, while the
        // waiting page already has btnTakeOrder but neither btnMore nor labelTop.
        QVERIFY(answered->isHidden());
        QVERIFY(!answered->findChild<QPushButton *>(QStringLiteral("btnMore")));
        QVERIFY(form->needReplyList()->findChild<QPushButton *>(QStringLiteral("btnTakeOrder")));
        // The waiting list's page does without the answered list's label
        // and its 加载更多.
        QVERIFY(!form->needReplyList()->findChild<QPushButton *>(QStringLiteral("btnMore")));
        QVERIFY(!form->needReplyList()->findChild<QLabel *>(QStringLiteral("labelTop")));

        m_server->clearRequests();
        QSignalSpy replies(NetQuestionHelper::instance(), &NetQuestionHelper::loadMyReplyListFinished);
        // Switching to page 1 builds the answered page's header widgets and starts its first load,
        // which the replies spy waits for below.
        form->switchPage();
        QCOMPARE(form->currentPage(), 1);
        auto *more = answered->findChild<QPushButton *>(QStringLiteral("btnMore"));
        auto *label = answered->findChild<QLabel *>(QStringLiteral("labelTop"));
        QVERIFY(more && label);
        // Shown with the page, in the answered list's mode.
        QVERIFY(more->isVisible());
        QVERIFY(label->isVisible());
        // The label at the left of the page's header, the button at its right.
        QTRY_VERIFY(label->geometry().right() < more->geometry().left());
        QCOMPARE(label->geometry().left(), 2);
        // The answered page holds the refresh and take-order buttons too, hidden rather than
        // absent, so findChild must still find them for isVisible to be asked.
        QVERIFY(!answered->findChild<QPushButton *>(QStringLiteral("btnFresh"))->isVisible());
        QVERIFY(!answered->findChild<QPushButton *>(QStringLiteral("btnTakeOrder"))->isVisible());
        QVERIFY(answered->listView()->isVisible());

        // Tab reaches each page's buttons where the page stands among the
        // window's widgets, the waiting page's before the answered page's.
        QList<QWidget *> chain;
        // Walks nextInFocusChain from the window round back to it, collecting every widget in the
        // order Tab would visit them.
        for (QWidget *w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain())
            chain.append(w);
        QVERIFY(chain.indexOf(form->needReplyList()) < chain.indexOf(answered));
        QVERIFY(chain.indexOf(answered) < chain.indexOf(after));
        QVector<int> places;
        QStringList names;
        for (QWidget *w : qAsConst(chain)) {
            // Only Tab-focusable widgets count. Each takes its own chain position, or its page's
            // position when inside a page, so btnMore gets the answered page's position; widgets
            // inside a page's list view get -1 and are left out.
            if (!(w->focusPolicy() & Qt::TabFocus))
                continue;
            int place = chain.indexOf(w);
            for (QuestionItemListForm *page : {form->needReplyList(), answered}) {
                if (page->listView()->isAncestorOf(w))
                    place = -1;
                else if (page->isAncestorOf(w))
                    place = chain.indexOf(page);
            }
            if (place >= 0) {
                places.append(place);
                names.append(w->objectName());
            }
        }
        QVERIFY(names.contains(QStringLiteral("btnMore")));
        QVERIFY(names.contains(QStringLiteral("after")));
        QVERIFY(names.contains(QStringLiteral("btnTakeOrder")));
        // Sorted positions mean each page's buttons come where the page stands among 前, the two
        // pages and 后, and the waiting page's buttons all come before the answered page's.
        QVERIFY2(std::is_sorted(places.cbegin(), places.cend()), qPrintable(names.join(QLatin1Char(' '))));
        // 加载更多 stands above its list, and Tab meets it first
        QVERIFY(chain.indexOf(more) < chain.indexOf(answered->listView()));

        // Its list comes and its button asks for more.
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, 20000);
        // The first reply fills the answered list, and the label's count equals the number of
        // questions the list now holds.
        QVERIFY(answered->questionList().size() > 0);
        QCOMPARE(label->text(), QStringLiteral("我已回答完 <span style=\"color:#ff0000;\">%1</span> 道题")
                                    .arg(answered->questionList().size()));
        // Waits until the list view is shown with a valid first card before clicking 加载更多, which
        // must then make the second solved-list request.
        QTRY_VERIFY_WITH_TIMEOUT(answered->listView()->isVisible() && answered->cardRect(0).isValid(), 20000);
        more->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests(kSolvedList).size(), 2, 20000);
    }

    void emptyWaitingListClearsTheDetail()
    {
        auto form = startedForm();
        QSignalSpy cleared(form.get(), &QuestionListForm::clearContent);
        // An empty waiting list emits clearContent once, leaves no rows and no current question,
        // so currentId gives -1.
        form->onLoadNeedReplyListFinished(true, waitList(QJsonArray()), QString());
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(form->needReplyList()->questionList().size(), 0);
        QCOMPARE(currentId(*form->needReplyList()), -1);
    }

    void flushSwitch()
    {
        auto form = startedForm();
        // Stopping halts the list timer and marks its isStopped property "stopped"; a manual shot
        // while stopped polls without restarting the timer; starting again restarts it, marks it
        // "started" and polls at once.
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
        // Selection rules in order: an explicit id wins, then the question current before,
        // wherever it moved, then the first row; an empty list leaves -1. Each of these changes of
        // current emits itemSelected, hence at least four signals.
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

    // A press on a card asks the page; a double-click on its picture opens
    // the original, beside it asks again; the view selects nothing itself.
    void rowClickOnlySelectsWhenThePageAllows()
    {
        QuestionItemListForm view;
        view.resize(320, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QuestionItem second = withPicture(item(2, 3));
        view.setQuestionList({item(1, 2), second}, -1);
        bool allow = false;
        int asked = 0;
        // The handler sets accept through the reference; while allow is false the view keeps row 1
        // current, and asked counts the presses that reached the page.
        connect(&view, &QuestionItemListForm::itemClicked, this, [&](QuestionItem *q, bool &accept) {
            ++asked;
            QCOMPARE(q->id, 2);
            accept = allow;
        });
        QSignalSpy opened(&view, &QuestionItemListForm::showOriginalImage);
        QWidget *viewport = view.listView()->viewport();
        const QuestionCardDelegate::Layout card = view.cardDelegate()->layoutOf(view.rowIndex(1));
        QVERIFY(card.card.isValid() && card.picture.isValid());
        // The window must be active for the click below to move keyboard focus into the list view.
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // A press on card 2's time text asks the page once, leaves id 1 current because the page
        // refused, and still gives the list view focus.
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, card.time.center());
        QCOMPARE(asked, 1);
        QCOMPARE(currentId(view), 1);
        // the keyboard follows the click into the list
        QVERIFY(view.listView()->hasFocus());
        // A double-click on the picture emits showOriginalImage with that card's pic_url, while
        // the refused selection stays on id 1.
        QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, card.picture.center());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), second.pic_url);
        QCOMPARE(currentId(view), 1);
        allow = true;
        // With the page allowing it, a single click on the picture selects id 2 and opens nothing.
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, card.picture.center());
        QCOMPARE(currentId(view), 2);
        QCOMPARE(opened.size(), 1);
        // The parts of the card say what they are; the picture names both
        // ways of opening it (Enter on the current card opens it too).
        QCOMPARE(view.cardDelegate()->toolTipAt(view.rowIndex(1), card.picture.center()),
                 QStringLiteral("双击或按回车键查看原图"));
    }

    // Enter on the current card opens its picture, as the double-click does;
    // a card without one, or Enter with a modifier, opens nothing.
    void enterOpensTheCurrentPicture_data()
    {
        // row is the current card (0 has no picture, 1 has one); key and modifiers are stored as
        // ints so they fit test columns. Keypad Enter with KeypadModifier opens like Return,
        // Return with Shift does not.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("opens");
        QTest::newRow("return") << 1 << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        QTest::newRow("keypad enter") << 1 << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
        QTest::newRow("shift return") << 1 << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
        QTest::newRow("no picture") << 0 << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
    }

    void enterOpensTheCurrentPicture()
    {
        QFETCH(int, row);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, opens);
        QuestionItemListForm view;
        view.resize(320, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QuestionItem second = withPicture(item(2, 3));
        // The current card follows row: row 1 selects id 2, the one with a picture; row 0 selects
        // id 1, which has none.
        view.setQuestionList({item(1, 2), second}, row == 1 ? 2 : 1);
        // a screen reader hears that the card has a picture and how it opens
        QVERIFY(view.rowIndex(0).data(Qt::AccessibleDescriptionRole).toString().isEmpty());
        // Only the card with a picture carries an accessible description; the other's is empty.
        QCOMPARE(view.rowIndex(1).data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("有题目图片，按回车键查看原图"));
        QSignalSpy opened(&view, &QuestionItemListForm::showOriginalImage);
        // The key goes to the list view; whatever it does, the current card must stay at row + 1.
        QTest::keyClick(view.listView(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(opened.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(opened.at(0).at(0).toString(), second.pic_url);
        QCOMPARE(currentId(view), row + 1);
    }

    void newListKeepsTheRowsThatStay_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<int>("selectedBefore");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<bool>("announced");
        // Rows of these questions are the ones they had before.
        QTest::addColumn<QList<int>>("sameCards");

        // sameCards names ids whose QStandardItem must be the very same object after the update.
        // One new id on top keeps all four old items and selection 2 without itemSelected.
        QTest::newRow("one new on top") << QList<int>{1, 2, 3, 4} << 2 << QList<int>{9, 1, 2, 3, 4} << 2 << false
                                        << QList<int>{1, 2, 3, 4};
        QTest::newRow("one gone") << QList<int>{1, 2, 3, 4} << 3 << QList<int>{1, 3, 4} << 3 << false
                                  << QList<int>{1, 3, 4};
        // When the selected 2 goes, selection falls to the first row, 1, and is announced once.
        QTest::newRow("selected one gone") << QList<int>{1, 2, 3, 4} << 2 << QList<int>{1, 3, 4} << 1 << true
                                           << QList<int>{1, 3, 4};
        QTest::newRow("moved to the end") << QList<int>{1, 2, 3, 4} << 1 << QList<int>{2, 3, 4, 1} << 1 << false
                                          << QList<int>{2, 3, 4};
        // Reversing six rows keeps only 6's item, yet 4 stays selected without an announcement.
        QTest::newRow("reversed") << QList<int>{1, 2, 3, 4, 5, 6} << 4 << QList<int>{6, 5, 4, 3, 2, 1} << 4 << false
                                  << QList<int>{6};
        // A wholly new list selects its first row, 7, and announces it; emptying selects nothing
        // and announces nothing; the first list ever announces 5.
        QTest::newRow("all new") << QList<int>{1, 2, 3} << 2 << QList<int>{7, 8} << 7 << true << QList<int>{};
        QTest::newRow("emptied") << QList<int>{1, 2, 3} << 1 << QList<int>{} << -1 << false << QList<int>{};
        QTest::newRow("first list") << QList<int>{} << -1 << QList<int>{5, 6} << 5 << true << QList<int>{};
        // With id 2 twice before and after, only 3 keeps its item, and 3 stays selected.
        QTest::newRow("twice the same id") << QList<int>{1, 2, 2, 3} << 3 << QList<int>{2, 1, 2, 3} << 3 << false
                                           << QList<int>{3};
        // Swapping 2 and 4 keeps the items of 1, 4 and 5 while 3 and 2 get new ones.
        QTest::newRow("swap of two") << QList<int>{1, 2, 3, 4, 5} << 5 << QList<int>{1, 4, 3, 2, 5} << 5 << false
                                     << QList<int>{1, 4, 5};
        QTest::newRow("one in, one out, one at the end")
            << QList<int>{1, 2, 3, 4, 5, 6} << 6 << QList<int>{1, 3, 10, 4, 5, 6, 11} << 6 << false
            << QList<int>{1, 3, 4, 5, 6};
    }

    void newListKeepsTheRowsThatStay()
    {
        QFETCH(QList<int>, before);
        QFETCH(int, selectedBefore);
        QFETCH(QList<int>, after);
        QFETCH(int, selectedAfter);
        QFETCH(bool, announced);
        QFETCH(QList<int>, sameCards);

        QuestionItemListForm view;
        view.resize(330, 1400);
        view.show();
        view.setQuestionList(itemsOf(before), selectedBefore);
        QCOMPARE(currentId(view), selectedBefore);
        auto *model = static_cast<QStandardItemModel *>(view.listView()->model());
        // Maps each id to its row's item before the update; QMap::insert replaces, so for a
        // duplicated id the later row's item is the one kept.
        QMap<int, QStandardItem *> cards;
        for (int row = 0; row < before.size(); ++row)
            cards.insert(before.at(row), model->item(row));
        QSignalSpy selected(&view, &QuestionItemListForm::itemSelected);

        view.setQuestionList(itemsOf(after), -1);
        QCOMPARE(ids(view), after);
        QCOMPARE(rowIds(view), after);
        QCOMPARE(currentId(view), selectedAfter);
        QCOMPARE(selected.size(), announced ? 1 : 0);
        // Every row, reused or new, must show the new data: its id role, the name 学生<id> and the
        // accessible text 问题 <id> 学生<id>.
        for (int row = 0; row < after.size(); ++row) {
            QCOMPARE(view.rowIndex(row).data(QuestionItemListForm::IdRole).toInt(), after.at(row));
            QCOMPARE(view.rowIndex(row).data(QuestionCardDelegate::NameRole).toString(),
                     QStringLiteral("学生%1").arg(after.at(row)));
            QCOMPARE(view.listView()->model()->index(row, 0).data(Qt::AccessibleTextRole).toString(),
                     QStringLiteral("问题 %1 学生%1").arg(after.at(row)));
        }
        // Pointer equality: each kept id's item is looked up at its new row and must be the object
        // that row had before.
        for (int id : sameCards)
            QCOMPARE(model->item(after.indexOf(id)), cards.value(id));
    }

    // After a delay, reject or shift the next question is selected and shown:
    // the one pulled for the teacher once it comes, as after finishing.
    void theQuestionThatLeftMakesWayForTheNext_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("delay") << QStringLiteral("delay");
        QTest::newRow("reject") << QStringLiteral("reject");
        QTest::newRow("shift") << QStringLiteral("shift");
    }

    void theQuestionThatLeftMakesWayForTheNext()
    {
        QFETCH(QString, action);
        QCOMPARE(m_user->answering_status, 1);
        auto form = startedForm();
        QuestionItemListForm *list = form->needReplyList();
        QuestionItem held;
        // held is filled from the current row, and the check needs a non-negative result; status 2
        // marks the question the teacher holds.
        QVERIFY(list->currentQuestion(held) >= 0);
        QCOMPARE(held.status, 2); // the question the teacher holds is shown
        QList<int> shown;
        connect(form.get(), &QuestionListForm::itemSelected, form.get(),
                [&shown](QuestionItem *q) { shown << q->id; });

        NetQuestionHelper *net = NetQuestionHelper::instance();
        // The spy watches the finish signal matching the action, chosen by the nested conditional,
        // so one body serves all three rows.
        QSignalSpy done(net, action == QLatin1String("delay")    ? &NetQuestionHelper::delayReplyFinished
                             : action == QLatin1String("reject") ? &NetQuestionHelper::rejectQuestionFinished
                                                                 : &NetQuestionHelper::shiftQuestionFinished);
        if (action == QLatin1String("delay"))
            net->delayReply(held);
        else if (action == QLatin1String("reject"))
            net->rejectQuestion(QStringLiteral("图片不清晰"), held.id);
        else
            net->shiftQuestion(held, 1, QStringLiteral("语文"));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 20000);
        // The first argument is success; on failure the third, the server's text, is printed.
        QVERIFY2(done.first().at(0).toBool(), qPrintable(done.first().at(2).toString()));
        // Called by hand after the action succeeds; the list must then get a new status-2 question
        // at the top, other than held, and make it current.
        form->onQuestionChanged(true);

        // a new question is pulled and comes at the top, selected and shown
        QTRY_VERIFY_WITH_TIMEOUT(!list->questionList().isEmpty() && list->questionList().first().status == 2
                                     && list->questionList().first().id != held.id,
                                 20000);
        const int next = list->questionList().first().id;
        QTRY_COMPARE_WITH_TIMEOUT(currentId(*list), next, 20000);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.last(), next);
        // A delay keeps the held question in the list; a reject or a shift removes it.
        if (action == QLatin1String("delay"))
            QVERIFY(ids(*list).contains(held.id)); // at the end, not shown
        else
            QVERIFY(!ids(*list).contains(held.id));
        // the teacher's own choice stays on the next lists
        const int other = ids(*list).last();
        // Choosing the last row and then calling onQuestionChanged again must leave that row
        // current, not move back to the top.
        list->selectQuestionById(other);
        form->onQuestionChanged(true);
        QTRY_VERIFY_WITH_TIMEOUT(!form->isRefreshing(), 20000);
        QCOMPARE(currentId(*list), other);
    }

    // The school away and back on the same port: a failed refresh ends its
    // refreshing state and says so in Chinese; the next one works again.
    void lostSchoolEndsTheRefreshAndSaysSo()
    {
        auto form = startedForm();
        auto *fresh = form->needReplyList()->findChild<QPushButton *>(QStringLiteral("btnFresh"));
        const QList<int> before = ids(*form->needReplyList());
        QVERIFY(!before.isEmpty());
        // With the demo server stopped, the click fails: refreshing ends, the button is enabled
        // again reading 立即刷新, one toast gives the network text, and the rows stay as before.
        m_server->stop();

        fresh->click();
        QVERIFY(form->isRefreshing());
        QCOMPARE(fresh->text(), QStringLiteral("正在刷新"));
        QTRY_VERIFY_WITH_TIMEOUT(!form->isRefreshing(), 20000);
        QVERIFY(fresh->isEnabled());
        QCOMPARE(fresh->text(), QStringLiteral("立即刷新"));
        QList<ToastForm *> toasts = form->findChildren<ToastForm *>();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first()->text(), QStringLiteral("刷新失败：网络异常，请稍后重试"));
        QCOMPARE(ids(*form->needReplyList()), before); // the list stays as it was
        // Each toast is deleted so the next findChildren count starts from zero.
        delete toasts.first();

        // the poll fails the same way, and so does the list of answered questions
        form->onShotNeedReplyList();
        QTRY_VERIFY_WITH_TIMEOUT(!form->isRefreshing(), 20000);
        QVERIFY(fresh->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(form->findChildren<ToastForm *>().size(), 1, 20000);
        delete form->findChildren<ToastForm *>().first();
        // The answered list's refresh fails the same way and shows the same toast text.
        form->onShotMyReplyList();
        QTRY_COMPARE_WITH_TIMEOUT(form->findChildren<ToastForm *>().size(), 1, 20000);
        QCOMPARE(form->findChildren<ToastForm *>().first()->text(), QStringLiteral("刷新失败：网络异常，请稍后重试"));
        delete form->findChildren<ToastForm *>().first();

        // back on the same port: 立即刷新 brings the list
        QVERIFY(m_server->restart());
        // After the restart on the same port, one click makes one wait-list request, brings 5001
        // back first and shows no toast.
        fresh->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form->isRefreshing(), 20000);
        QCOMPARE(m_server->requests(kWaitList).size(), 1);
        QTRY_COMPARE(ids(*form->needReplyList()).first(), 5001);
        QVERIFY(form->findChildren<ToastForm *>().isEmpty());
    }

    void spoiltPollKeepsTheList_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("toast");
        // mode names a trouble demoTrouble gives the server. An empty toast accepts any text
        // starting with 刷新失败：; a refused reply has the busy text, and truncated, garbage and
        // hollow replies share the unreadable-reply text.
        const QString unreadable = QStringLiteral("刷新失败：服务器回复异常，请稍后重试");
        QTest::newRow("cut") << QStringLiteral("cut") << QString();
        QTest::newRow("unavailable") << QStringLiteral("unavailable") << QString();
        QTest::newRow("refused") << QStringLiteral("error") << QStringLiteral("刷新失败：服务器繁忙，请稍后再试");
        QTest::newRow("truncated") << QStringLiteral("truncated") << unreadable;
        QTest::newRow("garbage") << QStringLiteral("garbage") << unreadable;
        QTest::newRow("hollow") << QStringLiteral("hollow") << unreadable;
    }

    // A poll the school spoils (cut, refused, half a JSON text, a proxy's
    // page, a success without its list) leaves the list and the shown
    // question as they were, says so once, and the next poll works again.
    void spoiltPollKeepsTheList()
    {
        QFETCH(QString, mode);
        QFETCH(QString, toast);
        auto form = startedForm();
        const QList<int> before = ids(*form->needReplyList());
        QVERIFY(!before.isEmpty());
        const int shown = currentId(*form->needReplyList());
        QSignalSpy cleared(form.get(), &QuestionListForm::clearContent);
        // Arms the trouble for the wait list with 1; the second poll below gets a normal answer,
        // so only the next poll is spoilt.
        QVERIFY(demoTrouble(m_server, kWaitList, mode, 1));

        form->onShotNeedReplyList();
        QTRY_VERIFY_WITH_TIMEOUT(!form->isRefreshing(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(form->findChildren<ToastForm *>().size(), 1, 20000);
        const QString said = form->findChildren<ToastForm *>().first()->text();
        if (toast.isEmpty())
            QVERIFY2(said.startsWith(QStringLiteral("刷新失败：")), qPrintable(said));
        else
            QCOMPARE(said, toast);
        delete form->findChildren<ToastForm *>().first();
        QCOMPARE(ids(*form->needReplyList()), before);
        QCOMPARE(currentId(*form->needReplyList()), shown);
        // No clearContent: a spoilt reply must not be taken for an empty list.
        QCOMPARE(cleared.size(), 0);

        // The next poll works again: same ids and no toast.
        form->onShotNeedReplyList();
        QTRY_VERIFY_WITH_TIMEOUT(!form->isRefreshing(), 20000);
        QCOMPARE(ids(*form->needReplyList()), before);
        QVERIFY(form->findChildren<ToastForm *>().isEmpty());
    }

    // The probe's poll ends once the repaint the answer caused is done,
    // whether the answer came from a posted event or straight from the
    // event loop.
    void probeEndsAfterTheRepaint_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::newRow("answer from a posted event") << true;
        QTest::newRow("answer from a timer") << false;
    }

    void probeEndsAfterTheRepaint()
    {
        QFETCH(bool, queued);
        // Counts its own paint events and fills itself white on each, so the count rises only with
        // a real paint.
        struct Painted : QWidget
        {
            int paints = 0;
            void paintEvent(QPaintEvent *) override
            {
                ++paints;
                QPainter(this).fillRect(rect(), Qt::white);
            }
        } window;
        window.resize(200, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.paints > 0);
        QuestionListFormProbe probe(true, nullptr);
        QList<int> paintsAtEnd;
        // window is the connection context; each finish must report ListPoll with the count 3
        // given to answered, and records how many paints the window had by then.
        connect(&probe, &QuestionListFormProbe::finished, &window,
                [&](int kind, int count) {
                    QCOMPARE(kind, int(QuestionListFormProbe::ListPoll));
                    QCOMPARE(count, 3);
                    paintsAtEnd << window.paints;
                });
        for (int poll = 0; poll < 3; ++poll) {
            const int before = window.paints;
            probe.sent(QuestionListFormProbe::ListPoll);
            // update() only schedules a paint, so for finished to see a higher count the probe has
            // to end the poll after that scheduled paint, not at answered.
            auto answer = [&] {
                window.update();
                probe.answered(QuestionListFormProbe::ListPoll, 3);
            };
            // The two rows run answer from the event loop in different ways: a queued invocation
            // on window, or a zero-time single shot.
            if (queued)
                QMetaObject::invokeMethod(&window, answer, Qt::QueuedConnection);
            else
                QTimer::singleShot(0, &window, answer);
            QTRY_COMPARE(paintsAtEnd.size(), poll + 1);
            // The paints recorded at the end must exceed those before the poll was sent, or the
            // poll ended before the repaint.
            QVERIFY2(paintsAtEnd.last() > before, "the poll ended before the repaint");
        }
    }
};

QUESTION_DESK_TEST_MAIN(TstQuestionListForm)
#include "tst_questionlistform.moc"
