#ifndef LOGINDIALOG_H
#define LOGINDIALOG_H

#include "AppProvider.h"
#include "SystemTrayIcon.h"

#include <QDialog>
#include <QList>
#include <QPointer>

namespace Ui {
class LoginDialog;
}

class KivVersion;
class Login;
class NaviModule;
class UpgradeForm;
class UserInfo;
class VersionInfo;

// The sign-in window that runs before the main window: the version check
// with the upgrade offer, then sign-in with account and password or with the
// QR code page. Accepted after a successful sign-in; rejected when the
// teacher leaves or after an upgrade was carried out (upgradeMode() says
// which).
class LoginDialog : public QDialog, public AppProvider::Delegate
{
    Q_OBJECT

public:
    explicit LoginDialog(Login *login, QWidget *parent = nullptr);
    ~LoginDialog() override;

    void setTrayIcon(SystemTrayIcon *tray);
    // 0 none, 1 installer opened, 2 web bundle replaced.
    int upgradeMode() const { return m_upgradeMode; }

    // The upgrade that a version offer calls for: 1 when the offered
    // major.minor.patch is newer, 2 when the web bundle is missing or only
    // its build is newer, else 0.
    static int upgradeModeFor(const KivVersion &current, const KivVersion &offered, bool bundleExists);
    // The native route that the QR page requests with its token, and the page.
    static QString qrLoginRoute();
    static QString qrPageUrl();

    // Whether Caps Lock is on, and switching it, through the X keyboard
    // extension. Elsewhere the state reads as off and cannot be switched.
    static bool isCapsLockOn();
    static bool setCapsLock(bool on);

    // AppProvider::Delegate, on the browser's server thread.
    void OnRequest(QString url, bool &handled) override;

signals:
    void requestLogin(const QString &url);

public slots:
    void onCheckVersionFinished(bool ok, const QString &error, const VersionInfo *info);
    void onLoginFinished(bool ok, const QString &error, const UserInfo *user, const QList<NaviModule> *modules);
    void onEditReturnPressed();
    void onActivate(SystemTrayIcon::TrayEventType type);
    void onShowApplication();
    void onFetchTokenFinished(const QString &url);
    void onKeyStatusUpdate();
    void onDelayCheckVersion();

private slots:
    void on_btnClose_clicked();
    void on_btnRemember_toggled(bool checked);
    void on_btnMin_clicked();
    void on_btnByPassword_clicked();
    void on_btnByScan_clicked();
    void on_btnQrCodeRefresh_clicked();
    void on_btnCapital_clicked();
    void on_btnLogin_clicked();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void handleLoginStart(int result);
    void setInputEnabled(bool enabled);
    void showAppQrCode();
    // Gives the keys typed while the version check ran to the field that
    // has the keyboard now, as if typed there.
    void playTypedAhead();

    struct TypedKey {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };

    Ui::LoginDialog *ui;
    Login *m_login;
    QWidget *m_appQrCode = nullptr;
    int m_upgradeMode = 0;
    // from a sign-in request that went out until its answer
    bool m_signingIn = false;
    // from the start until the version check has answered
    bool m_checkingVersion = true;
    QList<TypedKey> m_typedAhead;
    QPointer<UpgradeForm> m_upgradeForm;
};

#endif // LOGINDIALOG_H
