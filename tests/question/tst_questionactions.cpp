// The question page's acts on a question: reject with its reasons, shift
// with its subject fields, closing by the keyboard, and closing or finishing
// while an answer is on its way.

#include "DemoTroubleRequest.h"
#include "MainQuestionForm.h"
#include "MessageBoxAnswer.h"
#include "NetQuestionHelper.h"
#include "QuestionChatForm.h"
#include "QuestionDeskApp.h"
#include "QuestionDetailForm.h"
#include "QuestionDialog.h"
#include "QuestionListForm.h"
#include "QuestionRejectForm.h"
#include "QuestionShiftForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <memory>

namespace {

// The demo server's paths for rejecting and shifting; the tests count the requests it got on each.
const QString kReject = QStringLiteral("/api/oas/question/rejectquestion");
const QString kShift = QStringLiteral("/api/oas/question/shiftquestion");

// clear() first, so nothing but these fields carries over; subject and grade are what the shift
// form posts back, as checked for 5008 in 高二.
QuestionItem poolQuestion(int id, int subjectId, int gradeId, const QString &gradeName)
{
    QuestionItem q;
    q.clear();
    q.id = id;
    q.stu_id = 200100;
    q.status = 0;
    q.subject_id = subjectId;
    q.grade_id = gradeId;
    q.grade_name = gradeName;
    return q;
}

} // namespace

class TstQuestionActions : public QObject
{
    Q_OBJECT

public:
    TstQuestionActions(DemoServer *server, Login *) : m_server(server) {}

private:
    DemoServer *m_server;

    // The desk at its size, its list settled and 5001 shown; its detail.
    static QuestionDetailForm *showDesk(QuestionDialog &desk)
    {
        // Inside a lambda, because the QTRY macros return void on failure and cannot sit in a
        // function returning a pointer; currentTestFailed() then tells the caller.
        desk.resize(1058, 678);
        [&desk] {
            QTRY_VERIFY(desk.mainForm());
            QTRY_VERIFY_WITH_TIMEOUT(!desk.mainForm()->listForm()->isRefreshing(), 20000);
            QTRY_COMPARE_WITH_TIMEOUT(desk.mainForm()->detailForm()->question().id, 5001, 20000);
        }();
        return QTest::currentTestFailed() ? nullptr : desk.mainForm()->detailForm();
    }

private slots:
    void rejectReasons()
    {
        QuestionRejectForm dialog;
        QCOMPARE(dialog.size(), QSize(450, 300));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("驳回"));
        auto *box = dialog.findChild<QComboBox *>(QStringLiteral("comBoxReason"));
        auto *edit = dialog.findChild<QPlainTextEdit *>(QStringLiteral("editOtherReason"));
        auto *count = dialog.findChild<QLabel *>(QStringLiteral("labelEditWordNum"));
        // Index 0 is the prompt and indexes 1 to 9 the fixed reasons, each filling the read-only
        // edit with QuestionRejectForm::reasonText() of its index.
        QCOMPARE(box->count(), 10);
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(box->itemText(0), QStringLiteral("请选择驳回理由"));
        QCOMPARE(box->itemText(9), QStringLiteral("作文（仅文科）"));
        QVERIFY(!edit->isEnabled());
        for (int i = 1; i < 10; ++i) {
            box->setCurrentIndex(i);
            QCOMPARE(edit->toPlainText(), QuestionRejectForm::reasonText(i));
            QVERIFY(!edit->toPlainText().isEmpty());
            QVERIFY(edit->toPlainText().size() <= 46);
            QVERIFY(!edit->isEnabled());
        }
        box->setCurrentIndex(0);
        QVERIFY(edit->toPlainText().isEmpty());

