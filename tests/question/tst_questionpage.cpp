#include "MainQuestionForm.h"
#include "QuestionChatForm.h"
#include "LoadingDialog.h"
#include "DemoTroubleRequest.h"
#include "MessageBoxAnswer.h"
#include "NetQuestionHelper.h"
#include "QuestionContext.h"
#include "QuestionDeskApp.h"
#include "QuestionDetailForm.h"
#include "QuestionDialog.h"
#include "QuestionItemListForm.h"
#include "QuestionListForm.h"
#include "QuestionRejectForm.h"
#include "QuestionShiftForm.h"

#include <QButtonGroup>
#include <QGlyphRun>
#include <QListView>
#include <QRawFont>
#include <QTextLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kReject = QStringLiteral("/api/oas/question/rejectquestion");
const QString kShift = QStringLiteral("/api/oas/question/shiftquestion");

// A press on the row's card, as the teacher's mouse makes it.
void clickCard(QuestionItemListForm *view, int row)
{
    QTest::mouseClick(view->listView()->viewport(), Qt::LeftButton, Qt::NoModifier, view->cardRect(row).center());
}

int currentId(const QuestionItemListForm *view)
{
    QuestionItem q;
    return view->currentQuestion(q) >= 0 ? q.id : -1;
}

// The faces a font draws the text in, by family name.
QStringList facesOf(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun &run : layout.glyphRuns())
        faces << run.rawFont().familyName();
    return faces;
}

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

// Shows the page at its usual size once its list came; its waiting list.
QuestionItemListForm *shownPage(MainQuestionForm *page)
{
    page->resize(1058, 678);
    page->show();
    QuestionListForm *list = page->listForm();
    return QTest::qWaitFor([list] { return !list->isRefreshing(); }, 20000) ? list->needReplyList() : nullptr;
}

// Notes, as each question detail shows, the question it carries and the
// one chosen on the desk.
class ShowWatcher : public QObject
{
public:
    explicit ShowWatcher(const QuestionContext *chosen) : m_chosen(chosen) {}
    QList<QPair<int, int>> shownWith;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *detail = qobject_cast<QuestionDetailForm *>(watched))
                shownWith << qMakePair(detail->question().id, m_chosen->questionId());
        }
        return false;
    }

private:
    const QuestionContext *m_chosen;
};

} // namespace

class TstQuestionPage : public QObject
{
    Q_OBJECT

public:
    TstQuestionPage(DemoServer *server, Login *) : m_server(server) {}

private:
    DemoServer *m_server;

private slots:
    void jumpBeforeThePageExistsSelectsOnceTheListArrives()
    {
        QuestionDialog page;
        QSignalSpy tray(&page, &QuestionDialog::showSystemTrayMsg);
        page.setCurrentIndex(5003);
        QCOMPARE(page.pendingQuestionId(), 5003);
        QVERIFY(!page.mainForm());
        QTRY_VERIFY(page.mainForm());
        QCOMPARE(page.pendingQuestionId(), -1);
        QuestionListForm *list = page.mainForm()->listForm();
        QTRY_VERIFY_WITH_TIMEOUT(!list->isRefreshing(), 20000);
        QCOMPARE(currentId(list->needReplyList()), 5003);
        QCOMPARE(page.mainForm()->context()->questionId(), 5003);
        // The demo's re-asked questions reach the tray through the page.
        QTRY_VERIFY(!tray.isEmpty());
        QCOMPARE(tray.at(0).at(1).toString(), QStringLiteral("老师，有同学追问啦!"));

        // A jump with -1 changes nothing; another id selects at once.
        page.setCurrentIndex(-1);
        QCOMPARE(currentId(list->needReplyList()), 5003);
        page.setCurrentIndex(5005);
        QCOMPARE(currentId(list->needReplyList()), 5005);
    }

