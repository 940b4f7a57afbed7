#pragma once

// What the sign-in dialog's tests share: a dialog opened on a Login of its
// own against the demo school, the fields and buttons found by name, and
// the settings put back before each test.
//
//     class TestX : public QObject, private LoginDialogFixture
//     {
//         Q_OBJECT
//     public:
//         TestX(ShellTestApp *app, DemoServer *server) : LoginDialogFixture(app, server) {}
//     private slots:
//         void init() { resetSignIn(); }
//         void cleanup() { closeDialog(); }
//         ...
//     };

#include "Login.h"
#include "LoginDialog.h"
#include "ShellTestApp.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

template <typename T>
T *child(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

class LoginDialogFixture
{
protected:
    LoginDialogFixture(ShellTestApp *app, DemoServer *server) : m_app(app), m_server(server) {}

    // A new dialog, shown, after its version check has answered.
    LoginDialog *openDialog(bool waitForAnswer = true, int answerWait = Login::kAnswerWaitMs)
    {
        m_login.reset(new Login(m_app->network()));
        m_login->setAnswerWait(answerWait);
        m_dialog.reset(new LoginDialog(m_login.get()));
        m_dialog->open();
        if (!QTest::qWaitForWindowExposed(m_dialog.get()))
            qWarning("the sign-in dialog was not shown");
        if (waitForAnswer && !QTest::qWaitFor([this] { return username()->isEnabled(); }, 30000))
            qWarning("the version check did not answer");
        return m_dialog.get();
    }

    // The school, the built web bundle and empty remembered fields.
    void resetSignIn()
    {
        m_app->useServer(*m_server);
        m_app->restoreBuiltBundle();
        for (const char *key : {"login.username", "login.password", "login.remember"})
            m_app->config()->setValue(QLatin1String(key), QString());
        m_server->clearRequests();
    }

    void closeDialog()
    {
        m_dialog.reset();
        m_login.reset();
    }

    QLineEdit *username() const { return child<QLineEdit>(m_dialog.get(), "editUsername"); }
    QLineEdit *password() const { return child<QLineEdit>(m_dialog.get(), "editPassword"); }
    QPushButton *button(const char *name) const { return child<QPushButton>(m_dialog.get(), name); }

    ShellTestApp *m_app;
    DemoServer *m_server;
    std::unique_ptr<Login> m_login;
    std::unique_ptr<LoginDialog> m_dialog;
};
