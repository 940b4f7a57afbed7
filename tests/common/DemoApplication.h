#pragma once

// Test and benchmark helper: the program's application object run from the
// build's application directory (browser helper, web bundle) with a
// temporary directory of its own, pointed at a running demo school.
//
//   DemoApplication app(argc, argv);
//   DemoServer server;
//   if (app.start(server) != 0) ...   // settings written, init() run

#include "Application.h"
#include "DemoServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class DemoApplication : public Application
{
public:
    DemoApplication(int &argc, char **argv) : Application(argc, argv) {}

    QString appDir() const override { return QStringLiteral(KIV_APP_DIR "/"); }
    QString tempDir() const override { return m_temp.path() + "/"; }

    // Writes the settings file (no single-instance lock, the demo school's
    // deployment settings) and runs init(): 0 on success, -1 on failure.
    int start(const DemoServer &server)
    {
        QDir().mkpath(userDataDir());
        const QString ini = userDataDir() + QStringLiteral("/pavik.ini");
        QFile file(ini);
        if (!file.open(QIODevice::WriteOnly))
            return -1;
        file.write("[app]\napp.multi=0\n");
        file.close();
        server.writeSettings(ini);
        return init();
    }

private:
    QTemporaryDir m_temp;
};