    // The desk shows its list first and makes the detail a moment later, by
    // itself, or at once when something needs it first: the list's requests
    // reach it either way (those that come before it wait for it).
    void detailMadeAfterTheList()
    {
        {
            MainQuestionForm page;
            QVERIFY(!page.findChild<QuestionDetailForm *>());
            emit page.listForm()->sigShowStatisticInfo(QStringLiteral("今日已答 3"), QStringLiteral("待答 7"));
            QVERIFY(!page.findChild<QuestionDetailForm *>());
            QuestionDetailForm *detail = page.detailForm();
            QVERIFY(detail);
            QCOMPARE(page.findChild<QuestionDetailForm *>(), detail);
            QCOMPARE(detail->findChild<QLabel *>(QStringLiteral("labelTop"))->text(), QStringLiteral("今日已答 3"));
            QCOMPARE(detail->findChild<QLabel *>(QStringLiteral("labelBottom"))->text(), QStringLiteral("待答 7"));
            QCOMPARE(page.detailForm(), detail);
            QVERIFY(!detail->isHidden());
            QCOMPARE(detail->parentWidget(), page.detailArea());
        }
        MainQuestionForm page;
        page.resize(1058, 678);
        page.show();
        QVERIFY(!page.findChild<QuestionDetailForm *>());
        QVERIFY(page.listForm()->isVisible());
        QTRY_VERIFY(page.findChild<QuestionDetailForm *>() && page.findChild<QuestionDetailForm *>()->isVisible());
        QuestionDetailForm *detail = page.findChild<QuestionDetailForm *>();
        QCOMPARE(page.detailForm(), detail);
        QVERIFY(page.detailArea()->layout()->indexOf(detail) >= 0);
        // the list's first question shows in it
        QTRY_VERIFY_WITH_TIMEOUT(!page.listForm()->isRefreshing(), 20000);
        QTRY_COMPARE(detail->question().id, 5001);
    }

    // A question chosen before the detail is up does not make it in the
    // same turn: the detail is built a step per turn, takes the question
    // while still hidden and shows with it, never empty or with another.
    void questionChosenWhileTheDetailIsBuiltShowsWithIt()
    {
        MainQuestionForm page;
        page.resize(1058, 678);
        page.show();
        QuestionItem chosen;
        chosen.clear();
        chosen.id = 5002;
        chosen.status = 0;
        emit page.listForm()->itemSelected(&chosen);
        QCOMPARE(page.context()->questionId(), 5002);
        QVERIFY(!page.findChild<QuestionDetailForm *>());

        // the question the detail carries when it shows: the one chosen
        // last (the list's own first choice may come meanwhile)
        ShowWatcher watcher(page.context());
        qApp->installEventFilter(&watcher);
        QTRY_VERIFY(page.findChild<QuestionDetailForm *>() && page.findChild<QuestionDetailForm *>()->isVisible());
        qApp->removeEventFilter(&watcher);
        QVERIFY(!watcher.shownWith.isEmpty());
        QCOMPARE(watcher.shownWith.first().first, watcher.shownWith.first().second);
        QVERIFY(watcher.shownWith.first().first == 5002 || watcher.shownWith.first().first == 5001);
    }

    // A question clicked while the detail is made a part at a time (made,
    // hidden, not whole yet) is taken once the parts are there, and the
    // list's figures that came meanwhile show with it: nothing the teacher
    // or the list did during the opening is lost.
    void questionClickedWhileTheDetailComesInPartsIsTaken()
    {
        MainQuestionForm page;
        page.resize(1058, 678);
        QSignalSpy figures(page.listForm(), &QuestionListForm::sigShowStatisticInfo);
        page.show();
        // a turn of the event loop at a time, until the detail's first part
        while (!page.findChild<QuestionDetailForm *>())
            QCoreApplication::processEvents();
        QuestionDetailForm *detail = page.findChild<QuestionDetailForm *>();
        QVERIFY(detail->isHidden());

        QuestionItem chosen;
        chosen.clear();
        chosen.id = 5002;
        chosen.status = 0;
        bool accepted = false;
        emit page.listForm()->itemClicked(&chosen, accepted);
        QVERIFY(accepted);
        emit page.listForm()->itemSelected(&chosen);
        QCOMPARE(page.context()->questionId(), 5002);
        QVERIFY(detail->isHidden());

        QTRY_VERIFY(detail->isVisible());
        QCOMPARE(page.detailForm(), detail);
        QTRY_VERIFY_WITH_TIMEOUT(!page.listForm()->isRefreshing(), 20000);
        // the question chosen last shows (the list's own first choice may
        // come after the click)
        QTRY_COMPARE(detail->question().id, page.context()->questionId());
        QTRY_VERIFY(!figures.isEmpty());
        QCOMPARE(detail->findChild<QLabel *>(QStringLiteral("labelTop"))->text(), figures.last().at(0).toString());
    }

