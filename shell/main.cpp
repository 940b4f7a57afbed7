#include "AVEncoder.h"
#include "Application.h"
#include "EndOnSignal.h"
#include "LoginDialog.h"
#include "Login.h"
#include "MainWindow.h"
#include "SystemTrayIcon.h"
#include "UpgradeForm.h"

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

    // The session's end (SIGTERM, SIGINT, SIGHUP) closes everything as the
    // close button would, without asking.
    EndOnSignal endOnSignal;

    int result = -1;
    {
        Login login(app.network());
        SystemTrayIcon tray(QStringLiteral(":/crm.ico"), QStringLiteral("岚翎师桌系统"));
        int signedIn = QDialog::Rejected;
        int upgradeMode = UpgradeForm::NoUpgrade;
        {
            LoginDialog dialog(&login);
            dialog.setTrayIcon(&tray);
            signedIn = dialog.exec();
            upgradeMode = dialog.upgradeMode();
        }

        if (EndOnSignal::isEnding()) {
            // asked to end while signing in
            result = 0;
        } else if (signedIn == QDialog::Accepted) {
            // The window lives for the rest of the run; it goes before the
            // tray icon and the sign-in that it uses.
            MainWindow window(&login);
            window.setTrayIcon(&tray);
            window.show();
            result = app.exec();
        } else if (upgradeMode == UpgradeForm::WebBundleUpgrade) {
            // The new web bundle is in place: start again with it.
            app.restart();
        }
    }
    // A take ended by the closing window is still being written: its file
    // is finished before the program goes.
    if (!AVEncoder::waitForRunningTakes(10000))
        std::fprintf(stderr, "pavik: a recording was still being written at exit\n");
    return result;
}
