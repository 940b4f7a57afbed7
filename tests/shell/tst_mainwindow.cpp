/*
 * Integration test of MainWindow on the demo server with the demo teacher signed in. initTestCase
 * builds one window with a tray and waits for page 10001, and every slot then works on that same
 * window. Slots therefore reselect 10001 or restore the window state that the next slot expects.
 * Pages are driven from inside by js() scripts calling demo helpers and cefQuery. The results are
 * read from the server's request log, the badge labels, the page stack and probe() strings. The
 * main macro applies raiseConfirmCount to the school data, so one count goes above 99.
 */
#include "AvatarForm.h"
#include "MainWindowFixture.h"
#include "ShellFormsApp.h"
#include "MainNaviItemForm.h"
#include "MainSearchForm.h"
#include "QuestionDialog.h"
#include "SearchForm.h"
#include "SearchItem.h"
#include "SimpleHandler.h"
#include "ToastForm.h"
#include "UserInfo.h"

#include <QAccessible>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

namespace {
// The demo school with a confirm count above 99.
void raiseConfirmCount(QJsonObject &school)
{
    QJsonObject qc = school.value("qc").toObject();
    // Only the "confirm" entry of "qc" is replaced and the other keys are kept. With hw 100, qa 5
    // and qa_reject 1, the parent badge 50000 reads "99+|106" (100+5+1).
    qc.insert("confirm", QJsonObject{{"hw", 100}, {"qa", 5}, {"qa_reject", 1}});
    school.insert("qc", qc);
}
} // namespace

// The main window and what its pages ask of it: the menu by the teacher's
// roles, the badges, the jumps and messages of the pages, the search field
// with the student page, the user card.
class TstMainWindow : public QObject, private MainWindowFixture
{
    Q_OBJECT
public:
    TstMainWindow(DemoServer *server, Login *login) : MainWindowFixture(server, login) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void navigationFollowsRoles();
    void pageActionsRefreshBadges_data();
    void pageActionsRefreshBadges();
    void menuJump_data();
    void menuJump();
    void pageMessages_data();
    void pageMessages();
    void pendingScriptsRunWhenMessengerLoaded();
    void searchFieldAndStudentPage();
    void userCard();

private:
    QString badge(int id) const;
    QString probe(const QString &what);
};

QString TstMainWindow::badge(int id) const
{
    // Gives "none" when the button or its label is missing, "hidden" for a hidden badge, and
    // otherwise "text|tooltip".
    auto *button = m_window->findChild<MainNaviItemForm *>(QString("btnNaviModule_%1").arg(id));
    QLabel *task = button ? button->findChild<QLabel *>("labelTask") : nullptr;
    if (!task)
        return "none";
    return task->isHidden() ? "hidden" : task->text() + "|" + task->toolTip();
}

void TstMainWindow::initTestCase()
{
    // Hiding or closing windows during the run must not quit the application.
    QApplication::setQuitOnLastWindowClosed(false);
    // The demo teacher has signed in.
    QVERIFY(Application::instance()->userInfo());
    Application::instance()->handler()->setSessionCookies();

    // The log is emptied so that navigationFollowsRoles sees only the badge requests made by this
    // window.
    m_server->clearRequests();
    m_window = new MainWindow(m_login);
    m_tray.reset(new SystemTrayIcon(":/crm.ico", "岚翎师桌系统"));
    m_window->setTrayIcon(m_tray.get());
    m_window->show();
    QVERIFY(waitForPage(10001));

    // A picture of the window for people to look at (not committed).
    QTest::qWait(500);
    QDir().mkpath(KIV_APP_DIR "/../artifacts");
    const QPixmap shot = m_window->screen()->grabWindow(m_window->winId());
    QVERIFY(shot.save(KIV_APP_DIR "/../artifacts/mainwindow.png"));
}

void TstMainWindow::cleanupTestCase()
{
    delete m_window;
}