        // At most 50 characters of one's own.
        edit->setPlainText(QString(30, QChar(0x9898)));
        QCOMPARE(count->text(), QStringLiteral("剩余20字符"));
        // Sixty characters are cut to the limit of 50, so the counter reads 0 left.
        edit->setPlainText(QString(60, QChar(0x9898)));
        QCOMPARE(edit->toPlainText().size(), 50);
        QCOMPARE(count->text(), QStringLiteral("剩余0字符"));
        // Typing at the cursor drops what went over.
        edit->setPlainText(QStringLiteral("a").repeated(48) + QStringLiteral("yz"));
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(10);
        edit->setTextCursor(cursor);
        edit->insertPlainText(QStringLiteral("XYZ"));
        QCOMPARE(edit->toPlainText(), QStringLiteral("a").repeated(10) + QStringLiteral("a").repeated(38) + QStringLiteral("yz"));
        QCOMPARE(edit->textCursor().position(), 10);

        // Without a question, or without a reason, nothing is sent.
        m_server->clearRequests();
        edit->clear();
        // No question set yet: nothing may be sent.
        dialog.on_btnConfirm_clicked();
        dialog.setQuestion(poolQuestion(5007, 4, 10, QStringLiteral("高一")));
        // Only spaces count as no reason: the counter label turns into a red warning and the edit
        // is emptied.
        edit->setPlainText(QStringLiteral("   "));
        dialog.on_btnConfirm_clicked();
        QVERIFY(count->text().contains(QStringLiteral("未选择或填写驳回原因")));
        QVERIFY(count->text().contains(QStringLiteral("color:#ff0000;")));
        QVERIFY(edit->toPlainText().isEmpty());
        // Gives any stray request time to reach the demo server before the count of zero is taken.
        QTest::qWait(200);
        QCOMPARE(m_server->requests(kReject).size(), 0);
    }

    void rejectPostsTheReasonText()
    {
        // On the heap, because the test deletes it part way through.
        auto *dialog = new QuestionRejectForm;
        QSignalSpy accepted(dialog, &QDialog::accepted);
        dialog->setQuestion(poolQuestion(5007, 4, 10, QStringLiteral("高一")));
        // By keys: the dialog opens on the reason, Enter submits it.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto *reason = dialog->findChild<QComboBox *>(QStringLiteral("comBoxReason"));
        QCOMPARE(QApplication::focusWidget(), reason);
        reason->setCurrentIndex(2);
        m_server->clearRequests();
        auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("btnConfirm"));
        // Enter in the combo box submits; while the request is out btnConfirm is off and the
        // counter label shows the submitting text.
        QTest::keyClick(reason, Qt::Key_Return);
        QVERIFY(!confirm->isEnabled());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("labelEditWordNum"))->text(), QStringLiteral("正在提交..."));
        QTRY_COMPARE_WITH_TIMEOUT(accepted.size(), 1, 20000);
        const QJsonObject asked = m_server->requests(kReject).at(0).toObject();
        // Exactly these three fields, in this order, and reject_reason carries the reason's text,
        // not its index.
        QCOMPARE(DemoServer::fieldNames(asked),
                 (QStringList{QStringLiteral("teacher_id"), QStringLiteral("question_id"), QStringLiteral("reject_reason")}));
        QCOMPARE(DemoServer::field(asked, QStringLiteral("question_id")), QStringLiteral("5007"));
        QCOMPARE(DemoServer::field(asked, QStringLiteral("reject_reason")),
                 QStringLiteral("老师尽力放大看了，还是模糊看不清呢~拍摄清晰些再来重新提问吧~"));

        // Each dialog serves one question and goes with it.
        delete dialog;

        // The question is rejected now: a second try fails and the dialog
        // stays, ready for another try.
        QuestionRejectForm again;
        QSignalSpy againAccepted(&again, &QDialog::accepted);
        again.setQuestion(poolQuestion(5007, 4, 10, QStringLiteral("高一")));
        again.findChild<QComboBox *>(QStringLiteral("comBoxReason"))->setCurrentIndex(1);
        // Made before the click so the failure box is answered as soon as it opens.
        MessageBoxAnswer ok(QStringLiteral("确定"));
        again.findChild<QPushButton *>(QStringLiteral("btnConfirm"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(ok.answered, 20000);
        QCOMPARE(ok.text, QStringLiteral("驳回失败:该问题当前不能驳回"));
        QCOMPARE(ok.buttons, QStringList{QStringLiteral("确定")});
        QCOMPARE(againAccepted.size(), 0);
        // The button is enabled again, so the same dialog can try once more.
        QVERIFY(again.findChild<QPushButton *>(QStringLiteral("btnConfirm"))->isEnabled());
    }

    // Escape, ×, 取消 or the window's close while the rejection is on its
    // way leave the dialog open until the school answers: the student gets
    // the rejection all the same, and the desk learns of it.
    void rejectUnderWayWaitsForTheSchool_data()
    {
        QTest::addColumn<QString>("how");
        // One row for each way of closing while the request is out.
        for (const char *how : {"Escape", "close button", "cancel", "window close"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void rejectUnderWayWaitsForTheSchool()
    {
        QFETCH(QString, how);
        QuestionRejectForm dialog;
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        dialog.setQuestion(poolQuestion(5007, 4, 10, QStringLiteral("高一")));
        dialog.findChild<QComboBox *>(QStringLiteral("comBoxReason"))->setCurrentIndex(2);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The demo server is set to refuse this rejection, and the four ways of closing below are
        // tried before the refusal comes.
        QVERIFY(demoTrouble(m_server, kReject, QStringLiteral("error"), 1, 1500));
        dialog.findChild<QPushButton *>(QStringLiteral("btnConfirm"))->click();
        if (how == QLatin1String("Escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (how == QLatin1String("close button"))
            dialog.findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
        else if (how == QLatin1String("cancel"))
            dialog.findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        else
            QVERIFY(!dialog.close());
        QVERIFY(dialog.isVisible());
        QCOMPARE(rejected.size(), 0);
        MessageBoxAnswer ok(QStringLiteral("确定"));
        QTRY_VERIFY_WITH_TIMEOUT(ok.answered, 20000);
        QCOMPARE(ok.text, QStringLiteral("驳回失败:服务器繁忙，请稍后再试"));
        // refused: it may go again as it stands, by Enter
        auto *confirm = dialog.findChild<QPushButton *>(QStringLiteral("btnConfirm"));
        // After the refusal, focus is on btnConfirm, so Enter sends the same reason again, and the
        // counter label is restored.
        QVERIFY(confirm->isEnabled());
        QCOMPARE(dialog.focusWidget(), confirm);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("labelEditWordNum"))->text(), QStringLiteral("剩余50字符"));
        // answered: now it goes
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isHidden());
        QCOMPARE(rejected.size(), 1);
        QCOMPARE(accepted.size(), 0);
    }

    void shiftPostsTheSubjectFields()
    {
        QuestionShiftForm dialog;
        QCOMPARE(dialog.size(), QSize(450, 300));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("转移"));
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        // Made before setQuestion(), which starts the subject fetch, so the finished signal is not
        // missed.
        QSignalSpy subjects(NetQuestionHelper::instance(), &NetQuestionHelper::getQuestionSubjectsFinished);
        auto *confirm = dialog.findChild<QPushButton *>(QStringLiteral("btnConfirm"));
        auto *warning = dialog.findChild<QLabel *>(QStringLiteral("warning"));
        QVERIFY(warning->isHidden());
        dialog.setQuestion(poolQuestion(5008, 5, 11, QStringLiteral("高二")));
        // btnConfirm stays off until the subjects have come.
        QVERIFY(!confirm->isEnabled());
        QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("btnRetry"))->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(subjects.size(), 1, 20000);
        QVERIFY(confirm->isEnabled());
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("labelInfo"))->isHidden());

        // Subjects sit three to a row: button i at row i / 3, column i % 3, so the fifth (i = 4)
        // is at row 1, column 1.
        const QList<QAbstractButton *> buttons = dialog.subjectGroup()->buttons();
        QVERIFY(buttons.size() >= 4);
        auto *grid = dialog.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
        QAbstractButton *target = nullptr;
        for (int i = 0; i < buttons.size(); ++i) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(grid->indexOf(buttons.at(i)), &row, &column, &rowSpan, &columnSpan);
            QCOMPARE(row, i / 3);
            QCOMPARE(column, i % 3);
            const int id = buttons.at(i)->property("id").toInt();
            // Only the question's own subject, id 5 as poolQuestion() set it, is disabled; id 2
            // becomes the target.
            QCOMPARE(buttons.at(i)->isEnabled(), id != 5);
            if (id == 2)
                target = buttons.at(i);
        }
        QVERIFY(target);

        m_server->clearRequests();
        // Confirm with no subject chosen shows the warning and sends nothing; choosing a subject
        // hides it.
        confirm->click();
        QVERIFY(!warning->isHidden());
        target->click();
        QVERIFY(warning->isHidden());
        // By keys: the subjects have the keyboard, Enter submits the one chosen.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // When shown, the keyboard focus is on one of the subject buttons, and Enter there
        // submits.
        QVERIFY(buttons.contains(qobject_cast<QAbstractButton *>(QApplication::focusWidget())));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(accepted.size(), 1, 20000);
        const QJsonObject asked = m_server->requests(kShift).at(0).toObject();
        // Six fields in this order; teacher_id comes from the demo login, subject_name from the
        // chosen button's text, and the grade from the question as handed in.
        QCOMPARE(DemoServer::fieldNames(asked),
                 (QStringList{QStringLiteral("teacher_id"), QStringLiteral("question_id"), QStringLiteral("subject_id"),
                              QStringLiteral("subject_name"), QStringLiteral("grade_id"), QStringLiteral("grade_name")}));
        QCOMPARE(DemoServer::field(asked, QStringLiteral("teacher_id")), QStringLiteral("10086"));
        QCOMPARE(DemoServer::field(asked, QStringLiteral("question_id")), QStringLiteral("5008"));
        QCOMPARE(DemoServer::field(asked, QStringLiteral("subject_id")), QStringLiteral("2"));
        QCOMPARE(DemoServer::field(asked, QStringLiteral("subject_name")), target->text());
        QCOMPARE(DemoServer::field(asked, QStringLiteral("grade_id")), QStringLiteral("11"));
        QCOMPARE(DemoServer::field(asked, QStringLiteral("grade_name")), QStringLiteral("高二"));

        // A failed shift says why and the dialog stays for another try (the
        // question is still the teacher's); Escape closes it then.
        QuestionShiftForm again;
        QSignalSpy againAccepted(&again, &QDialog::accepted);
        again.setQuestion(poolQuestion(5008, 5, 11, QStringLiteral("高二")));
        // The spy from the first dialog is still counting, so this dialog's subjects make 2.
        QTRY_COMPARE_WITH_TIMEOUT(subjects.size(), 2, 20000);
        for (QAbstractButton *b : again.subjectGroup()->buttons()) {
            if (b->property("id").toInt() == 2)
                b->click();
        }
        MessageBoxAnswer ok(QStringLiteral("确定"));
        QSignalSpy againRejected(&again, &QDialog::rejected);
        // The question was shifted to subject 2 above, so the demo server refuses this same shift.
        again.findChild<QPushButton *>(QStringLiteral("btnConfirm"))->click();
        // (on its way: Escape waits for the school's answer)
        QTest::keyClick(&again, Qt::Key_Escape);
        QCOMPARE(againRejected.size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ok.answered, 20000);
        QCOMPARE(againAccepted.size(), 0);
        QCOMPARE(ok.text, QStringLiteral("转移失败:问题已属于该学科"));
        QVERIFY(again.findChild<QPushButton *>(QStringLiteral("btnConfirm"))->isEnabled());
        QTest::keyClick(&again, Qt::Key_Escape);
        QCOMPARE(againRejected.size(), 1);
    }

    void closeByKeyboardSendsNothing_data()
    {
        QTest::addColumn<bool>("shift");
        QTest::newRow("转移") << true;
        QTest::newRow("驳回") << false;
    }

    // The × of the dialogs is a Tab stop; Space on it closes the dialog
    // without sending what was chosen.
    void closeByKeyboardSendsNothing()
    {
        QFETCH(bool, shift);
        // Typed as QDialog so either form is deleted at the end of the row.
        std::unique_ptr<QDialog> dialog;
        QString path;
        if (shift) {
            auto *form = new QuestionShiftForm;
            dialog.reset(form);
            path = kShift;
            QSignalSpy subjects(NetQuestionHelper::instance(), &NetQuestionHelper::getQuestionSubjectsFinished);
            form->setQuestion(poolQuestion(5008, 5, 11, QStringLiteral("高二")));
            QTRY_COMPARE_WITH_TIMEOUT(subjects.size(), 1, 20000);
            // The first enabled subject; the question's own is disabled and cannot be chosen.
            for (QAbstractButton *subject : form->subjectGroup()->buttons()) {
                if (subject->isEnabled()) {
                    subject->click();
                    break;
                }
            }
        } else {
            auto *form = new QuestionRejectForm;
            dialog.reset(form);
            path = kReject;
            form->setQuestion(poolQuestion(5007, 4, 10, QStringLiteral("高一")));
            form->findChild<QComboBox *>(QStringLiteral("comBoxReason"))->setCurrentIndex(2);
        }
        QSignalSpy accepted(dialog.get(), &QDialog::accepted);
        QSignalSpy rejected(dialog.get(), &QDialog::rejected);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        auto *close = dialog->findChild<QPushButton *>(QStringLiteral("btnClose"));
        auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("btnConfirm"));
        QVERIFY(confirm->isEnabled());
        QStringList chain;
        // Tabs until the × has focus, at most 40 presses; chain collects the object names on the
        // way for the failure message, and a Tab with no focus widget goes to the dialog.
        for (int i = 0; i < 40 && QApplication::focusWidget() != close; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get(), Qt::Key_Tab);
            chain << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        }
        QVERIFY2(QApplication::focusWidget() == close, qPrintable(chain.join(QLatin1Char(' '))));

        m_server->clearRequests();
        QTest::keyClick(close, Qt::Key_Space);
        QVERIFY(dialog->isHidden());
        QCOMPARE(rejected.size(), 1);
        QCOMPARE(accepted.size(), 0);
        // Confirm still enabled proves no request went out before the close.
        QVERIFY(confirm->isEnabled()); // nothing on its way
        QCOMPARE(m_server->requests(path).size(), 0);
    }

    // The main window closes only once the teacher agreed to break off the
    // answers on their way: the page asks while a text goes (关闭 closes,
    // 取消 and Escape keep the window), and asks nothing once it went.
    void closingWhileAnAnswerGoesAsks()
    {
        QuestionDialog desk;
        QuestionDetailForm *detail = showDesk(desk);
        QVERIFY(detail);
        // Nothing on its way: the desk agrees to close without asking.
        QVERIFY(desk.tryClose());

        const QString send = QStringLiteral("/api/oas/questionmsg/recordteachermsg");
        // "hold" keeps the text's request unanswered until the trouble is cleared with an empty
        // string further down.
        QVERIFY(demoTrouble(m_server, send, QStringLiteral("hold")));
        QSignalSpy sent(detail, &QuestionDetailForm::messageSent);
        detail->findChild<QTextEdit *>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("先看第二问"));
        detail->findChild<QPushButton *>(QStringLiteral("btnTextSend"))->click();
        // Each answer that keeps the window gets the same box, and tryClose() refuses each time.
        for (const QString &keep : {QStringLiteral("取消"), MessageBoxAnswer::escape(), MessageBoxAnswer::closeButton()}) {
            MessageBoxAnswer answer(keep);
            QVERIFY(!desk.tryClose());
            QVERIFY(answer.answered);
            QCOMPARE(answer.text, QStringLiteral("有正在发送的文字回复，现在关闭将中断发送，是否关闭？"));
            QCOMPARE(answer.buttons, (QStringList{QStringLiteral("关闭"), QStringLiteral("取消")}));
        }
        {
            MessageBoxAnswer close(QStringLiteral("关闭"));
            QVERIFY(desk.tryClose());
            QVERIFY(close.answered);
        }
        // The held text has not been sent; clearing the trouble lets it through, messageSent comes
        // once, and closing then asks nothing.
        QCOMPARE(sent.size(), 0);
        QVERIFY(demoTrouble(m_server, send, QString()));
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 20000);
        QVERIFY(desk.tryClose());
    }

    // A finish or a delay on its way is broken off by closing as a text is:
    // the page names each in its question (关闭 closes, 取消, Escape and
    // the box's × keep the window) and asks nothing once they were answered
    // (here refused, the question stays as it was).
    void closingWhileARequestGoesAsks_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("refusal");
        // Each row gives the request steps to make, the close question expected while they are
        // out, and the refusal that comes once they are let through.
        QTest::newRow("finish") << QStringLiteral("finish")
                                << QStringLiteral("有正在提交的答题完成确认，现在关闭将中断提交，是否关闭？")
                                << QStringLiteral("结束回复失败:服务器繁忙，请稍后再试");
        QTest::newRow("delay") << QStringLiteral("delay")
                               << QStringLiteral("有正在提交的延时作答，现在关闭将中断提交，是否关闭？")
                               << QStringLiteral("延时失败:服务器繁忙，请稍后再试");
        QTest::newRow("text then finish")
            << QStringLiteral("text finish")
            << QStringLiteral("有正在发送的文字回复和正在提交的答题完成确认，现在关闭将中断发送和提交，是否关闭？")
            << QStringLiteral("发送失败:服务器繁忙，请稍后再试");
    }
    void closingWhileARequestGoesAsks()
    {
        QFETCH(QString, steps);
        QFETCH(QString, question);
        QFETCH(QString, refusal);
        const QStringList paths{QStringLiteral("/api/oas/questionmsg/recordteachermsg"),
                                QStringLiteral("/api/oas/question/completereply"),
                                QStringLiteral("/api/oas/question/delayquestion")};
        QuestionDialog desk;
        QuestionDetailForm *detail = showDesk(desk);
        QVERIFY(detail);
        // All three paths stall in every row, so whatever the steps send stays out until released.
        for (const QString &path : paths)
            QVERIFY(demoTrouble(m_server, path, QStringLiteral("stall")));
        m_server->clearRequests();
        // Steps are separated by spaces: "text finish" sends a text and then presses the finish.
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("text")) {
                detail->findChild<QTextEdit *>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("先看第二问"));
                detail->findChild<QPushButton *>(QStringLiteral("btnTextSend"))->click();
            } else if (step == QLatin1String("finish")) {
                detail->findChild<QPushButton *>(QStringLiteral("confirmBtn"))->click();
            } else {
                // Delay has its own confirmation first; 确定 starts the request.
                MessageBoxAnswer sure(QStringLiteral("确定"));
                detail->findChild<QPushButton *>(QStringLiteral("btnDelay"))->click();
                QVERIFY(sure.answered);
                // pressed again while it goes: nothing more is asked or sent
                MessageBoxAnswer again(QStringLiteral("取消"));
                detail->findChild<QPushButton *>(QStringLiteral("btnDelay"))->click();
                QVERIFY(!again.answered);
            }
        }
        for (const QString &keep : {QStringLiteral("取消"), MessageBoxAnswer::escape(), MessageBoxAnswer::closeButton()}) {
            MessageBoxAnswer answer(keep);
            QVERIFY(!desk.tryClose());
            QVERIFY(answer.answered);
            QCOMPARE(answer.text, question);
            QCOMPARE(answer.buttons, (QStringList{QStringLiteral("关闭"), QStringLiteral("取消")}));
        }
        {
            MessageBoxAnswer close(QStringLiteral("关闭"));
            QVERIFY(desk.tryClose());
            QVERIFY(close.answered);
        }
        // Made before the paths are released, since the refusal may come as soon as they are.
        MessageBoxAnswer refused(QStringLiteral("确定"));
        for (const QString &path : paths)
            QVERIFY(demoTrouble(m_server, path, QString()));
        QTRY_VERIFY_WITH_TIMEOUT(refused.answered, 20000);
        // For "text finish" the refusal named is the text's own.
        QCOMPARE(refused.text, refusal);
        QTRY_VERIFY_WITH_TIMEOUT(detail->requestsUnderWay().isEmpty() && detail->answersUnderWay().isEmpty(), 20000);
        QVERIFY(desk.tryClose());
        // The delay path gets its request only in the delay row; with text and finish, nothing was
        // sent there.
        QCOMPARE(m_server->requests(paths.at(2)).size(), steps == QLatin1String("delay") ? 1 : 0);
        detail->findChild<QTextEdit *>(QStringLiteral("textEdit"))->clear();
    }

    // 确认答题完成 pressed while a text is on its way: the finish reaches the
    // school after the text; when the text is refused, the question is not
    // finished and the text is back in the box.
    void finishWaitsForTheAnswerOnItsWay_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<bool>("finished");
        // error refuses the text; in the other row the text goes through and the finish follows
        // it.
        QTest::newRow("refused") << QStringLiteral("error") << false;
        QTest::newRow("went") << QStringLiteral("hold") << true;
    }
    void finishWaitsForTheAnswerOnItsWay()
    {
        QFETCH(QString, trouble);
        QFETCH(bool, finished);
        const QString send = QStringLiteral("/api/oas/questionmsg/recordteachermsg");
        const QString complete = QStringLiteral("/api/oas/question/completereply");
        MainQuestionForm page;
        page.resize(1058, 678);
        QTRY_VERIFY_WITH_TIMEOUT(!page.listForm()->isRefreshing(), 20000);
        QuestionDetailForm *detail = page.detailForm();
        QTRY_COMPARE_WITH_TIMEOUT(detail->question().id, 5001, 20000);
        // The chat of 5001 has to be in before sending, as the detail alone is not enough.
        QTRY_COMPARE_WITH_TIMEOUT(detail->chat()->shownQuestionId(), 5001, 20000);
        QVERIFY(demoTrouble(m_server, send, trouble, 1, 1500));
        m_server->clearRequests();
        auto *box = detail->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        box->setPlainText(QStringLiteral("最后一步"));
        // (how many finishes the school had when it answered the text)
        int finishesBeforeTheAnswer = -1;
        connect(NetQuestionHelper::instance(), &NetQuestionHelper::sendQuestionTextMsgFinished, detail,
                [&] { finishesBeforeTheAnswer = m_server->requests(complete).size(); });
        MessageBoxAnswer refusal(QStringLiteral("确定"));
        detail->findChild<QPushButton *>(QStringLiteral("btnTextSend"))->click();
        detail->findChild<QPushButton *>(QStringLiteral("confirmBtn"))->click();
        // The finish is under way at once, yet its request has not gone out while the text is
        // pending.
        QVERIFY(detail->isFinishing());
        QCOMPARE(m_server->requests(complete).size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!detail->isFinishing(), 20000);
        QCOMPARE(finishesBeforeTheAnswer, 0);
        QCOMPARE(refusal.answered, !finished);
        const QJsonArray done = m_server->requests(complete);
        QCOMPARE(done.size(), finished ? 1 : 0);
        if (finished) {
            const QJsonArray texts = m_server->requests(send);
            QCOMPARE(texts.size(), 1);
            // seq gives the order of arrival at the server: the finish came after the text.
            QVERIFY(done.first().toObject().value(QStringLiteral("seq")).toInt()
                    > texts.first().toObject().value(QStringLiteral("seq")).toInt());
        } else {
            QCOMPARE(refusal.text, QStringLiteral("发送失败:服务器繁忙，请稍后再试"));
            // A refused text goes back into the box; clearing it keeps the box empty for the rest
            // of the test.
            QCOMPARE(box->toPlainText(), QStringLiteral("最后一步"));
            box->clear();
        }
    }
};

QUESTION_DESK_TEST_MAIN(TstQuestionActions)
#include "tst_questionactions.moc"
