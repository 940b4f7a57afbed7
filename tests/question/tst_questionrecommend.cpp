// The recommended answers, their chat preview and the online teachers
// popup, on the local store and the demo school.

#include "QuestionChatFixture.h"

#include "OnlineTeacher.h"
#include "QuestionChatForm.h"
#include "QuestionChatItemForm.h"
#include "QuestionOnlineTeachersForm.h"
#include "QuestionRecommendChatForm.h"
#include "QuestionRecommendForm.h"
#include "WaitingDialog.h"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

// Drives the recommended-answer forms and the online-teachers popup either directly, with
// hand-built JSON replies passed to their slots, or through loads answered by the demo school.
// Child widgets are reached by object name, and table contents are read from the forms' models.
// Anything that loads over the network is awaited with the QTRY macros, because replies come back
// asynchronously. Tests that count requests clear the server's log just before acting, so that
// only the requests caused by that action are compared. Accessibility is checked through
// QAccessible interfaces: window roles and names, the table's role, and each cell's focused state.
class TestQuestionRecommend : public QuestionChatFixture
{
    Q_OBJECT

public:
    using QuestionChatFixture::QuestionChatFixture;

private slots:
    // The header label and the table model show the teacher count given to setTeachers.
    void onlineTeachers()
    {
        QuestionOnlineTeachersForm popup;
        // With no teachers the count reads 0 and the table has no rows, but it still has its four
        // columns and their header.
        popup.setTeachers({}, 0);
        QCOMPARE(popup.findChild<QLabel *>(QStringLiteral("label"))->text(),
                 QStringLiteral("当前组内在线答疑老师<span style=\"color:#ff0000;\">0</span>位"));
        QCOMPARE(popup.model()->rowCount(), 0);
        QCOMPARE(popup.model()->columnCount(), 4);
        QCOMPARE(popup.model()->horizontalHeaderItem(1)->text(), QStringLiteral("教师id"));
        popup.setTeachers({OnlineTeacher::fromJson({{"uid", "10086"}, {"name_chinese", "王晓雯"}, {"answerNum", 12}}),
                           OnlineTeacher::fromJson({{"uid", "10087"}, {"name_chinese", "李建国"}, {"answerNum", 8}})},
                          10);
        QCOMPARE(popup.findChild<QLabel *>(QStringLiteral("label"))->text(),
                 QStringLiteral("当前组内在线答疑老师<span style=\"color:#ff0000;\">2</span>位"));
        QCOMPARE(popup.findChild<QLabel *>(QStringLiteral("labelAverage"))->text(),
                 QStringLiteral("组内平均答疑量：<span style=\"color:#ff0000;\">10</span>"));
        // Columns are a 1-based row number, uid, Chinese name and answer count, so the second
        // teacher's row starts with "2"; every cell is centred.
        const QStringList second{"2", "10087", "李建国", "8"};
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(popup.model()->item(1, c)->text(), second.at(c));
            QCOMPARE(popup.model()->item(1, c)->textAlignment(), Qt::AlignCenter);
        }
    }

    // The list of online teachers is among the application's accessible
    // windows while it shows (a Qt::Popup is not), with its name and role and
    // its table; the arrows move through the rows, Esc closes it, and so does
    // another window taking the activation (a click elsewhere).
    void onlineTeachersAccessible()
    {
        QWidget other;
        other.setWindowTitle(QStringLiteral("other"));
        other.show();
        // The popup is parented to other, so activating other takes the activation from the popup,
        // which is what the hiding step below needs.
        QuestionOnlineTeachersForm popup(&other);
        popup.setTeachers({OnlineTeacher::fromJson({{"uid", "10086"}, {"name_chinese", "王晓雯"}, {"answerNum", 12}}),
                           OnlineTeacher::fromJson({{"uid", "10087"}, {"name_chinese", "李建国"}, {"answerNum", 8}})},
                          10);
        // Looks for the popup among the top-level children of the application's accessible
        // interface and returns null when it is not listed there, including when there is no
        // application interface at all.
        auto shownUnderApp = [&popup]() -> QAccessibleInterface * {
            QAccessibleInterface *app = QAccessible::queryAccessibleInterface(qApp);
            for (int i = 0; app && i < app->childCount(); ++i) {
                QAccessibleInterface *child = app->child(i);
                if (child && child->object() == &popup)
                    return child;
            }
            return nullptr;
        };
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QAccessibleInterface *window = shownUnderApp();
        QVERIFY2(window, "the list of online teachers is not among the application's accessible children");
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("在线老师"));
        auto *table = popup.findChild<QTableView *>(QStringLiteral("tableView"));
        QAccessibleInterface *tableFace = QAccessible::queryAccessibleInterface(table);
        QVERIFY(tableFace);
        QCOMPARE(tableFace->text(QAccessible::Name), QStringLiteral("在线答疑老师"));
        QCOMPARE(tableFace->role(), QAccessible::Table);
        // by keyboard
        QTRY_VERIFY(table->hasFocus());
        // Once shown, the table has the keyboard and starts on the first row.
        QCOMPARE(table->currentIndex().row(), 0);
        QTest::keyClick(table, Qt::Key_Down);
        QCOMPARE(table->currentIndex().row(), 1);
        QCOMPARE(table->currentIndex().siblingAtColumn(2).data().toString(), QStringLiteral("李建国"));
        // Return on a row neither closes the popup nor changes its list.
        QTest::keyClick(table, Qt::Key_Return);
        QVERIFY(popup.isVisible());
        QCOMPARE(popup.model()->rowCount(), 2);
        // another window taking the activation (a click elsewhere) closes it
        QTRY_VERIFY(popup.isActiveWindow());
        other.activateWindow();
        QTRY_VERIFY(!popup.isVisible());
        QCOMPARE(popup.model()->rowCount(), 2);
        // and so does Esc, keeping the list
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QTest::keyClick(table, Qt::Key_Escape);
        QVERIFY(!popup.isVisible());
        QCOMPARE(popup.model()->rowCount(), 2);
    }

    void recommendationPages()
    {
        QuestionRecommendForm form;
        form.resize(441, 198);
        form.show();
        // Builds a reply whose "total" can differ from the number of entries it carries; entries
        // get ids from 6000 upward and an empty answer.
        auto reply = [](int total, int present) {
            QJsonArray entries;
            for (int i = 0; i < present; ++i)
                entries.append(QJsonObject{{"id", 6000 + i}, {"recommend_answer", QString()}});
            return QJsonValue(QJsonObject{{"total", total}, {"data", entries}});
        };
        auto *model = qobject_cast<QStandardItemModel *>(form.table()->model());
        // Reads the text of every column in model row 1, which is where the answer captions
        // appear.
        auto captions = [model] {
            QStringList texts;
            for (int c = 0; c < model->columnCount(); ++c)
                texts << model->item(1, c)->text();
            return texts;
        };
        auto text = [&form](const char *name) { return form.findChild<QLabel *>(QLatin1String(name))->text(); };
        auto button = [&form](const char *name) { return form.findChild<QPushButton *>(QLatin1String(name)); };

        // Four answers at three per page give two pages: page one shows 推荐1 to 推荐3 and page two
        // shows only 推荐4; pageLabel counts from 1, so it reads 第2页.
        form.onLoadRecommendAnswerListFinished(true, reply(4, 4), QString());
        QCOMPARE(text("totalLabel"), QStringLiteral("共2页"));
        QCOMPARE(captions(), QStringList({"推荐1", "推荐2", "推荐3"}));
        QVERIFY(button("btnNext")->isVisible());
        button("btnNext")->click();
        QCOMPARE(captions(), QStringList({"推荐4"}));
        QCOMPARE(text("pageLabel"), QStringLiteral("第2页,"));

        // A reply that claims more than it carries lists what it carries; the
        // page shown stays within the pages there are.
        form.onLoadRecommendAnswerListFinished(true, reply(9, 2), QString());
        // Only the two entries actually carried are listed, so a single page exists and the page
        // index falls back from 1 to 0.
        QCOMPARE(form.items().size(), 2);
        QCOMPARE(form.page(), 0);
        QCOMPARE(captions(), QStringList({"推荐1", "推荐2"}));
        QVERIFY(!button("btnNext")->isVisible());

        // Exactly three answers fill one page, so neither arrow shows.
        form.onLoadRecommendAnswerListFinished(true, reply(3, 3), QString());
        QCOMPARE(captions().size(), 3);
        QVERIFY(!button("btnNext")->isVisible() && !button("btnPrev")->isVisible());

        // An empty reply shows the first-answer prompt and a page count of 0.
        form.onLoadRecommendAnswerListFinished(true, reply(0, 0), QString());
        QCOMPARE(text("label"), QStringLiteral("此题是第一次被解答哦，辛苦老师录制标准答案，谢谢!"));
        QCOMPARE(text("totalLabel"), QStringLiteral("共0页"));
        QVERIFY(!button("btnNext")->isVisible() && !text("label").isEmpty());
    }

    // The keyboard goes through the answers and on: the cell of the answer
    // with the keyboard tells a screen reader it is focused, and none does
    // once the keyboard left.
    void answersCellIsFocusedOnlyWithTheKeyboard()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        auto *form = new QuestionRecommendForm(&window);
        auto *after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(form);
        layout->addWidget(after);
        window.resize(441, 260);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QJsonArray entries;
        for (int i = 0; i < 3; ++i)
            entries.append(QJsonObject{{"id", 6000 + i}, {"recommend_answer", QString()}});
        form->onLoadRecommendAnswerListFinished(true, QJsonObject{{"total", 3}, {"data", entries}}, QString());
        QAccessibleTableInterface *cells = QAccessible::queryAccessibleInterface(form->table())->tableInterface();
        QVERIFY(cells);
        // Names of the first-row cells whose accessible state is focused, joined by spaces; this
        // is empty when no cell has focus.
        const auto focusedCells = [cells] {
            QStringList names;
            for (int c = 0; c < cells->columnCount(); ++c) {
                QAccessibleInterface *cell = cells->cellAt(0, c);
                if (cell && cell->state().focused)
                    names << cell->text(QAccessible::Name);
            }
            return names.join(QLatin1Char(' '));
        };
        before->setFocus();
        QStringList path;
        // Four Tabs from before go through the three answers and then land on after, where no cell
        // is focused, hence the final bare ":".
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *at = QApplication::focusWidget();
            path << (at ? at->accessibleName() : QString()) + QLatin1Char(':') + focusedCells();
        }
        QCOMPARE(path.join(QLatin1Char(' ')), QStringLiteral("推荐1:推荐1 推荐2:推荐2 推荐3:推荐3 :"));
        QCOMPARE(QApplication::focusWidget(), after);

        // The answers loaded again (as when their chat closes) keep the
        // keyboard on the answer that had it, not on what follows the row.
        QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
        // Two Shift+Tabs from after go back through 推荐3 to 推荐2.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("推荐2"));
        form->onLoadRecommendAnswerListFinished(true, QJsonObject{{"total", 3}, {"data", entries}}, QString());
        // Deferred deletes are flushed so that the old row's widgets are really destroyed before
        // focus is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old row gone
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("推荐2"));
        // (its cell current; the accessible cells of the old row stay cached
        // while no screen reader listens)
        QCOMPARE(form->table()->currentIndex(), form->table()->model()->index(0, 1));
    }

    void previewSizes_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("shown");
        // Each side is capped on its own, at width 600 and height 400, without keeping the aspect
        // ratio: 1200×300 becomes 600×300, not 600×150, and a picture within both caps is left
        // unchanged.
        QTest::newRow("wide") << QSize(1200, 300) << QSize(600, 300);
        QTest::newRow("tall") << QSize(500, 800) << QSize(500, 400);
        QTest::newRow("both") << QSize(900, 900) << QSize(600, 400);
        QTest::newRow("small") << QSize(300, 200) << QSize(300, 200);
    }
    void previewSizes()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, shown);
        QCOMPARE(QuestionRecommendForm::previewSize(picture), shown);
    }

    // Marking a recommended answer wrong, by mark count and own mark.
    void markWrong_data()
    {
        // The rows show the rules checked below. Another teacher's answer may take a mark (type
        // "1") only while fewer than three marks exist. An own mark is always withdrawn (type
        // "0"), whatever the count. An unknown own state (-1), or a count above three, sends
        // nothing and asks for the module to be entered again. A count of four also hides the mark
        // box.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("mine");
        QTest::addColumn<QString>("sentType");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("boxShown");
        QTest::newRow("full, not mine") << 3 << 0 << QString() << QStringLiteral("来晚一步，别人已经抢先标记了!") << true;
        QTest::newRow("room, not mine") << 1 << 0 << QStringLiteral("1") << QString() << true;
        QTest::newRow("full, mine") << 3 << 1 << QStringLiteral("0") << QString() << true;
        QTest::newRow("none yet, mine") << 0 << 1 << QStringLiteral("0") << QString() << true;
        QTest::newRow("unknown own state") << 2 << -1 << QString() << QStringLiteral("请重新进入答疑模块！") << true;
        QTest::newRow("too many") << 4 << 1 << QString() << QStringLiteral("请重新进入答疑模块！") << false;
    }
    void markWrong()
    {
        QFETCH(int, count);
        QFETCH(int, mine);
        QFETCH(QString, sentType);
        QFETCH(QString, tip);
        QFETCH(bool, boxShown);
        QuestionRecommendChatForm popup(QuestionRecommendChatForm::RecommendType);
        popup.setItems(questionRecord(5020, 3, 200115), questionRecord(5001, 2), count, mine);
        popup.show();
        QTRY_VERIFY_WITH_TIMEOUT(popup.chat()->model()->rowCount() > 0, 20000);
        QCOMPARE(!popup.findChild<QWidget *>(QStringLiteral("widgetTread"))->isHidden(), boxShown);
        m_server->clearRequests();
        const QString path = QStringLiteral("/api/oas/question/markwrongquestion");
        popup.findChild<QPushButton *>(QStringLiteral("btnTread"))->click();
        // An empty sentType means no request is expected: the tip is read from the WaitingDialog
        // singleton, and the 300 ms wait gives any stray request time to arrive before the log is
        // checked.
        if (!sentType.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(m_server->requests(path).size(), 1, 20000);
            QCOMPARE(DemoServer::field(m_server->requests(path).first().toObject(), QStringLiteral("type")), sentType);
        } else {
            QCOMPARE(WaitingDialog::instance()->text(), tip);
            QTest::qWait(300);
            QCOMPARE(m_server->requests(path).size(), 0);
        }
    }

    // The preview of an answered question: every message ticked, sent as
    // one quoted record into the current question.
    void joinedReply()
    {
        QuestionRecommendChatForm popup(QuestionRecommendChatForm::RecommendType);
        // Replies to other loads reach the popup first and are left alone.
        NetQuestionHelper *net = NetQuestionHelper::instance();
        // This reply is for question 4999, neither the recommended question 5019 nor the current
        // question 5001. It is emitted with both values of the last argument.
        const QJsonValue other(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", "1"}, {"question_id", "4999"}}}}});
        popup.setItems(questionRecord(5019, 3, 200114), questionRecord(5001, 2), 0, 0);
        QTest::qWait(50);
        emit net->loadQuestionMsgFinished(true, other, QString(), true);
        emit net->loadQuestionMsgFinished(true, other, QString(), false);
        auto *send = popup.findChild<QPushButton *>(QStringLiteral("btnSendRecommend"));
        QTRY_VERIFY_WITH_TIMEOUT(popup.chat()->model()->rowCount() >= 14, 20000);
        QVERIFY(send->isEnabled());
        // Every message starts ticked, so the checked ids, in order, are the content the request
        // must carry.
        QList<int> ids;
        popup.chat()->checkedIds(&ids);
        QVERIFY(ids.size() >= 14);
        QStringList joined;
        for (int id : ids)
            joined << QString::number(id);

        // btnSelectAll toggles: with all ticked it clears every tick and disables send, one tick
        // enables send again, and a second click ticks all again, restoring the ids captured
        // above.
        popup.findChild<QPushButton *>(QStringLiteral("btnSelectAll"))->click();
        QVERIFY(!send->isEnabled());
        popup.chat()->rowForm(0)->setChecked(true);
        QVERIFY(send->isEnabled());
        popup.findChild<QPushButton *>(QStringLiteral("btnSelectAll"))->click();

        m_server->clearRequests();
        QSignalSpy sent(&popup, &QuestionRecommendChatForm::messageSent);
        send->click();
        QVERIFY(sent.wait(20000));
        const QJsonArray requests = m_server->requests(QStringLiteral("/api/oas/questionmsg/recordteachermsg"));
        QCOMPARE(requests.size(), 1);
        const QJsonObject r = requests.first().toObject();
        // The field names are checked in order. question_id is the current question and
        // ref_question_id the recommended one it quotes. content is the ticked ids joined by
        // commas, and content_type is 6, the same type the quoted record in referencePreview uses.
        QCOMPARE(DemoServer::fieldNames(r), QStringList({"talk_id", "question_id", "content", "stu_id", "ref_question_id", "content_type"}));
        QCOMPARE(DemoServer::field(r, "talk_id"), QStringLiteral("10086"));
        QCOMPARE(DemoServer::field(r, "question_id"), QStringLiteral("5001"));
        QCOMPARE(DemoServer::field(r, "content"), joined.join(QLatin1Char(',')));
        QCOMPARE(DemoServer::field(r, "stu_id"), QStringLiteral("200108"));
        QCOMPARE(DemoServer::field(r, "ref_question_id"), QStringLiteral("5019"));
        QCOMPARE(DemoServer::field(r, "content_type"), QStringLiteral("6"));
    }

    // Either popup is a window of its own to a screen reader, and Escape
    // closes it as its × does, on its button and on its list; the
    // recommended answers are read again as after ×.
    void escapeCloses_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::newRow("recommended answer's chat") << int(QuestionRecommendChatForm::RecommendType)
                                                   << QStringLiteral("其他老师解答过程");
        QTest::newRow("quoted record") << int(QuestionRecommendChatForm::ReferenceType)
                                       << QStringLiteral("全知老师的答疑记录");
    }
    void escapeCloses()
    {
        QFETCH(int, type);
        QFETCH(QString, title);
        QuestionRecommendChatForm popup(type);
        // A quoted-record popup gets no items here; only its title and its closing are checked.
        if (type == QuestionRecommendChatForm::RecommendType)
            popup.setItems(questionRecord(5020, 3, 200115), questionRecord(5001, 2), 0, 0);
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        // a window of its own to a screen reader, by its title
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&popup);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), title);
        auto *close = popup.findChild<QPushButton *>(QStringLiteral("btnClosePreview"));
        QSignalSpy refresh(&popup, &QuestionRecommendChatForm::refreshMark);
        // on the × and on the chat's list
        QTest::keyClick(close, Qt::Key_Escape);
        QVERIFY(popup.isHidden());
        popup.show();
        QTest::keyClick(popup.chat()->table(), Qt::Key_Escape);
        QVERIFY(popup.isHidden());
        // refreshMark fires on each Escape close, once from the × button and once from the list.
        QCOMPARE(refresh.count(), 2);
    }

    // A quoted record shows exactly the quoted messages, gaps in the list
    // of ids skipped; it offers neither sending nor marking.
    void referencePreview()
    {
        // Three stored messages; only the first and the third are quoted below.
        storeMessages({chatMessage(M(5001), Q(6), 1, 1, 1, QStringLiteral("甲")),
                       chatMessage(M(5002), Q(6), 2, 2, 1, QStringLiteral("乙")),
                       chatMessage(M(5003), Q(6), 3, 1, 1, QStringLiteral("丙"))});
        QuestionRecommendChatForm popup(QuestionRecommendChatForm::ReferenceType);
        // The content "a,,b" has an empty entry between its commas, which is skipped, leaving two
        // rows whose second one holds the third stored message.
        QuestionChatMsgItem quote = chatMessage(M(5010), Q(7), 1, 1, 6, QStringLiteral("%1,,%2").arg(M(5001)).arg(M(5003)));
        quote.ref_question_id = Q(6);
        popup.showReference(quote);
        QCOMPARE(popup.chat()->model()->rowCount(), 2);
        QCOMPARE(popup.chat()->model()->item(1)->data(QuestionChatForm::IdRole).toInt(), M(5003));
        // The hidden bottom widget holds the send and mark controls, so neither is offered for a
        // quoted record.
        QVERIFY(popup.findChild<QWidget *>(QStringLiteral("widgetBottom"))->isHidden());
        QCOMPARE(popup.findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("全知老师的答疑记录"));
    }
};

SHELL_FORMS_TEST_MAIN(TestQuestionRecommend)
#include "tst_questionrecommend.moc"
