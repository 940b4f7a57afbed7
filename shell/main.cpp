#include "Application.h"

#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    if (app.init() < 0) {
        const QString reason = app.initErrorString();
        if (!reason.isEmpty())
            std::fprintf(stderr, "pavik: %s\n", reason.toLocal8Bit().constData());
        return -1;
    }

    // Sign-in (Login, LoginDialog), the tray icon and MainWindow start here
    // (shell). Until they do, a plain window stands for the program.
    QWidget window;
    window.setWindowTitle(QStringLiteral("岚翎师桌系统"));
    window.resize(1024, 680);
    QObject::connect(&app, &Application::showApplication, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    window.show();
    return app.exec();
}