    // A key typed the moment the desk opens, while the detail is still being
    // built, reaches the widget that has the focus and does its work.
    void keyTypedAsTheDeskOpensIsNotLost()
    {
        QWidget window;
        window.resize(1058, 678);
        auto *layout = new QVBoxLayout(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *page = new MainQuestionForm(&window);
        layout->addWidget(page);
        page->show();
        auto *mine = page->listForm()->findChild<QPushButton *>(QStringLiteral("btnMyReplyList"));
        QVERIFY(mine);
        mine->setFocus(Qt::TabFocusReason);
        QCOMPARE(window.focusWidget(), mine);
        QVERIFY(!page->findChild<QuestionDetailForm *>());
        // as the window system hands it over: through the event loop
        QCoreApplication::postEvent(mine, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
        QCoreApplication::postEvent(mine, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
        QTRY_VERIFY(page->findChild<QuestionDetailForm *>() && page->findChild<QuestionDetailForm *>()->isVisible());
        QTRY_VERIFY(mine->isChecked());
        QCOMPARE(window.focusWidget(), mine);
    }

    // Chinese text in a widget without a font of its own is drawn in the
    // face the desk's style sheets name, whatever the locale: one face of the
    // CJK collection is loaded, and a character looks the same everywhere.
    void chineseTextIsDrawnInTheDesksFace()
    {
        const QString text = QStringLiteral("老师答疑");
        QFont desk(QStringLiteral("微软雅黑"));
        const QStringList named = facesOf(desk, text);
        QCOMPARE(named.size(), 1);
        QLabel plain(text);
        QCOMPARE(facesOf(plain.font(), text), named);
    }

    void discardGuard()
    {
        MainQuestionForm page;
        page.resize(1058, 678);
        QuestionListForm *list = page.listForm();
        QTRY_VERIFY_WITH_TIMEOUT(!list->isRefreshing(), 20000);
        QuestionItemListForm *view = list->needReplyList();
        QCOMPARE(currentId(view), 5001);
        QCOMPARE(page.context()->questionId(), 5001);
        QSignalSpy paused(&page, &MainQuestionForm::pauseAnswering);
        QSignalSpy discarded(&page, &MainQuestionForm::discardAnswering);

        // A recording starts: leaving now would lose it.
        bool ok = false;
        page.onBeginRecord(ok);
        QVERIFY(ok);
        QVERIFY(!page.context()->isIdle());

        // Clicking the question already shown asks nothing and changes nothing.
        clickCard(view, 0);
        QCOMPARE(paused.size(), 0);
        QCOMPARE(currentId(view), 5001);

        {
            MessageBoxAnswer cancel(QStringLiteral("取消"));
            clickCard(view, 1);
            QVERIFY(cancel.answered);
            QCOMPARE(cancel.title, QStringLiteral("提示"));
            QCOMPARE(cancel.text, QStringLiteral("正在作答，进行此操作将丢弃未发送的作答内容(文本，音视频)，请选择"));
            QCOMPARE(cancel.buttons, (QStringList{QStringLiteral("丢弃"), QStringLiteral("取消")}));
        }
        QCOMPARE(paused.size(), 1);
        QCOMPARE(discarded.size(), 0);
        QCOMPARE(currentId(view), 5001);
        QVERIFY(!page.context()->isIdle());

        // The other list is guarded too.
        {
            MessageBoxAnswer cancel(QStringLiteral("取消"));
            list->findChild<QPushButton *>(QStringLiteral("btnMyReplyList"))->click();
            QVERIFY(cancel.answered);
        }
        QCOMPARE(list->currentPage(), 0);
        QVERIFY(list->findChild<QPushButton *>(QStringLiteral("btnNeedReplyList"))->isChecked());

        {
            MessageBoxAnswer discard(QStringLiteral("丢弃"));
            clickCard(view, 1);
            QVERIFY(discard.answered);
        }
        QCOMPARE(discarded.size(), 1);
        QCOMPARE(currentId(view), 5002);
        QCOMPARE(page.context()->questionId(), 5002);
        QVERIFY(page.context()->isIdle());

        // Idle, the page changes without asking.
        list->findChild<QPushButton *>(QStringLiteral("btnMyReplyList"))->click();
        QCOMPARE(list->currentPage(), 1);
        QCOMPARE(paused.size(), 3);

        // A list that arrives while the guard asks moves the clicked question;
        // "丢弃" still selects that question, not the row it had.
        list->findChild<QPushButton *>(QStringLiteral("btnNeedReplyList"))->click();
        QCOMPARE(list->currentPage(), 0);
        page.onBeginRecord(ok);
        QVERIFY(!page.context()->isIdle());
        const QList<QuestionItem> before = view->questionList();
        QCOMPARE(before.at(2).id, 5003);
        QJsonArray moved;
        for (int i = before.size() - 1; i >= 0; --i) {
            QJsonObject q{{QStringLiteral("id"), before.at(i).id}, {QStringLiteral("status"), before.at(i).status}};
            moved.append(q);
        }
        QTimer answer;
        bool answered = false;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<StyledMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || answered)
                return;
            answered = true;
            list->onLoadNeedReplyListFinished(
                true, QJsonObject{{QStringLiteral("replyQuestionList"), moved}, {QStringLiteral("continueAskQuestionList"), QJsonArray()},
                                  {QStringLiteral("delayQuestionList"), QJsonArray()}},
                QString());
            box->findChild<QPushButton *>(QStringLiteral("btn1"))->click();
        });
        answer.start(50);
        clickCard(view, 2);
        QVERIFY(answered);
        QCOMPARE(view->questionList().last().id, before.first().id);
        QCOMPARE(currentId(view), 5003);
        QCOMPARE(page.context()->questionId(), 5003);

        // A recording asked for while one is open is refused on "取消".
        page.onBeginRecord(ok);
        {
            MessageBoxAnswer cancel(QStringLiteral("取消"));
            page.onBeginRecord(ok);
            QVERIFY(cancel.answered);
        }
        QVERIFY(!ok);
        page.onRecordFinished();
        QVERIFY(page.context()->isIdle());
        page.onAskChangedQuestion(ok);
        QVERIFY(ok);
    }