void TstMainWindow::navigationFollowsRoles()
{
    // The demo teacher checks quality (60000) but does not review (70000).
    const QList<NaviModule> modules = Login::filterModules(*m_login->userInfo());
    for (const NaviModule &m : modules) {
        auto *button = m_window->findChild<MainNaviItemForm *>(QString("btnNaviModule_%1").arg(m.id));
        // The failure message names the missing module id.
        QVERIFY2(button && button->isVisible(), qPrintable(QString::number(m.id)));
        for (const NaviModule &s : m.sub_modules)
            QVERIFY(m_window->findChild<MainNaviItemForm *>(QString("btnNaviModule_%1").arg(s.id)));
    }
    QVERIFY(modules.size() >= 8);
    QVERIFY(!m_window->findChild<MainNaviItemForm *>("btnNaviModule_70000"));

    // The first module opens its first page.
    QCOMPARE(m_window->currentMenuId(), 10001);
    QCOMPARE(stack()->currentWidget(), m_window->page(10001));
    // The first module's first page is the one loaded into the stack.
    QVERIFY(js(10001, "location.pathname").toString() == "/process/process/index");
    // The messenger page is made as soon as the first page has loaded.
    QTRY_VERIFY(m_window->page(20001));
    // The page was given the teacher's role ids.
    QTRY_COMPARE(js(10001, "localStorage.getItem('counselorRoleId') + ',' + localStorage.getItem('qcRoleId')")
                     .toString(),
                 QString("3,1"));

    // Both badge requests, with the teacher's id.
    for (const char *path : {"/api/oat/qchw/confirmcount", "/api/oat/qchw/qccount"}) {
        const QJsonArray sent = m_server->requests(path);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(DemoServer::field(sent.first().toObject(), "counselor_id"), QString("10086"));
    }
    // The counts arrive after the window opens, so the first badge is retried. hw 100 shows as
    // "99+" with the full number as its tooltip.
    QTRY_COMPARE(badge(50001), QString("99+|100"));
    QCOMPARE(badge(50000), QString("99+|106"));
    QCOMPARE(badge(50002), QString("5|"));
    QCOMPARE(badge(60000), QString("21|"));
    QCOMPARE(badge(60001), QString("12|"));
}

void TstMainWindow::pageActionsRefreshBadges_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("asks");
    QTest::addColumn<QString>("notAsked");
    QTest::addColumn<QStringList>("badges");

    // Each page first posts the action with a query string (not watched),
    // then the plain action, which asks again for its count.
    QTest::newRow("mark") << 60001 << "/api/oat/qchw/mark" << "qa" << "/api/oat/qchw/qccount"
                          << "/api/oat/qchw/confirmcount" << QStringList{"60001=11|", "60002=6|", "60000=19|"};
    // Likewise, hw drops from 100 to 99 and qa from 5 to 4, so the parent reads "99+|104"
    // (99+4+1).
    QTest::newRow("confirm") << 50002 << "/api/oat/qchw/confirmqc" << "qa" << "/api/oat/qchw/confirmcount"
                             << "/api/oat/qchw/qccount"
                             << QStringList{"50001=99|", "50002=4|", "50000=99+|104"};
}

void TstMainWindow::pageActionsRefreshBadges()
{
    QFETCH(int, page);
    QFETCH(QString, action);
    QFETCH(QString, type);
    QFETCH(QString, asks);
    QFETCH(QString, notAsked);
    QFETCH(QStringList, badges);

    navi()->selectMenu(page);
    QCOMPARE(m_window->currentMenuId(), page);
    QVERIFY(waitForPage(page));
    // The log is emptied only after the page has loaded, so only the two posts and their refetch
    // are counted.
    m_server->clearRequests();
    // The two posts run one after the other, and window.__done is set once both promises have
    // resolved.
    js(page, QString("window.__done = false;"
                     "demo.api('%1?again=1', {id: 1, type: 'hw', score: 90})"
                     ".then(function () { return demo.api('%1', {id: 2, type: '%2', score: 80}); })"
                     ".then(function () { window.__done = true; });")
                 .arg(action, type));
    QTRY_VERIFY(js(page, "window.__done").toBool());
    QTRY_COMPARE(m_server->requests(asks).size(), 1);
    for (const QString &pair : badges)
        QTRY_COMPARE(badge(pair.section('=', 0, 0).toInt()), pair.section('=', 1));
    // Still exactly one once the badges have settled: the post with a query string asked for
    // nothing.
    QCOMPARE(m_server->requests(asks).size(), 1);
    QCOMPARE(m_server->requests(notAsked).size(), 0);
}

