#pragma once

// What the main window's tests share: the window of the signed-in demo
// teacher with the tray icon, its pages found by menu id, and scripts run
// in them.
//
//     class TstX : public QObject, private MainWindowFixture
//     {
//         Q_OBJECT
//     public:
//         TstX(DemoServer *server, Login *login) : MainWindowFixture(server, login) {}
//         ...
//     };
//
// The test makes the window in its initTestCase and deletes it in its
// cleanupTestCase.

#include "DemoServer.h"
#include "EngineBrowser.h"
#include "EngineView.h"
#include "Login.h"
#include "MainContentForm.h"
#include "MainNaviForm.h"
#include "MainWindow.h"
#include "ScriptAnswer.h"
#include "SystemTrayIcon.h"
#include "WebView.h"

#include <QStackedWidget>
#include <QtTest>

#include <memory>

inline QVariant runScript(EngineBrowser *browser, const QString &script)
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

class MainWindowFixture
{
protected:
    MainWindowFixture(DemoServer *server, Login *login) : m_server(server), m_login(login) {}

    MainNaviForm *navi() const { return m_window->findChild<MainNaviForm *>("widgetNavi"); }
    QStackedWidget *stack() const { return m_window->findChild<QStackedWidget *>("stackedWidget"); }

    EngineBrowser *browserOf(int menuId) const
    {
        auto *content = qobject_cast<MainContentForm *>(m_window->page(menuId));
        return content && content->webView() ? content->webView()->browser() : nullptr;
    }

    // The page of the menu id has loaded its document, the demo front end.
    bool waitForPage(int menuId)
    {
        return QTest::qWaitFor(
            [&] { return browserOf(menuId) && js(menuId, "typeof window.demo").toString() == "object"; }, 60000);
    }

    QVariant js(int menuId, const QString &script) { return runScript(browserOf(menuId), script); }

    DemoServer *m_server;
    Login *m_login;
    std::unique_ptr<SystemTrayIcon> m_tray;
    MainWindow *m_window = nullptr;
};
