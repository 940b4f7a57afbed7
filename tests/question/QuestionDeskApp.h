#pragma once

// Test main for the question desk's forms: the real application object
// (without the browser engine), pointed at a demo school that the main
// starts, with the demo teacher signed in through the school's sign-in.
//
//     QUESTION_DESK_TEST_MAIN(TestMyForm)
//
// The test class takes (DemoServer *, Login *) in its constructor. The
// application directory is the build's, so the notification sounds and
// translations are found as in the program.

#include "Application.h"
#include "DemoServer.h"
#include "KivNetwork.h"
#include "Login.h"
#include "UserInfo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class QuestionDeskApp : public Application
{
public:
    QuestionDeskApp(int &argc, char **argv) : Application(argc, argv) {}
    QString appDir() const override { return QStringLiteral(KIV_APP_DIR "/"); }
    QString tempDir() const override { return temp.path() + QStringLiteral("/"); }
    QTemporaryDir temp;
};

template <typename TestObject>
int runQuestionDeskTest(int argc, char **argv, const QStringList &serverArgs = QStringList())
{
    QuestionDeskApp app(argc, argv);
    DemoServer server(QString(), serverArgs);
    if (!server.isRunning()) {
        qCritical("the demo school did not start");
        return 1;
    }
    QDir().mkpath(app.userDataDir());
    const QString ini = app.userDataDir() + QStringLiteral("/pavik.ini");
    QFile::remove(ini);
    {
        QFile file(ini);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write("[app]\napp.multi=0\n");
    }
    server.writeSettings(ini);
    if (app.initBase() != 0) {
        qCritical("Application::initBase failed: %s", qPrintable(app.errorString()));
        return 1;
    }
    KivNetwork network(QStringLiteral("pavik-tests"));
    Login login(&network);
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
    if (!signedIn || !app.setUserInfo(&login)) {
        qCritical("the demo teacher could not sign in");
        return 1;
    }
    TestObject test(&server, &login);
    return QTest::qExec(&test, argc, argv);
}

#define QUESTION_DESK_TEST_MAIN(TestObject)                                   \
    int main(int argc, char *argv[])                                         \
    {                                                                        \
        return runQuestionDeskTest<TestObject>(argc, argv);                  \
    }
