#pragma once

// A test main whose application object is a started KivApp, so that
// config() and the Deployment settings work as in the program:
//
//     KIV_TEST_APP_MAIN(TestMyThing)
//
// and, inside a test, point the program at a local server with
//     kivTestSetting("api.base", server.baseUrl().toString());
// The settings file lives under the test's own HOME; no single-instance
// lock is taken, so tests may run in parallel.

#include "KivApp.h"
#include "KivAppInfo.h"
#include "KivConfig.h"

#include <QDir>
#include <QFile>
#include <QtTest>

inline void kivTestSetting(const QString &key, const QString &value)
{
    KivApp *app = KivApp::instance();
    if (app && app->config())
        app->config()->setValue(key, value);
}

inline KivAppInfo *kivTestAppInfo()
{
    static KivAppInfo info(QStringLiteral("pavik"), QStringLiteral("4.4.5.0"), 5368824, QString(), 1000045,
                           QStringLiteral("pavik.upkey"), QStringLiteral("http://upload.pavik.example/serverlist"));
    return &info;
}

inline int kivTestStartApp(KivApp &app)
{
    const QString ini = app.userDataDir() + QStringLiteral("/pavik.ini");
    if (!QFile::exists(ini)) {
        QDir().mkpath(app.userDataDir());
        QFile file(ini);
        if (file.open(QIODevice::WriteOnly))
            file.write("[app]\napp.multi=0\n");
    }
    const int r = app.init(kivTestAppInfo());
    if (r != 0)
        qCritical("KivApp::init failed: %d %s", r, qPrintable(app.errorString()));
    return r;
}

#define KIV_TEST_APP_MAIN(TestObject)                                  \
    int main(int argc, char *argv[])                                   \
    {                                                                  \
        KivApp app(argc, argv, QStringLiteral("pavik"));               \
        if (kivTestStartApp(app) != 0)                                 \
            return 1;                                                  \
        TestObject tc;                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                     \
        return QTest::qExec(&tc, argc, argv);                          \
    }