void TstMainWindow::menuJump_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("questionId");

    // The two query values are read by position, not by name: "x=40000&y=8" jumps like
    // "m=40000&s=8". A missing second value gives -1, and one that isn't a number gives 0.
    QTest::newRow("menu and question") << "m=40000&s=3" << 40001 << 3;
    QTest::newRow("menu only") << "m=40000" << 40001 << -1;
    QTest::newRow("question not a number") << "m=40000&s=abc" << 40001 << 0;
    QTest::newRow("names are not looked at") << "x=40000&y=8" << 40001 << 8;
    // A menu other than 40000, or no value at all, leaves 10001 current and the desk's question
    // untouched at -2.
    QTest::newRow("other menu") << "m=30000&s=1" << 10001 << -2;
    QTest::newRow("no value") << "m" << 10001 << -2;
}

void TstMainWindow::menuJump()
{
    QFETCH(QString, query);
    QFETCH(int, menu);
    QFETCH(int, questionId);

    navi()->selectMenu(10001);
    QCOMPARE(m_window->currentMenuId(), 10001);
    if (auto *desk = qobject_cast<QuestionDialog *>(m_window->page(40001)))
        desk->setCurrentIndex(-2);
    js(10001, QString("window.__jump = 0; demo.nativeRoute('/ipc/menu/jump?%1')"
                      ".then(function (s) { window.__jump = s; });")
                  .arg(query));
    // The route is answered natively, without content.
    QTRY_COMPARE(js(10001, "window.__jump").toInt(), 204);
    QTRY_COMPARE(m_window->currentMenuId(), menu);
    QCOMPARE(stack()->currentWidget(), m_window->page(menu));
    auto *desk = qobject_cast<QuestionDialog *>(m_window->page(40001));
    if (menu == 40001) {
        QVERIFY(desk);
        QVERIFY(navi()->findButton(40001)->isChecked());
        QCOMPARE(desk->requestedQuestionId(), questionId);
        // The question desk has no history.
        QVERIFY(!m_window->findChild<QPushButton *>("btnGoback")->isEnabled());
    } else if (desk) {
        // Even when the jump is refused, an existing desk must keep its marker.
        QCOMPARE(desk->requestedQuestionId(), questionId);
    }
}

void TstMainWindow::pageMessages_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("expected");

    // Each row gives the message, its JSON data, whether the window is minimised first, the probe
    // to read, and the value it must reach.
    QTest::newRow("queue with work") << "show_matrix_queue_msg" << "{\"cmd_count\": 2, \"content\": \"x\"}" << false
                                     << "queue" << "待完成消息:2个\n当前动作:x";
    QTest::newRow("queue empty") << "show_matrix_queue_msg" << "{\"cmd_count\": 0, \"content\": \"无\"}" << false
                                 << "queue" << "hidden";
    // With cmd_count 0, one content string hides the queue label and another shows it, so the
    // count alone doesn't decide.
    QTest::newRow("queue zero but busy") << "show_matrix_queue_msg" << "{\"cmd_count\": 0, \"content\": \"同步\"}"
                                         << false << "queue" << "待完成消息:0个\n当前动作:同步";
    // Missing fields show as a count of -1 and an empty action.
    QTest::newRow("queue without data") << "show_matrix_queue_msg" << "{}" << false << "queue"
                                        << "待完成消息:-1个\n当前动作:";
    QTest::newRow("messenger signed in") << "inform_matrix_login_msg" << "{}" << false << "login"
                                         << "flag=1 wx=1 menu=1";
    QTest::newRow("new message") << "show_matrix_newmsg_remind" << "{}" << true << "remind"
                                 << "status-unchecked-remind";
    QTest::newRow("student") << "show_student_info_msg"
                             << "{\"stu_id\": 200101, \"class_id\": \"3101\", \"stu_name\": \"张子涵\"}" << false
                             << "student" << "/students?student_id=200101&class_id=3101";
    // A message the window doesn't handle is the only row that reaches the page's onFailure.
    QTest::newRow("not the window's") << "no_such_msg" << "{}" << false << "answer" << "failure";
}

