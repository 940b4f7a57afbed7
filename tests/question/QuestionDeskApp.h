#pragma once

// Test main for the question desk's forms: the real application object,
// started without the browser engine, pointed at a demo school that the main
// starts, with the demo teacher signed in through the school's sign-in.
//
//     QUESTION_DESK_TEST_MAIN(TestMyForm)
//
// The test class takes (DemoServer *, Login *) in its constructor. The
// application directory is the build's, so the notification sounds are found
// as in the program.

#include "KivNetwork.h"
#include "ShellFormsApp.h"
#include "UserInfo.h"

// serverArgs go to the demo school ("--lively" for students who answer).
template <typename TestObject>
int runQuestionDeskTest(int argc, char **argv, const QStringList &serverArgs = QStringList())
{
    ShellFormsApp app(argc, argv);
    DemoServer server(QString(), serverArgs);
    if (!server.isRunning()) {
        qCritical("the demo school did not start");
        return 1;
    }
    if (!writeDemoSettings(app, server))
        return 1;
    if (app.initBase() != 0) {
        qCritical("Application::initBase failed: %s", qPrintable(app.errorString()));
        return 1;
    }
    KivNetwork network(QStringLiteral("pavik-tests"));
    Login login(&network);
    if (!signInDemoTeacher(app, login)) {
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
