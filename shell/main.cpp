#include "Application.h"
#include "LoginDialog.h"
#include "Login.h"
#include "SystemTrayIcon.h"
#include "UpgradeForm.h"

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

    int result = -1;
    {
        Login login(app.network());
        auto *dialog = new LoginDialog(&login);
        SystemTrayIcon tray(QStringLiteral(":/crm.ico"), QStringLiteral("岚翎师桌系统"));
        dialog->setTrayIcon(&tray);
        const int signedIn = dialog->exec();
        const int upgradeMode = dialog->upgradeMode();
        delete dialog;

        if (signedIn == QDialog::Accepted) {
            // PLACEHOLDER until the main window is merged: a plain window
            // stands where MainWindow (given the tray icon) is shown.
            QWidget window;
            window.setWindowTitle(QStringLiteral("岚翎师桌系统"));
            window.resize(1024, 680);
            QObject::connect(&app, &Application::showApplication, &window, [&window] {
                window.showNormal();
                window.raise();
                window.activateWindow();
            });
            window.show();
            result = app.exec();
        } else if (upgradeMode == UpgradeForm::WebBundleUpgrade) {
            // The new web bundle is in place: start again with it.
            app.restart();
        }
    }
    return result;
}
