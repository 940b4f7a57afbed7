#include "AVEncoder.h"
#include "AudioSource.h"
#include "AvatarForm.h"
#include "MediaProbe.h"
#include "MessageBoxAnswer.h"
#include "PulseAudioFixture.h"
#include "ScriptAnswer.h"
#include "QuestionRecordForm.h"
#include "ShellFormsApp.h"
#include "EngineBrowser.h"
#include "EngineView.h"
#include "KivNetwork.h"
#include "Login.h"
#include "MainCloseEvent.h"
#include "MainContentForm.h"
#include "MainNaviForm.h"
#include "MainNaviItemForm.h"
#include "MainSearchForm.h"
#include "MainWindow.h"
#include "QuestionDialog.h"
#include "SearchForm.h"
#include "SearchItem.h"
#include "SimpleHandler.h"
#include "SystemTrayIcon.h"
#include "ToastForm.h"
#include "UserInfo.h"
#include "WebView.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QWebEngineHistory>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <QAbstractButton>

#include <csignal>

#include <functional>
#include <memory>

namespace {
// The demo school with a confirm count above 99.
void raiseConfirmCount(QJsonObject &school)
{
    QJsonObject qc = school.value("qc").toObject();
    qc.insert("confirm", QJsonObject{{"hw", 100}, {"qa", 5}, {"qa_reject", 1}});
    school.insert("qc", qc);
}

QVariant runScript(EngineBrowser *browser, const QString &script)
{
    if (!browser)
        return QVariant();
    // The answer may come after the wait gave up (a page whose renderer is
    // starting again): it then lands in state of its own, not on this stack.
    bool answered = false;
    const QVariant value = scriptAnswer(browser, script, 15000, &answered);
    if (!answered)
        qWarning() << "script did not finish:" << script;
    return value;
}

struct Vetoer : MainCloseEvent
{
    bool agree = false;
    int asked = 0;
    bool tryClose() override
    {
        ++asked;
        return agree;
    }
};
} // namespace

class TstMainWindow : public QObject
{
    Q_OBJECT
public:
    TstMainWindow(DemoServer *server, Login *login) : m_server(server), m_login(login) {}

public slots:
    void openExternal(const QUrl &url) { m_external << url; }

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
    void historyButtons();
    void tabGoesRoundTheWindow();
    void chosenPageTakesTheKeyboard_data();
    void chosenPageTakesTheKeyboard();
    void windowButtonsAndTray();
    void rendererCrashLeavesWindowUsable();
    void closeDuringATakeAsks();
    void closeAsksTheVetoers();

private:
    MainNaviForm *navi() const { return m_window->findChild<MainNaviForm *>("widgetNavi"); }
    QStackedWidget *stack() const { return m_window->findChild<QStackedWidget *>("stackedWidget"); }
    EngineBrowser *browserOf(int menuId) const;
    bool waitForPage(int menuId);
    QVariant js(int menuId, const QString &script) { return runScript(browserOf(menuId), script); }
    QString badge(int id) const;
    QString probe(const QString &what);

    DemoServer *m_server;
    Login *m_login;
    std::unique_ptr<SystemTrayIcon> m_tray;
    MainWindow *m_window = nullptr;
    PulseAudioFixture m_pulse;
    QList<QUrl> m_external;
};

EngineBrowser *TstMainWindow::browserOf(int menuId) const
{
    auto *content = qobject_cast<MainContentForm *>(m_window->page(menuId));
    return content && content->webView() ? content->webView()->browser() : nullptr;
}

bool TstMainWindow::waitForPage(int menuId)
{
    return QTest::qWaitFor(
        [&] { return browserOf(menuId) && js(menuId, "typeof window.demo").toString() == "object"; }, 60000);
}

QString TstMainWindow::badge(int id) const
{
    auto *button = m_window->findChild<MainNaviItemForm *>(QString("btnNaviModule_%1").arg(id));
    QLabel *task = button ? button->findChild<QLabel *>("labelTask") : nullptr;
    if (!task)
        return "none";
    return task->isHidden() ? "hidden" : task->text() + "|" + task->toolTip();
}

