#pragma once

// Test main for the shell's forms: the real application object, started
// with the browser engine from the build's application directory and
// pointed at a demo school, with the demo teacher signed in.
//
//     SHELL_FORMS_TEST_MAIN(TestMyForm)
//
// The test class takes (DemoServer *, Login *) in its constructor. A data
// preparer may be given to start the school on a changed copy of its data:
//
//     SHELL_FORMS_TEST_MAIN_WITH_DATA(TestMyForm, [](const QString &dir) { ... })

#include "Application.h"
#include "DemoServer.h"
#include "KivConfig.h"
#include "Login.h"
#include "ToastForm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

class ShellFormsApp : public Application
{
public:
    ShellFormsApp(int &argc, char **argv) : Application(argc, argv) {}
    QString appDir() const override { return QStringLiteral(KIV_APP_DIR "/"); }
    QString tempDir() const override { return temp.path() + QStringLiteral("/"); }
    QTemporaryDir temp;
};

// The texts of the toasts that a form shows now.
inline QStringList toasts(QWidget &form)
{
    QStringList texts;
    for (ToastForm *toast : form.findChildren<ToastForm *>())
        texts << toast->text();
    return texts;
}

// Copies the demo school's data into dir; edit changes the school record.
inline bool copyDemoData(const QString &dir, const std::function<void(QJsonObject &)> &edit)
{
    QFile in(QStringLiteral(KIV_DEMO_DATA "/school.json"));
    if (!in.open(QIODevice::ReadOnly)
        || !QFile::copy(QStringLiteral(KIV_DEMO_DATA "/questions.json"), dir + QStringLiteral("/questions.json")))
        return false;
    QJsonObject school = QJsonDocument::fromJson(in.readAll()).object();
    if (edit)
        edit(school);
    QDir(dir).mkpath(QStringLiteral("media"));
    for (const QString &name : QDir(QStringLiteral(KIV_DEMO_DATA "/media")).entryList(QDir::Files))
        QFile::copy(QStringLiteral(KIV_DEMO_DATA "/media/") + name, dir + QStringLiteral("/media/") + name);
    QFile out(dir + QStringLiteral("/school.json"));
    return out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(school).toJson()) > 0;
}

// A fresh settings file for the application that points it at the school.
inline bool writeDemoSettings(Application &app, const DemoServer &server)
{
    QDir().mkpath(app.userDataDir());
    const QString ini = app.userDataDir() + QStringLiteral("/pavik.ini");
    QFile::remove(ini);
    {
        QFile file(ini);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("[app]\napp.multi=0\n");
    }
    server.writeSettings(ini);
    return true;
}

// Signs the demo teacher in through the school's sign-in and keeps the user
// in the application; false when that failed.
inline bool signInDemoTeacher(Application &app, Login &login)
{
    int answers = 0;
    bool signedIn = false;
    QObject::connect(&login, &Login::loginFinished, &login, [&answers, &signedIn](bool ok) {
        ++answers;
        signedIn = ok;
    });
    const bool started = login.login(DemoServer::account(), DemoServer::password()) == 0;
    QElapsedTimer waited;
    waited.start();
    while (started && answers == 0 && waited.elapsed() < 30000)
        QTest::qWait(20);
    return signedIn && app.setUserInfo(&login);
}

template <typename TestObject>
int runShellFormsTest(int argc, char **argv, const std::function<void(QJsonObject &)> &edit)
{
    ShellFormsApp app(argc, argv);
    QTemporaryDir data;
    if (edit && !copyDemoData(data.path(), edit))
        return 1;
    DemoServer server(edit ? data.path() : QString());
    if (!server.isRunning()) {
        qCritical("the demo school did not start");
        return 1;
    }
    if (!writeDemoSettings(app, server))
        return 1;
    if (app.init() != 0) {
        qCritical("Application::init failed: %s", qPrintable(app.initErrorString()));
        return 1;
    }
    Login login(app.network());
    if (!signInDemoTeacher(app, login)) {
        qCritical("the demo teacher could not sign in");
        return 1;
    }
    TestObject test(&server, &login);
    return QTest::qExec(&test, argc, argv);
}

#define SHELL_FORMS_TEST_MAIN(TestObject)                                     \
    int main(int argc, char *argv[])                                         \
    {                                                                        \
        return runShellFormsTest<TestObject>(argc, argv, {});                \
    }

#define SHELL_FORMS_TEST_MAIN_WITH_DATA(TestObject, edit)                     \
    int main(int argc, char *argv[])                                         \
    {                                                                        \
        return runShellFormsTest<TestObject>(argc, argv, edit);              \
    }