    // The keys that move along the list leave the question as a click does:
    // while answering the page asks first; "取消" (or Escape) keeps the
    // question and its row, "丢弃" goes on to the row the keys chose.
    void keysInTheListAreGuardedAsClicksAre_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("row");
        QTest::newRow("Down") << int(Qt::Key_Down) << 1;
        // (a page further on, wherever that is)
        QTest::newRow("PageDown") << int(Qt::Key_PageDown) << 0;
        QTest::newRow("End") << int(Qt::Key_End) << -1;
    }
    void keysInTheListAreGuardedAsClicksAre()
    {
        QFETCH(int, key);
        QFETCH(int, row);
        MainQuestionForm page;
        QuestionItemListForm *view = shownPage(&page);
        QVERIFY(view);
        QCOMPARE(currentId(view), 5001);
        const QList<QuestionItem> questions = view->questionList();
        QVERIFY(questions.size() > 3);
        const int expected = row == 0 ? -1 : questions.at(row > 0 ? row : questions.size() - 1).id;
        bool ok = false;
        page.onBeginRecord(ok);
        QVERIFY(ok);
        QSignalSpy discarded(&page, &MainQuestionForm::discardAnswering);
        for (const QString &keep : {QStringLiteral("取消"), MessageBoxAnswer::escape()}) {
            MessageBoxAnswer answer(keep);
            QTest::keyClick(view->listView(), Qt::Key(key));
            QVERIFY(answer.answered);
            QCOMPARE(answer.text, QStringLiteral("正在作答，进行此操作将丢弃未发送的作答内容(文本，音视频)，请选择"));
            QCOMPARE(currentId(view), 5001);
            QTRY_COMPARE(view->listView()->selectionModel()->selectedRows().value(0).row(), 0);
            QCOMPARE(page.context()->questionId(), 5001);
            QCOMPARE(discarded.size(), 0);
        }
        {
            MessageBoxAnswer discard(QStringLiteral("丢弃"));
            QTest::keyClick(view->listView(), Qt::Key(key));
            QVERIFY(discard.answered);
        }
        QCOMPARE(discarded.size(), 1);
        const int chosen = currentId(view);
        QVERIFY(chosen != 5001);
        if (expected != -1)
            QCOMPARE(chosen, expected);
        QCOMPARE(page.context()->questionId(), chosen);
        QTRY_COMPARE_WITH_TIMEOUT(page.detailForm()->question().id, chosen, 20000);
        // idle now: the keys go on without asking
        QTest::keyClick(view->listView(), Qt::Key_Home);
        QCOMPARE(currentId(view), 5001);
        QCOMPARE(page.context()->questionId(), 5001);
    }

    // What the teacher typed for a question and did not send is no answer
    // for the next one: going on to another question by a click or the keys
    // leaves the box empty there, and the text comes back with its question.
    void typedTextWaitsForItsQuestion()
    {
        MainQuestionForm page;
        QuestionItemListForm *view = shownPage(&page);
        QVERIFY(view);
        QuestionDetailForm *detail = page.detailForm();
        // (the mouse reaches the list once the question's details came)
        const auto shown = [detail](int id) {
            return detail->question().id == id && detail->chat()->shownQuestionId() == id
                && !(LoadingDialog::existing() && LoadingDialog::existing()->isVisible());
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown(5001), 20000);
        auto *box = detail->findChild<QTextEdit *>(QStringLiteral("textEdit"));
        box->setPlainText(QStringLiteral("先算括号里的"));
        clickCard(view, 1);
        QCOMPARE(detail->question().id, 5002);
        QVERIFY(box->toPlainText().isEmpty());
        box->setPlainText(QStringLiteral("这题用配方法"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(5002), 20000);
        QTest::keyClick(view->listView(), Qt::Key_Up);
        QCOMPARE(detail->question().id, 5001);
        QCOMPARE(box->toPlainText(), QStringLiteral("先算括号里的"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(5001), 20000);
        clickCard(view, 1);
        QCOMPARE(box->toPlainText(), QStringLiteral("这题用配方法"));
        box->clear();
    }

    void rejectReasons()
    {
        QuestionRejectForm dialog;
        QCOMPARE(dialog.size(), QSize(450, 300));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("驳回"));
        auto *box = dialog.findChild<QComboBox *>(QStringLiteral("comBoxReason"));
        auto *edit = dialog.findChild<QPlainTextEdit *>(QStringLiteral("editOtherReason"));
        auto *count = dialog.findChild<QLabel *>(QStringLiteral("labelEditWordNum"));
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
        dialog.on_btnConfirm_clicked();
        dialog.setQuestion(poolQuestion(5007, 4, 10, QStringLiteral("高一")));
        edit->setPlainText(QStringLiteral("   "));
        dialog.on_btnConfirm_clicked();
        QVERIFY(count->text().contains(QStringLiteral("未选择或填写驳回原因")));
        QVERIFY(count->text().contains(QStringLiteral("color:#ff0000;")));
        QVERIFY(edit->toPlainText().isEmpty());
        QTest::qWait(200);
        QCOMPARE(m_server->requests(kReject).size(), 0);
    }

    void rejectPostsTheReasonText()
    {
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
        QTest::keyClick(reason, Qt::Key_Return);
        QVERIFY(!confirm->isEnabled());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("labelEditWordNum"))->text(), QStringLiteral("正在提交..."));
        QTRY_COMPARE_WITH_TIMEOUT(accepted.size(), 1, 20000);
        const QJsonObject asked = m_server->requests(kReject).at(0).toObject();
        QCOMPARE(DemoServer::fieldNames(asked),
                 (QStringList{QStringLiteral("teacher_id"), QStringLiteral("question_id"), QStringLiteral("reject_reason")}));
        QCOMPARE(DemoServer::field(asked, QStringLiteral("question_id")), QStringLiteral("5007"));
        QCOMPARE(DemoServer::field(asked, QStringLiteral("reject_reason")),
                 QStringLiteral("老师尽力放大看了，还是模糊看不清呢~拍摄清晰些再来重新提问吧~"));

        // Each dialog serves one question and goes with it.
        delete dialog;

        // The question is rejected now: a second try fails and the dialog stays.
        QuestionRejectForm again;
        QSignalSpy againAccepted(&again, &QDialog::accepted);
        again.setQuestion(poolQuestion(5007, 4, 10, QStringLiteral("高一")));
        again.findChild<QComboBox *>(QStringLiteral("comBoxReason"))->setCurrentIndex(1);
        MessageBoxAnswer ok(QStringLiteral("确定"));
        again.findChild<QPushButton *>(QStringLiteral("btnConfirm"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(ok.answered, 20000);
        QCOMPARE(ok.text, QStringLiteral("驳回失败:该问题当前不能驳回"));
        QCOMPARE(ok.buttons, QStringList{QStringLiteral("确定")});
        QCOMPARE(againAccepted.size(), 0);
        QVERIFY(!again.findChild<QPushButton *>(QStringLiteral("btnConfirm"))->isEnabled());
    }

    // Escape, ×, 取消 or the window's close while the rejection is on its
    // way leave the dialog open until the school answers: the student gets
    // the rejection all the same, and the desk learns of it.
    void rejectUnderWayWaitsForTheSchool_data()
    {
        QTest::addColumn<QString>("how");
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
        QSignalSpy subjects(NetQuestionHelper::instance(), &NetQuestionHelper::getQuestionSubjectsFinished);
        auto *confirm = dialog.findChild<QPushButton *>(QStringLiteral("btnConfirm"));
        auto *warning = dialog.findChild<QLabel *>(QStringLiteral("warning"));
        QVERIFY(warning->isHidden());
        dialog.setQuestion(poolQuestion(5008, 5, 11, QStringLiteral("高二")));
        QVERIFY(!confirm->isEnabled());
        QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("btnRetry"))->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(subjects.size(), 1, 20000);
        QVERIFY(confirm->isEnabled());
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("labelInfo"))->isHidden());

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
            QCOMPARE(buttons.at(i)->isEnabled(), id != 5);
            if (id == 2)
                target = buttons.at(i);
        }
        QVERIFY(target);

        m_server->clearRequests();
        confirm->click();
        QVERIFY(!warning->isHidden());
        target->click();
        QVERIFY(warning->isHidden());
        // By keys: the subjects have the keyboard, Enter submits the one chosen.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QVERIFY(buttons.contains(qobject_cast<QAbstractButton *>(QApplication::focusWidget())));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(accepted.size(), 1, 20000);
        const QJsonObject asked = m_server->requests(kShift).at(0).toObject();
        QCOMPARE(DemoServer::fieldNames(asked),
                 (QStringList{QStringLiteral("teacher_id"), QStringLiteral("question_id"), QStringLiteral("subject_id"),
                              QStringLiteral("subject_name"), QStringLiteral("grade_id"), QStringLiteral("grade_name")}));
        QCOMPARE(DemoServer::field(asked, QStringLiteral("teacher_id")), QStringLiteral("10086"));
        QCOMPARE(DemoServer::field(asked, QStringLiteral("question_id")), QStringLiteral("5008"));
        QCOMPARE(DemoServer::field(asked, QStringLiteral("subject_id")), QStringLiteral("2"));
        QCOMPARE(DemoServer::field(asked, QStringLiteral("subject_name")), target->text());
        QCOMPARE(DemoServer::field(asked, QStringLiteral("grade_id")), QStringLiteral("11"));
        QCOMPARE(DemoServer::field(asked, QStringLiteral("grade_name")), QStringLiteral("高二"));

        // A failed shift still closes the dialog as accepted, then says why.
        QuestionShiftForm again;
        QSignalSpy againAccepted(&again, &QDialog::accepted);
        again.setQuestion(poolQuestion(5008, 5, 11, QStringLiteral("高二")));
        QTRY_COMPARE_WITH_TIMEOUT(subjects.size(), 2, 20000);
        for (QAbstractButton *b : again.subjectGroup()->buttons()) {
            if (b->property("id").toInt() == 2)
                b->click();
        }
        MessageBoxAnswer ok(QStringLiteral("确定"));
        again.findChild<QPushButton *>(QStringLiteral("btnConfirm"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(ok.answered, 20000);
        QCOMPARE(againAccepted.size(), 1);
        QCOMPARE(ok.text, QStringLiteral("转移失败:问题已属于该学科"));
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
        std::unique_ptr<QDialog> dialog;
        QString path;
        if (shift) {
            auto *form = new QuestionShiftForm;
            dialog.reset(form);
            path = kShift;
            QSignalSpy subjects(NetQuestionHelper::instance(), &NetQuestionHelper::getQuestionSubjectsFinished);
            form->setQuestion(poolQuestion(5008, 5, 11, QStringLiteral("高二")));
            QTRY_COMPARE_WITH_TIMEOUT(subjects.size(), 1, 20000);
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
        QVERIFY(confirm->isEnabled()); // nothing on its way
        QCOMPARE(m_server->requests(path).size(), 0);
    }

    // The main window closes only once the teacher agreed to break off the
    // answers on their way: the page asks while a text goes (关闭 closes,
    // 取消 and Escape keep the window), and asks nothing once it went.
    void closingWhileAnAnswerGoesAsks()
    {
        QuestionDialog desk;
        desk.resize(1058, 678);
        QTRY_VERIFY(desk.mainForm());
        MainQuestionForm *page = desk.mainForm();
        QTRY_VERIFY_WITH_TIMEOUT(!page->listForm()->isRefreshing(), 20000);
        QuestionDetailForm *detail = page->detailForm();
        QTRY_COMPARE_WITH_TIMEOUT(detail->question().id, 5001, 20000);
        QVERIFY(desk.tryClose());

        const QString send = QStringLiteral("/api/oas/questionmsg/recordteachermsg");
        QVERIFY(demoTrouble(m_server, send, QStringLiteral("hold")));
        QSignalSpy sent(detail, &QuestionDetailForm::messageSent);
        detail->findChild<QTextEdit *>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("先看第二问"));
        detail->findChild<QPushButton *>(QStringLiteral("btnTextSend"))->click();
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
        QCOMPARE(sent.size(), 0);
        QVERIFY(demoTrouble(m_server, send, QString()));
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 20000);
        QVERIFY(desk.tryClose());
    }

    // 确认答题完成 pressed while a text is on its way: the finish reaches the
    // school after the text; when the text is refused, the question is not
    // finished and the text is back in the box.
    void finishWaitsForTheAnswerOnItsWay_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<bool>("finished");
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
            QVERIFY(done.first().toObject().value(QStringLiteral("seq")).toInt()
                    > texts.first().toObject().value(QStringLiteral("seq")).toInt());
        } else {
            QCOMPARE(refusal.text, QStringLiteral("发送失败:服务器繁忙，请稍后再试"));
            QCOMPARE(box->toPlainText(), QStringLiteral("最后一步"));
            box->clear();
        }
    }
};

QUESTION_DESK_TEST_MAIN(TstQuestionPage)
#include "tst_questionpage.moc"