void TstMainWindow::initTestCase()
{
    // a microphone for the take that the window is closed during
    QVERIFY2(m_pulse.start(), qPrintable(m_pulse.errorString()));
    QApplication::setQuitOnLastWindowClosed(false);
    // The demo teacher has signed in.
    QVERIFY(Application::instance()->userInfo());
    Application::instance()->handler()->setSessionCookies();

    m_server->clearRequests();
    m_window = new MainWindow(m_login);
    m_tray.reset(new SystemTrayIcon(":/crm.ico", "岚翎师桌系统"));
    m_window->setTrayIcon(m_tray.get());
    m_window->show();
    QVERIFY(waitForPage(10001));
    QDesktopServices::setUrlHandler("http", this, "openExternal");

    // A picture of the window for people to look at (not committed).
    QTest::qWait(500);
    QDir().mkpath(KIV_APP_DIR "/../artifacts");
    const QPixmap shot = m_window->screen()->grabWindow(m_window->winId());
    QVERIFY(shot.save(KIV_APP_DIR "/../artifacts/mainwindow.png"));
}

void TstMainWindow::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler("http");
    delete m_window;
}

void TstMainWindow::navigationFollowsRoles()
{
    // The demo teacher checks quality (60000) but does not review (70000).
    const QList<NaviModule> modules = Login::filterModules(*m_login->userInfo());
    for (const NaviModule &m : modules) {
        auto *button = m_window->findChild<MainNaviItemForm *>(QString("btnNaviModule_%1").arg(m.id));
        QVERIFY2(button && button->isVisible(), qPrintable(QString::number(m.id)));
        for (const NaviModule &s : m.sub_modules)
            QVERIFY(m_window->findChild<MainNaviItemForm *>(QString("btnNaviModule_%1").arg(s.id)));
    }
    QVERIFY(modules.size() >= 8);
    QVERIFY(!m_window->findChild<MainNaviItemForm *>("btnNaviModule_70000"));

    // The first module opens its first page.
    QCOMPARE(m_window->currentMenuId(), 10001);
    QCOMPARE(stack()->currentWidget(), m_window->page(10001));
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
    m_server->clearRequests();
    js(page, QString("window.__done = false;"
                     "demo.api('%1?again=1', {id: 1, type: 'hw', score: 90})"
                     ".then(function () { return demo.api('%1', {id: 2, type: '%2', score: 80}); })"
                     ".then(function () { window.__done = true; });")
                 .arg(action, type));
    QTRY_VERIFY(js(page, "window.__done").toBool());
    QTRY_COMPARE(m_server->requests(asks).size(), 1);
    for (const QString &pair : badges)
        QTRY_COMPARE(badge(pair.section('=', 0, 0).toInt()), pair.section('=', 1));
    QCOMPARE(m_server->requests(asks).size(), 1);
    QCOMPARE(m_server->requests(notAsked).size(), 0);
}