QString TstMainWindow::probe(const QString &what)
{
    if (what == "queue") {
        auto *label = m_window->findChild<QLabel *>("labelCmdQueue");
        if (label->isHidden())
            return label->movie() && label->movie()->state() == QMovie::NotRunning ? "hidden" : "hidden, running";
        return label->movie() && label->movie()->state() == QMovie::Running ? label->toolTip() : "still";
    }
    if (what == "login") {
        auto *wx = m_window->searchForm()->findChild<QPushButton *>("btnWX");
        auto *menu = m_window->avatarForm()->findChild<QWidget *>("frameOperate");
        // The bools print as 0 or 1, so the baseline reads "flag=0 wx=0 menu=0".
        return QString("flag=%1 wx=%2 menu=%3")
            .arg(m_login->userInfo()->matrixLoggedIn)
            .arg(wx && !wx->isHidden())
            .arg(menu && !menu->isHidden());
    }
    if (what == "remind") {
        auto *button = m_window->findChild<MainNaviItemForm *>("btnNaviModule_20000");
        return button->findChild<QLabel *>("labelText")->property("status").toString();
    }
    if (what == "student") {
        MainSearchForm *page = m_window->studentPage();
        // "not shown" unless the student page is the current page and has a browser.
        if (stack()->currentWidget() != page || !page->webView()->browser())
            return "not shown";
        const QUrl url = page->webView()->browser()->url();
        return url.path() + "?" + url.query();
    }
    if (what == "answer")
        return js(10001, "window.__answer").toString().section(' ', 0, 0);
    return "unknown probe";
}

void TstMainWindow::pageMessages()
{
    QFETCH(QString, message);
    QFETCH(QString, data);
    QFETCH(bool, minimised);
    QFETCH(QString, probe);
    QFETCH(QString, expected);

    navi()->selectMenu(10001);
    if (probe == "login") {
        // As before the messenger page signed in.
        m_login->userInfo()->matrixLoggedIn = false;
        m_window->searchForm()->setMatrixEnabled(false);
        m_window->avatarForm()->findChild<QWidget *>("frameOperate")->hide();
        QCOMPARE(this->probe(probe), QString("flag=0 wx=0 menu=0"));
    }
    if (minimised)
        m_window->showMinimized();
    // data is inserted as a raw JSON literal into the request. Each callback overwrites
    // window.__answer.
    js(10001, QString("window.__answer = 'none';"
                      "cefQuery({request: JSON.stringify({msg: '%1', data: %2}), persistent: false,"
                      "  onSuccess: function (r) { window.__answer = 'success ' + r; },"
                      "  onFailure: function (c, m) { window.__answer = 'failure ' + c; }});")
                  .arg(message, data));
    QTRY_COMPARE(this->probe(probe), expected);
    if (probe != "answer") {
        // The window acts but never answers the page.
        QCOMPARE(this->probe("answer"), QString("none"));
    }
    if (minimised)
        m_window->showMaximized();
}

