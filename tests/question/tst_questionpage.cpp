// The question page: the list and the detail as they come, what is chosen
// or typed meanwhile, the desk's face, and the guard before an unsent
// answer is lost.

#include "LoadingDialog.h"
#include "MainQuestionForm.h"
#include "MessageBoxAnswer.h"
#include "QuestionChatForm.h"
#include "QuestionContext.h"
#include "QuestionDeskApp.h"
#include "QuestionDetailForm.h"
#include "QuestionDialog.h"
#include "QuestionItemListForm.h"
#include "QuestionListForm.h"

#include <QGlyphRun>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRawFont>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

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
    TstQuestionPage(DemoServer *, Login *) {}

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
    // question and its row, "丢弃" goes on to the row the keys chose. While
    // asked, the list shows the row it had, where it had it.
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
        QListView *list = view->listView();
        const int scrolled = list->verticalScrollBar()->value();
        // (the current row, the highlighted rows and the scrolling while
        // the teacher is asked)
        QString whileAsked;
        const auto look = [&] {
            whileAsked = QStringLiteral("%1 %2 %3")
                             .arg(list->currentIndex().row())
                             .arg(list->selectionModel()->selectedRows().value(0).row())
                             .arg(list->verticalScrollBar()->value() - scrolled);
        };
        for (const QString &keep : {QStringLiteral("取消"), MessageBoxAnswer::escape()}) {
            MessageBoxAnswer answer(keep);
            answer.seen = look;
            QTest::keyClick(view->listView(), Qt::Key(key));
            QVERIFY(answer.answered);
            QCOMPARE(whileAsked, QStringLiteral("0 0 0"));
            QCOMPARE(answer.text, QStringLiteral("正在作答，进行此操作将丢弃未发送的作答内容(文本，音视频)，请选择"));
            QCOMPARE(currentId(view), 5001);
            QTRY_COMPARE(view->listView()->selectionModel()->selectedRows().value(0).row(), 0);
            QCOMPARE(page.context()->questionId(), 5001);
            QCOMPARE(discarded.size(), 0);
        }
        {
            MessageBoxAnswer discard(QStringLiteral("丢弃"));
            discard.seen = look;
            QTest::keyClick(view->listView(), Qt::Key(key));
            QVERIFY(discard.answered);
            QCOMPARE(whileAsked, QStringLiteral("0 0 0"));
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
};

QUESTION_DESK_TEST_MAIN(TstQuestionPage)
#include "tst_questionpage.moc"