void TstMainWindow::menuJump_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("questionId");

    QTest::newRow("menu and question") << "m=40000&s=3" << 40001 << 3;
    QTest::newRow("menu only") << "m=40000" << 40001 << -1;
    QTest::newRow("question not a number") << "m=40000&s=abc" << 40001 << 0;
    QTest::newRow("names are not looked at") << "x=40000&y=8" << 40001 << 8;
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

    QTest::newRow("queue with work") << "show_matrix_queue_msg" << "{\"cmd_count\": 2, \"content\": \"x\"}" << false
                                     << "queue" << "待完成消息:2个\n当前动作:x";
    QTest::newRow("queue empty") << "show_matrix_queue_msg" << "{\"cmd_count\": 0, \"content\": \"无\"}" << false
                                 << "queue" << "hidden";
    QTest::newRow("queue zero but busy") << "show_matrix_queue_msg" << "{\"cmd_count\": 0, \"content\": \"同步\"}"
                                         << false << "queue" << "待完成消息:0个\n当前动作:同步";
    QTest::newRow("queue without data") << "show_matrix_queue_msg" << "{}" << false << "queue"
                                        << "待完成消息:-1个\n当前动作:";
    QTest::newRow("messenger signed in") << "inform_matrix_login_msg" << "{}" << false << "login"
                                         << "flag=1 wx=1 menu=1";
    QTest::newRow("new message") << "show_matrix_newmsg_remind" << "{}" << true << "remind"
                                 << "status-unchecked-remind";
    QTest::newRow("student") << "show_student_info_msg"
                             << "{\"stu_id\": 200101, \"class_id\": \"3101\", \"stu_name\": \"张子涵\"}" << false
                             << "student" << "/students?student_id=200101&class_id=3101";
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
    user->matrixDataLoaded = false;
    js(20001, "window.topBar.calls.length = 0;");
    navi()->selectMenu(10001);

    // A contact chosen before the messenger page has its data is kept...
    SearchItem contact;
    contact.username = "wxid_li_parent";
    m_window->searchForm()->onItemFormClick(1, &contact);
    // ... and so is a menu entry, which also disables the menu.
    auto *menu = m_window->avatarForm()->findChild<QWidget *>("frameOperate");
    auto *addFriend = m_window->avatarForm()->findChild<QPushButton *>("btnAddFriend");
    QVERIFY(menu && addFriend);
    addFriend->click();
    QVERIFY(!menu->isEnabled());
    QTRY_COMPARE(js(20001, "window.topBar.calls.join('|')").toString(), QString("showAddFriends()"));
    navi()->selectMenu(10001);

    js(10001, "demo.query('load_matrix_data_msg', {})");
    QTRY_VERIFY(user->matrixDataLoaded);
    QTRY_COMPARE(js(20001, "window.topBar.calls.join('|')").toString(),
                 QString("showAddFriends()|cppContactClick(\"wxid_li_parent\")|showAddFriends()"));
    QCOMPARE(m_window->currentMenuId(), 20001);
    QCOMPARE(stack()->currentWidget(), m_window->page(20001));
    QVERIFY(menu->isEnabled());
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
    QCOMPARE(popup->pos(), edit->mapToGlobal(QPoint(0, edit->height() + 7)));
    // the popup and the user card read as windows of their own, by title
    QCOMPARE(QAccessible::queryAccessibleInterface(popup)->role(), QAccessible::Window);
    QCOMPARE(QAccessible::queryAccessibleInterface(m_window->avatarForm())->role(), QAccessible::Window);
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
    m_window->page(30001)->setFocus();
    QTRY_VERIFY(!popup->isVisible());
    // Ctrl+F from the page: the keyboard back in the field, its text chosen
    // for the next word; the popup waits for typing.
    QTRY_VERIFY(!edit->hasFocus());
    QTest::keyClick(m_window->page(30001), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(edit->selectedText(), QString("z"));
    QVERIFY(!popup->isVisible());
    edit->clear();

    // A student whose number came unreadable opens no page and says why.
    SearchItem unreadable;
    unreadable.stu_id = 0;
    unreadable.class_id = 3101;
    QWidget *before = stack()->currentWidget();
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
    QSignalSpy reloaded(browserOf(30001), &QWebEnginePage::loadFinished);
    browserOf(30001)->triggerAction(QWebEnginePage::Reload);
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
    const auto expected = [&] {
        return avatar->mapToGlobal(QPoint(-card->width() / 2, avatar->height() + 12));
    };
    QCOMPARE(card->pos(), expected());
    QCOMPARE(card->findChild<QLabel *>("labelId")->text(), QString("10086"));

    // The card follows the window (a restored one: the maximised one stays).
    auto *max = m_window->findChild<QPushButton *>("btnMax");
    QTest::mouseClick(max, Qt::LeftButton);
    QVERIFY(!max->isChecked());
    QVERIFY(!m_window->isMaximized());
    m_window->move(m_window->pos() + QPoint(20, 10));
    QTRY_COMPARE(card->pos(), expected());
    QTest::mouseClick(max, Qt::LeftButton);
    QVERIFY(m_window->isMaximized());
    QTRY_COMPARE(card->pos(), expected());
    card->hide();
}

