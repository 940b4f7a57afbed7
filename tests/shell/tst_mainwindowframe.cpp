#include "AVEncoder.h"
#include "AudioSource.h"
#include "MainWindowFixture.h"
#include "MediaProbe.h"
#include "MessageBoxAnswer.h"
#include "PulseAudioFixture.h"
#include "QuestionRecordForm.h"
#include "SearchForm.h"
#include "ShellFormsApp.h"
#include "MainCloseEvent.h"
#include "MainNaviItemForm.h"
#include "SimpleHandler.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <csignal>

#include <functional>

namespace {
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

// The main window around its pages: the toolbar's history, the keyboard's
// way round the window, the window buttons and the tray, a page whose
// renderer died, and closing.
class TstMainWindowFrame : public QObject, private MainWindowFixture
{
    Q_OBJECT
public:
    TstMainWindowFrame(DemoServer *server, Login *login) : MainWindowFixture(server, login) {}

public slots:
    void openExternal(const QUrl &url) { m_external << url; }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void historyButtons();
    void tabGoesRoundTheWindow();
    void chosenPageTakesTheKeyboard_data();
    void chosenPageTakesTheKeyboard();
    void windowButtonsAndTray();
    void rendererCrashLeavesWindowUsable();
    void pageBackFromRendererDeathAsItWas_data();
    void pageBackFromRendererDeathAsItWas();
    void closeDuringATakeAsks();
    void closeAsksTheVetoers();

private:
    PulseAudioFixture m_pulse;
    QList<QUrl> m_external;
};

void TstMainWindowFrame::initTestCase()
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
}

void TstMainWindowFrame::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler("http");
    delete m_window;
}

void TstMainWindowFrame::historyButtons()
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

void TstMainWindowFrame::tabGoesRoundTheWindow()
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

void TstMainWindowFrame::chosenPageTakesTheKeyboard_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("clicked, the keyboard in the search field") << false;
    QTest::newRow("Enter on the menu entry") << true;
}

void TstMainWindowFrame::chosenPageTakesTheKeyboard()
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

void TstMainWindowFrame::windowButtonsAndTray()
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
void TstMainWindowFrame::rendererCrashLeavesWindowUsable()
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

void TstMainWindowFrame::pageBackFromRendererDeathAsItWas_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("goTo");
    QTest::addColumn<bool>("byToolbar");
    QTest::addColumn<bool>("byEnter");
    // a page of its own the first of its module; another reached from the
    // module's first page
    QTest::newRow("first page, by its 重新加载") << 60001 << QString() << false << false;
    QTest::newRow("first page, by the toolbar's refresh") << 60002 << QString() << true << false;
    QTest::newRow("second page, by its 重新加载") << 30001 << "/class/passed" << false << false;
    // the keyboard was in the page: it is in the page that says so, on
    // its button
    QTest::newRow("first page, by Enter") << 60003 << QString() << false << true;
}

// The page that stood in for one whose renderer died is no place in the
// history: once the page is back, back and forward go where they went
// before, never to that stand-in nor to the same page twice.
void TstMainWindowFrame::pageBackFromRendererDeathAsItWas()
{
    QFETCH(int, page);
    QFETCH(QString, goTo);
    QFETCH(bool, byToolbar);
    QFETCH(bool, byEnter);
    auto *back = m_window->findChild<QPushButton *>("btnGoback");
    auto *forward = m_window->findChild<QPushButton *>("btnGoForward");
    navi()->selectMenu(page);
    QVERIFY(waitForPage(page));
    const QString first = js(page, "location.pathname").toString();
    if (!goTo.isEmpty()) {
        browserOf(page)->load(QUrl(browserOf(page)->url().resolved(QUrl(goTo))));
        QTRY_COMPARE_WITH_TIMEOUT(js(page, "location.pathname").toString(), goTo, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(back->isEnabled(), 20000);
    }
    const QString shown = js(page, "location.pathname").toString();
    const bool hadBack = !goTo.isEmpty();
    QCOMPARE(back->isEnabled(), hadBack);
    QVERIFY(!forward->isEnabled());

    EngineView *view = qobject_cast<MainContentForm *>(m_window->page(page))->webView()->view();
    const auto inPage = [view] {
        return QApplication::focusWidget() && view->isAncestorOf(QApplication::focusWidget());
    };
    if (byEnter) {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        view->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(inPage());
    }
    QSignalSpy terminated(browserOf(page), &QWebEnginePage::renderProcessTerminated);
    QCOMPARE(::kill(pid_t(browserOf(page)->renderProcessPid()), SIGKILL), 0);
    QVERIFY(terminated.wait(20000));
    QTRY_COMPARE_WITH_TIMEOUT(browserOf(page)->title(), QString("页面意外停止运行"), 20000);
    // while it says so, back goes where it went from the dead page
    QTRY_COMPARE(back->isEnabled(), hadBack);
    QVERIFY(!forward->isEnabled());

    if (byEnter) {
        QTRY_VERIFY_WITH_TIMEOUT(inPage(), 20000);
        QTRY_COMPARE(js(page, "document.activeElement.textContent").toString(), QString("重新加载"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    } else if (byToolbar) {
        QTest::mouseClick(m_window->findChild<QPushButton *>("btnRefresh"), Qt::LeftButton);
    } else {
        js(page, "document.getElementById('reload').click()");
    }
    QVERIFY(waitForPage(page));
    QCOMPARE(js(page, "location.pathname").toString(), shown);
    QTRY_COMPARE_WITH_TIMEOUT(back->isEnabled(), hadBack, 20000);
    QVERIFY(!forward->isEnabled());
    if (!hadBack)
        return;
    // back to the page before, forward to the page again, and no further
    QTest::mouseClick(back, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(js(page, "location.pathname").toString(), first, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(forward->isEnabled(), 20000);
    QVERIFY(!back->isEnabled());
    QTest::mouseClick(forward, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(js(page, "location.pathname").toString(), shown, 20000);
    QVERIFY(waitForPage(page));
    QTRY_VERIFY_WITH_TIMEOUT(back->isEnabled(), 20000);
    QVERIFY(!forward->isEnabled());
}

void TstMainWindowFrame::closeDuringATakeAsks()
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

void TstMainWindowFrame::closeAsksTheVetoers()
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

SHELL_FORMS_TEST_MAIN(TstMainWindowFrame)

#include "tst_mainwindowframe.moc"