void TstMainWindow::pendingScriptsRunWhenMessengerLoaded()
{
    // The messenger page reports its data loaded once it has loaded; until
    // then scripts for it wait.
    UserInfo *user = m_login->userInfo();
    QVERIFY(waitForPage(20001));
    QTRY_VERIFY(user->matrixDataLoaded);
    // The flag is cleared by hand to bring back the state before the messenger page had its data.
    user->matrixDataLoaded = false;
    // The page's record of top-bar calls is emptied, so the checks below see only the calls made
    // in this slot.
    js(20001, "window.topBar.calls.length = 0;");
    navi()->selectMenu(10001);

    // A contact chosen before the messenger page has its data is kept...
    SearchItem contact;
    contact.username = "wxid_li_parent";
    // Clicking a contact while the data isn't loaded is held back, not run.
    m_window->searchForm()->onItemFormClick(1, &contact);
    // ... and so is a menu entry, which also disables the menu.
    auto *menu = m_window->avatarForm()->findChild<QWidget *>("frameOperate");
    auto *addFriend = m_window->avatarForm()->findChild<QPushButton *>("btnAddFriend");
    QVERIFY(menu && addFriend);
    addFriend->click();
    QVERIFY(!menu->isEnabled());
    // The menu entry's call runs at once and is also kept, to run again later.
    QTRY_COMPARE(js(20001, "window.topBar.calls.join('|')").toString(), QString("showAddFriends()"));
    navi()->selectMenu(10001);

    // The load message comes from page 10001, not from the messenger page.
    js(10001, "demo.query('load_matrix_data_msg', {})");
    QTRY_VERIFY(user->matrixDataLoaded);
    // The kept scripts run in their own order once the data is loaded: the contact click first,
    // then the menu entry again.
    QTRY_COMPARE(js(20001, "window.topBar.calls.join('|')").toString(),
                 QString("showAddFriends()|cppContactClick(\"wxid_li_parent\")|showAddFriends()"));
    QCOMPARE(m_window->currentMenuId(), 20001);
    QCOMPARE(stack()->currentWidget(), m_window->page(20001));
    QVERIFY(menu->isEnabled());
    // Both kept scripts are used up, so a later load won't run them a second time.
    QVERIFY(m_window->searchForm()->takePendingScript().isEmpty());
    QVERIFY(m_window->avatarForm()->takePendingScript().isEmpty());
}