void TstMainWindow::historyButtons()
{
    navi()->selectMenu(30002);
    QVERIFY(waitForPage(30002));
    auto *back = m_window->findChild<QPushButton *>("btnGoback");
    auto *forward = m_window->findChild<QPushButton *>("btnGoForward");
    QVERIFY(!back->isEnabled());
    browserOf(30002)->load(QUrl(browserOf(30002)->url().resolved(QUrl("/class/current"))));
    QTRY_VERIFY_WITH_TIMEOUT(back->isEnabled(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(js(30002, "location.pathname").toString(), QString("/class/current"), 20000);
    QTest::mouseClick(back, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(js(30002, "location.pathname").toString(), QString("/class/passed"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(forward->isEnabled(), 20000);
    QTest::mouseClick(forward, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(js(30002, "location.pathname").toString(), QString("/class/current"), 20000);

    // Refresh reloads the shown page.
    js(30002, "window.__before = 1;");
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnRefresh"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(js(30002, "typeof window.__before").toString() == "undefined"
                && js(30002, "typeof window.demo").toString() == "object", 20000);

    // The messenger page keeps no history for the toolbar.
    navi()->selectMenu(20001);
    QVERIFY(!back->isEnabled());
    QVERIFY(!forward->isEnabled());
}

void TstMainWindow::tabGoesRoundTheWindow()
{
    navi()->selectMenu(30002);
    QVERIFY(waitForPage(30002));
    m_window->activateWindow();
    QTRY_VERIFY(m_window->isActiveWindow());

    // Down the menu (each entry on show), along the bar (the buttons that
    // are on), into the page; Shift+Tab goes the same way back.
    QStringList expected;
    for (MainNaviItemForm *button : navi()->buttons()) {
        if (!button->isHidden())
            expected << button->objectName();
    }
    for (const char *name : {"btnGoback", "btnGoForward", "btnRefresh", "editSearch", "btnClearSearch", "btnAvatar",
                             "btnAvatarDown", "btnHelp", "btnMin", "btnMax", "btnClose"}) {
        auto *widget = m_window->findChild<QWidget *>(name);
        if (widget->isVisible() && widget->isEnabled())
            expected << name;
    }
    expected << "page";
    QWidget *page = m_window->page(30002);
    auto stop = [page] {
        QWidget *focus = QApplication::focusWidget();
        return focus && page->isAncestorOf(focus) ? QString("page") : focus ? focus->objectName() : QString();
    };
    navi()->buttons().first()->setFocus(Qt::TabFocusReason);
    QStringList stops{stop()};
    while (stops.size() < expected.size() && stops.last() != "page") {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        stops << stop();
    }
    QCOMPARE(stops, expected);
    m_window->findChild<QWidget *>("btnClose")->setFocus(Qt::TabFocusReason);
    stops = QStringList{stop()};
    while (stops.size() < expected.size() - 1) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        stops.prepend(stop());
    }
    expected.removeLast();
    QCOMPARE(stops, expected);

    // Enter presses a bar button that has the keyboard.
    js(30002, "window.__before = 1;");
    auto *refresh = m_window->findChild<QPushButton *>("btnRefresh");
    refresh->setFocus(Qt::TabFocusReason);
    QTest::keyClick(refresh, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(js(30002, "typeof window.__before").toString() == "undefined"
                && js(30002, "typeof window.demo").toString() == "object", 20000);
}

void TstMainWindow::chosenPageTakesTheKeyboard_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("clicked, the keyboard in the search field") << false;
    QTest::newRow("Enter on the menu entry") << true;
}

void TstMainWindow::chosenPageTakesTheKeyboard()
{
    QFETCH(bool, byEnter);
    const int videos = 90001;
    navi()->selectMenu(videos);
    QVERIFY(waitForPage(videos));
    m_window->activateWindow();
    QTRY_VERIFY(m_window->isActiveWindow());
    // the page's own keyboard is in its note box when the teacher leaves it
    js(videos, "var n = document.getElementById('video-note'); n.value = ''; n.focus();");
    navi()->selectMenu(90002);
    auto *edit = m_window->findChild<QLineEdit *>("editSearch");
    edit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(edit->hasFocus());

    auto *entry = navi()->findButton(videos);
    QVERIFY(entry && entry->isVisible());
    if (byEnter) {
        entry->setFocus(Qt::TabFocusReason);
        QTest::keyClick(entry, Qt::Key_Return);
    } else {
        QTest::mouseClick(entry, Qt::LeftButton);
    }
    QCOMPARE(stack()->currentWidget(), m_window->page(videos));
    EngineView *view = qobject_cast<MainContentForm *>(m_window->page(videos))->webView()->view();
    auto inPage = [view] { return QApplication::focusWidget() && view->isAncestorOf(QApplication::focusWidget()); };
    QTRY_VERIFY(inPage());
    QTRY_VERIFY(js(videos, "document.hasFocus()").toBool());
    QVERIFY(inPage());
    // what she types at once goes into the box she left
    QTest::keyClicks(QApplication::focusWidget(), "ok7");
    QTRY_COMPARE(js(videos, "document.getElementById('video-note').value").toString(), QString("ok7"));
    QVERIFY(edit->text().isEmpty());
}

void TstMainWindow::windowButtonsAndTray()
{
    auto *max = m_window->findChild<QPushButton *>("btnMax");
    QVERIFY(max->isChecked());
    QVERIFY(m_window->isMaximized());
    // Maximised, the window's shortcuts (the question desk's Alt+letters)
    // still work from a text field deep in it.
    {
        auto *search = m_window->findChild<QLineEdit *>("editSearch");
        QPushButton button(QStringLiteral("驳回(&R)"), search->parentWidget());
        QSignalSpy pressed(&button, &QPushButton::clicked);
        button.show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        search->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(search, Qt::Key_R, Qt::AltModifier);
        QTRY_COMPARE(pressed.size(), 1);
        QVERIFY(search->text().isEmpty());
    }
    // A double click on the frame restores, another maximises again.
    QWidget *title = m_window->findChild<QWidget *>("labelIcon");
    QTest::mouseDClick(title, Qt::LeftButton);
    QVERIFY(!max->isChecked());
    QVERIFY(!m_window->isMaximized());
    QTest::mouseDClick(title, Qt::LeftButton);
    QVERIFY(max->isChecked());

    // A second start of the program brings the window back as it was.
    QVERIFY(m_window->isMaximized());
    m_window->showMinimized();
    emit Application::instance()->showApplication();
    QVERIFY(!m_window->isMinimized());
    QVERIFY(m_window->isMaximized());
    QVERIFY(m_window->isVisible());

    // The tray icon's events: minimise, then show and hide by clicks.
    emit m_tray->actvivated(SystemTrayIcon::Minimize);
    QVERIFY(m_window->isMinimized());
    emit m_tray->actvivated(SystemTrayIcon::Show);
    QVERIFY(!m_window->isMinimized());
    QVERIFY(m_window->isVisible());
    emit m_tray->actvivated(SystemTrayIcon::Show);
    QVERIFY(m_window->isMinimized());
    emit Application::instance()->showApplication();
    QVERIFY(!m_window->isMinimized());

    m_external.clear();
    QTest::mouseClick(m_window->findChild<QPushButton *>("btnHelp"), Qt::LeftButton);
    QCOMPARE(m_external, QList<QUrl>{m_server->url("/help")});
}

// Module pages share their site's renderer: when it dies the pages go
// blank, but the window keeps working and each page loads again.
void TstMainWindow::rendererCrashLeavesWindowUsable()
{
    navi()->selectMenu(10001);
    QVERIFY(waitForPage(10001));
    QVERIFY(waitForPage(20001));
    EngineBrowser *first = browserOf(10001);
    const qint64 pid = first->renderProcessPid();
    QVERIFY(pid > 0);
    QCOMPARE(browserOf(20001)->renderProcessPid(), pid); // one renderer for the site
    QSignalSpy terminated(first, &QWebEnginePage::renderProcessTerminated);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QVERIFY(terminated.wait(20000));

    // Each page says in Chinese that it stopped, where it stood, with the
    // button that loads it again.
    for (int id : {10001, 20001}) {
        QTRY_COMPARE_WITH_TIMEOUT(browserOf(id)->title(), QString("页面意外停止运行"), 20000);
        QVERIFY(js(id, "document.body.innerText").toString().contains("页面意外停止运行"));
    }

    // The native window still switches modules, and the pages come back: by
    // Enter on the button, and by a click on it.
    navi()->selectMenu(20001);
    QCOMPARE(m_window->currentMenuId(), 20001);
    QCOMPARE(stack()->currentWidget(), m_window->page(20001));
    EngineView *view = qobject_cast<MainContentForm *>(m_window->page(20001))->webView()->view();
    view->setFocus();
    QTRY_COMPARE(js(20001, "document.activeElement.textContent").toString(), QString("重新加载"));
    QTest::keyClick(view->focusProxy() ? view->focusProxy() : view, Qt::Key_Return);
    QVERIFY(waitForPage(20001));
    QCOMPARE(js(20001, "document.title").toString() == "页面意外停止运行", false);
    navi()->selectMenu(10001);
    js(10001, "document.getElementById('reload').click()");
    QVERIFY(waitForPage(10001));
    QVERIFY(js(10001, "location.pathname").toString() == "/process/process/index");
}

void TstMainWindow::closeDuringATakeAsks()
{
    // a voice take under way in the question desk's bar
    AudioSource microphone;
    auto *bar = new QuestionRecordForm;
    const auto gone = qScopeGuard([bar] { delete bar; });
    bar->setRecordType(QuestionRecordForm::Audio);
    bar->setAudioSource(&microphone, nullptr);
    connect(bar, &QuestionRecordForm::askStartRecord, bar, [](bool &ok) { ok = true; });
    bar->findChild<QPushButton *>("btnStart")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));

    // the close button and the tray's 关闭 both ask; "取消" keeps everything
    const std::function<void()> closers[] = {[this] { m_window->findChild<QPushButton *>("btnClose")->click(); },
                                             [this] { emit m_tray->actvivated(SystemTrayIcon::Close); }};
    for (const auto &close : closers) {
        MessageBoxAnswer answer(QStringLiteral("取消"));
        QTest::ignoreMessage(QtDebugMsg, "CLOSE");
        QTest::ignoreMessage(QtDebugMsg, "CLOSE CANCEL");
        close();
        QVERIFY(answer.answered);
        QCOMPARE(answer.title, QStringLiteral("提示"));
        QCOMPARE(answer.text, QStringLiteral("有正在录制的语音，是否关闭？"));
        QCOMPARE(answer.buttons, QStringList({QStringLiteral("关闭"), QStringLiteral("取消")}));
        QVERIFY(m_window->isVisible());
        QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
    }
    const int seconds = bar->recordedSeconds();
    QTRY_VERIFY_WITH_TIMEOUT(bar->recordedSeconds() > seconds, 30000);

    // a finished take not yet sent is asked about too
    bar->findChild<QAbstractButton *>("btnSave")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
    {
        MessageBoxAnswer answer(QStringLiteral("取消"));
        QTest::ignoreMessage(QtDebugMsg, "CLOSE");
        QTest::ignoreMessage(QtDebugMsg, "CLOSE CANCEL");
        QVERIFY(!m_window->close());
        QVERIFY(answer.answered);
        // it says what would be lost: a stopped take is not "recording"
        QCOMPARE(answer.text, QStringLiteral("有未发送的语音，是否关闭？"));
    }
    QVERIFY(m_window->isVisible());
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));

    // "关闭" during a take: the take ends complete, every window closes
    bar->findChild<QPushButton *>("btnStart")->click();
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecording));
    QTRY_VERIFY_WITH_TIMEOUT(bar->recordedSeconds() >= 1, 30000);
    {
        MessageBoxAnswer answer(QStringLiteral("关闭"));
        QTest::ignoreMessage(QtDebugMsg, "CLOSE");
        QVERIFY(m_window->close());
        QVERIFY(answer.answered);
    }
    QVERIFY(!m_window->isVisible());
    QCOMPARE(bar->state(), int(RecorderFormBase::StateRecorded));
    QVERIFY(AVEncoder::waitForRunningTakes(30000));
    QCOMPARE(bar->encoder()->lastTakeResult(), AVEncoder::TakeComplete);
    const double duration =
        MediaProbe::number(MediaProbe::probe(bar->filePath()).value("format").toObject(), "duration");
    // The bar's clock runs from the press, the sound from the moment the
    // sound server first delivers, which on a busy machine comes a few
    // hundredths of a second later.
    QVERIFY2(duration >= 0.8, qPrintable(QString::number(duration)));

    // no take at risk: the window closes (as below) without asking
    bar->stopAndReset();
    QVERIFY(!bar->takeAtRisk());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TstMainWindow::closeAsksTheVetoers()
{
    Vetoer first;
    Vetoer second;
    m_window->addCloseEvent(&first);
    m_window->addCloseEvent(&second);
    first.agree = true;
    QTest::ignoreMessage(QtDebugMsg, "CLOSE");
    QTest::ignoreMessage(QtDebugMsg, "CLOSE CANCEL");
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QCOMPARE(first.asked, 1);
    QCOMPARE(second.asked, 1);

    // The one that agreed is not asked again.
    second.agree = true;
    QTest::ignoreMessage(QtDebugMsg, "CLOSE");
    emit m_tray->actvivated(SystemTrayIcon::Close);
    QVERIFY(!m_window->isVisible());
    QCOMPARE(first.asked, 1);
    QCOMPARE(second.asked, 2);
    // Every window of the program closed.
    QVERIFY(!m_window->searchForm()->isVisible());
}

SHELL_FORMS_TEST_MAIN_WITH_DATA(TstMainWindow, raiseConfirmCount)

#include "tst_mainwindow.moc"