void TstMainWindow::searchFieldAndStudentPage()
{
    navi()->selectMenu(30001);
    auto *edit = m_window->findChild<QLineEdit *>("editSearch");
    auto *clear = edit->findChild<QPushButton *>("btnClearSearch");
    QVERIFY(clear && clear->isHidden());
    QCOMPARE(edit->placeholderText(), QString("输入搜索班级学员，微信联系人"));

    // The result popup opens under the field on typing, not on the focus
    // alone; Escape, an emptied field and the focus going elsewhere in the
    // window close it.
    SearchForm *popup = m_window->searchForm();
    m_window->activateWindow();
    QTRY_VERIFY(m_window->isActiveWindow());
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QVERIFY(!popup->isVisible());
    QTest::keyClicks(edit, "z");
    QVERIFY(!clear->isHidden());
    QTRY_VERIFY(popup->isVisible());
    // The popup opens 7 pixels below the bottom edge of the field, in global coordinates.
    QCOMPARE(popup->pos(), edit->mapToGlobal(QPoint(0, edit->height() + 7)));
    // the popup and the user card read as windows of their own, by title
    QCOMPARE(QAccessible::queryAccessibleInterface(popup)->role(), QAccessible::Window);
    QCOMPARE(QAccessible::queryAccessibleInterface(m_window->avatarForm())->role(), QAccessible::Window);
    // Escape closes the popup but keeps the text. Backspace then empties the field, which hides
    // the clear button.
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
    QTest::keyClick(edit, Qt::Key_Backspace);
    QVERIFY(clear->isHidden());
    QVERIFY(!popup->isVisible());
    QTest::keyClicks(edit, "z");
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(edit, Qt::Key_Backspace);
    QVERIFY(!popup->isVisible());
    QTest::keyClicks(edit, "z");
    QTRY_VERIFY(popup->isVisible());
    QTRY_VERIFY(m_window->isActiveWindow());
    // Moving the focus to another widget in the same window closes the popup.
    m_window->page(30001)->setFocus();
    QTRY_VERIFY(!popup->isVisible());
    // Ctrl+F from the page: the keyboard back in the field, its text chosen
    // for the next word; the popup waits for typing.
    QTRY_VERIFY(!edit->hasFocus());
    // Ctrl+F from the page must take the focus back and select the old "z" without opening the
    // popup.
    QTest::keyClick(m_window->page(30001), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(edit->selectedText(), QString("z"));
    QVERIFY(!popup->isVisible());
    edit->clear();

    // A student whose number came unreadable opens no page and says why.
    SearchItem unreadable;
    // A stu_id of 0 counts as unreadable: the stack doesn't change and a toast explains why.
    unreadable.stu_id = 0;
    unreadable.class_id = 3101;
    QWidget *before = stack()->currentWidget();
    // The signal is emitted directly, so no popup row has to be clicked.
    emit m_window->searchForm()->studentSelected(&unreadable);
    QCOMPARE(stack()->currentWidget(), before);
    QTRY_VERIFY(m_window->findChild<ToastForm *>());
    QCOMPARE(m_window->findChild<ToastForm *>()->text(),
             QStringLiteral("学员编号有误，无法打开学员页面"));

    // A student from the popup opens the student page; back returns.
    SearchItem student;
    student.stu_id = 200102;
    student.class_id = 3101;
    emit m_window->searchForm()->studentSelected(&student);
    QCOMPARE(stack()->currentWidget(), m_window->studentPage());
    QVERIFY(m_window->findChild<QPushButton *>("btnGoback")->isEnabled());
    QVERIFY(!m_window->findChild<QPushButton *>("btnGoForward")->isEnabled());
    QTRY_COMPARE(probe("student"), QString("/students?student_id=200102&class_id=3101"));
    // The module page behind it ending a load (as a page just opened does on
    // a busy machine) leaves the way back alone.
    QVERIFY(browserOf(30001));
    // The spy is created before the reload is triggered, so the loadFinished signal can't be
    // missed.
    QSignalSpy reloaded(browserOf(30001), &QWebEnginePage::loadFinished);
    browserOf(30001)->triggerAction(QWebEnginePage::Reload);
    // A web page reload may take a while on a busy machine, hence the 30 s limit.
    QVERIFY(reloaded.wait(30000));
    QCOMPARE(stack()->currentWidget(), m_window->studentPage());
    QVERIFY(m_window->findChild<QPushButton *>("btnGoback")->isEnabled());
    QVERIFY(!m_window->findChild<QPushButton *>("btnGoForward")->isEnabled());
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnGoback"), Qt::LeftButton);
    QCOMPARE(stack()->currentWidget(), m_window->page(30001));
    QCOMPARE(m_window->currentMenuId(), 30001);

    // The clear button empties the field and leaves the student page.
    emit m_window->searchForm()->studentSelected(&student);
    QTest::keyClicks(edit, "li");
    QVERIFY(!clear->isHidden());
    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(edit->text().isEmpty());
    QVERIFY(clear->isHidden());
    QCOMPARE(stack()->currentWidget(), m_window->page(30001));
}

void TstMainWindow::userCard()
{
    AvatarForm *card = m_window->avatarForm();
    auto *avatar = m_window->findChild<QPushButton *>("btnAvatar");
    QVERIFY(!card->isVisible());
    // Until the picture has loaded the button shows two characters of the name.
    QVERIFY(!avatar->icon().isNull() || avatar->text() == card->avatarText());
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnAvatarDown"), Qt::LeftButton);
    QTRY_VERIFY(card->isVisible());
    // Recomputed on every call because the avatar moves with the window. The card's left edge sits
    // half its width left of the avatar, 12 pixels below it.
    const auto expected = [&] {
        return avatar->mapToGlobal(QPoint(-card->width() / 2, avatar->height() + 12));
    };
    QCOMPARE(card->pos(), expected());
    QCOMPARE(card->findChild<QLabel *>("labelId")->text(), QString("10086"));

    // The card follows the window (a restored one: the maximised one stays).
    auto *max = m_window->findChild<QPushButton *>("btnMax");
    // The window is maximised at this point, so the first click restores it, and only a restored
    // window can be moved.
    QTest::mouseClick(max, Qt::LeftButton);
    QVERIFY(!max->isChecked());
    QVERIFY(!m_window->isMaximized());
    m_window->move(m_window->pos() + QPoint(20, 10));
    QTRY_COMPARE(card->pos(), expected());
    QTest::mouseClick(max, Qt::LeftButton);
    QVERIFY(m_window->isMaximized());
    // After it is maximised again, the card still follows the avatar.
    QTRY_COMPARE(card->pos(), expected());
    card->hide();
}

SHELL_FORMS_TEST_MAIN_WITH_DATA(TstMainWindow, raiseConfirmCount)

#include "tst_mainwindow.moc"
