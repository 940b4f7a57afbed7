#include "LoginDialog.h"
#include "ui_LoginDialog.h"

#include "AppRouter.h"
#include "Application.h"
#include "KivAppInfo.h"
#include "KivVersion.h"
#include "Login.h"
#include "NcFramelessHelper.h"
#include "PopupPlacement.h"
#include "QrPageKeys.h"
#include "SimpleHandler.h"
#include "StyledMessageBox.h"
#include "ToastForm.h"
#include "UpgradeForm.h"
#include "VersionInfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QTimer>

#include <utility>

namespace {
// A modal box with one button, as every message of this dialog is.
void showBox(const QString &title, const QString &text, const QString &button)
{
    StyledMessageBox::showMessage(title, text, 2, button, QString());
}
}

LoginDialog::LoginDialog(Login *login, QWidget *parent)
    : QDialog(parent), ui(new Ui::LoginDialog), m_login(login)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setWindowIcon(QIcon(QStringLiteral(":/crm.ico")));

    NcFramelessHelper::attachMovable(this);

    if (m_login) {
        ui->editUsername->setText(m_login->username());
        ui->btnRemember->setChecked(m_login->isRemember());
        if (m_login->isRemember())
            ui->editPassword->setText(m_login->password());
    }
    onKeyStatusUpdate();
    // No sign-in before the version check has answered.
    setInputEnabled(false);

    if (Application *app = Application::instance())
        connect(app, &Application::showApplication, this, &LoginDialog::onShowApplication);
    connect(ui->editPassword, &QLineEdit::returnPressed, this, &LoginDialog::onEditReturnPressed);
    connect(ui->editUsername, &QLineEdit::returnPressed, this, &LoginDialog::onEditReturnPressed);
    ui->editPassword->installEventFilter(this);
    ui->editUsername->installEventFilter(this);
    ui->labelDownloadApp->installEventFilter(this);
    ui->btnByPassword->installEventFilter(this);
    ui->btnByScan->installEventFilter(this);
    // The QR route calls in on a server thread: the token reaches the main
    // thread queued.
    connect(this, &LoginDialog::requestLogin, this, &LoginDialog::onFetchTokenFinished);
    new QrPageKeys(this, ui->stackedWidget, ui->scanPage, ui->btnByPassword, ui->widgetQRCode, ui->btnQrCodeRefresh);

    QTimer::singleShot(10, this, &LoginDialog::onDelayCheckVersion);
}

LoginDialog::~LoginDialog()
{
    const Application *app = Application::instance();
    AppProvider *provider = app ? app->provider() : nullptr;
    if (provider && provider->findDelegate(qrLoginRoute()) == this)
        provider->removeDelegate(qrLoginRoute());
    delete ui;
}

QString LoginDialog::qrLoginRoute()
{
    return AppRouter::rootUrl() + QStringLiteral("/api/login");
}

QString LoginDialog::qrPageUrl()
{
    return AppRouter::rootUrl() + QStringLiteral("/frontend/oa_web/static/qrcode.html");
}

void LoginDialog::setTrayIcon(SystemTrayIcon *tray)
{
    if (tray)
        connect(tray, &SystemTrayIcon::actvivated, this, &LoginDialog::onActivate);
}

int LoginDialog::upgradeModeFor(const KivVersion &current, const KivVersion &offered, bool bundleExists)
{
    const KivVersion running(current.major(), current.minor(), current.patch(), -1);
    const KivVersion available(offered.major(), offered.minor(), offered.patch(), -1);
    if (running < available)
        return UpgradeForm::InstallerUpgrade;
    if (!bundleExists)
        return UpgradeForm::WebBundleUpgrade;
    if (running == available && current.build() < offered.build())
        return UpgradeForm::WebBundleUpgrade;
    return UpgradeForm::NoUpgrade;
}

void LoginDialog::onDelayCheckVersion()
{
    if (m_login && m_login->checkVersion() == 0) {
        connect(m_login, &Login::checkVersionFinished, this, &LoginDialog::onCheckVersionFinished,
                Qt::UniqueConnection);
        return;
    }
    const int choice = StyledMessageBox::showMessage(QStringLiteral("警告"), QStringLiteral("系统内部错误"), 6,
                                                     QStringLiteral("重试"), QStringLiteral("退出"));
    if (choice == StyledMessageBox::SecondButton)
        reject();
    else
        QTimer::singleShot(10, this, &LoginDialog::onDelayCheckVersion);
}

void LoginDialog::onCheckVersionFinished(bool ok, const QString &error, const VersionInfo *info)
{
    Q_UNUSED(ok)
    m_checkingVersion = false;
    setInputEnabled(true);
    disconnect(m_login, &Login::checkVersionFinished, this, &LoginDialog::onCheckVersionFinished);
    if (!info) {
        showBox(QStringLiteral("检查更新失败"), error, QStringLiteral("确定"));
        playTypedAhead();
        return;
    }

    const Application *app = Application::instance();
    const KivVersion current(app && app->appInfo() ? app->appInfo()->version : QString());
    m_upgradeMode = upgradeModeFor(current, info->version, QFile::exists(UpgradeForm::webBundlePath()));
    if (m_upgradeMode == UpgradeForm::NoUpgrade) {
        playTypedAhead();
        return;
    }
    // What was typed before the offer came is not for the fields after it.
    m_typedAhead.clear();

    // The info lives only while this slot runs: the form runs inside it.
    UpgradeForm form(m_upgradeMode, this);
    form.setVersionInfo(info);
    m_upgradeForm = &form;
    const int result = form.exec();
    m_upgradeForm = nullptr;
    if (result == UpgradeForm::QuitProgram) {
        // Left from the form (tray or window close): nothing was upgraded.
        m_upgradeMode = UpgradeForm::NoUpgrade;
        reject();
        return;
    }
    if (result == QDialog::Rejected) {
        // Carried out: the program ends or restarts.
        reject();
        return;
    }
    m_upgradeMode = UpgradeForm::NoUpgrade;
}

void LoginDialog::on_btnLogin_clicked()
{
    onEditReturnPressed();
}

void LoginDialog::onEditReturnPressed()
{
    const QString account = ui->editUsername->text().trimmed();
    const QString password = ui->editPassword->text().trimmed();
    if (account.isEmpty() || password.isEmpty()) {
        showBox(QStringLiteral("错误"), QStringLiteral("用户名或密码不能为空"), QStringLiteral("知道了"));
        return;
    }
    handleLoginStart(m_login ? m_login->login(account, password) : -1);
}

void LoginDialog::OnRequest(QString url, bool &handled)
{
    handled = true;
    emit requestLogin(url);
}

void LoginDialog::onFetchTokenFinished(const QString &url)
{
    handleLoginStart(m_login ? m_login->loginByToken(url) : -1);
}

void LoginDialog::handleLoginStart(int result)
{
    if (result != 0) {
        showBox(QStringLiteral("系统错误"), QStringLiteral("系统出错了:%1").arg(result), QStringLiteral("知道了"));
        return;
    }
    connect(m_login, &Login::loginFinished, this, &LoginDialog::onLoginFinished, Qt::UniqueConnection);
    m_signingIn = true;
    setInputEnabled(false);
    ui->btnLogin->hide();
}

void LoginDialog::onLoginFinished(bool ok, const QString &error, const UserInfo *user,
                                  const QList<NaviModule> *modules)
{
    Q_UNUSED(user)
    Q_UNUSED(modules)
    m_signingIn = false;
    setInputEnabled(true);
    disconnect(m_login, &Login::loginFinished, this, &LoginDialog::onLoginFinished);
    if (!ok) {
        // 登录 comes back with what was typed, for another try by mouse.
        onKeyStatusUpdate();
        showBox(QStringLiteral("登录失败"), error, QStringLiteral("确定"));
        return;
    }
    if (Application *app = Application::instance()) {
        app->setUserInfo(m_login);
        if (SimpleHandler *handler = app->handler())
            handler->setSessionCookies();
    }
    accept();
}

void LoginDialog::setInputEnabled(bool enabled)
{
    ui->editPassword->setEnabled(enabled);
    ui->editUsername->setEnabled(enabled);
    ui->btnLogin->setEnabled(enabled);
    if (!enabled) {
        // The keyboard leaves the closed fields for the dialog itself, not
        // for the next control: a Space typed meanwhile would toggle 记住密码
        // or press 最小化 or 关闭 unseen (event() keeps Tab from moving on).
        setFocus(Qt::OtherFocusReason);
        return;
    }
    // Enter signs in from where the teacher would type next.
    if (ui->editUsername->text().isEmpty())
        ui->editUsername->setFocus();
    else
        ui->editPassword->setFocus();
}

void LoginDialog::onKeyStatusUpdate()
{
    const bool caps = isCapsLockOn();
    const bool valid = !ui->editUsername->text().isEmpty() && ui->editPassword->text().size() >= 4;
    ui->btnCapital->setVisible(caps);
    // the Enter that started a sign-in must not bring 登录 back meanwhile
    ui->btnLogin->setVisible(valid && !m_signingIn);
}

void LoginDialog::on_btnCapital_clicked()
{
    setCapsLock(!isCapsLockOn());
    ui->btnCapital->hide();
}

bool LoginDialog::event(QEvent *event)
{
    // While the fields are closed the keyboard rests on the dialog: Tab does
    // not carry it to the title bar's buttons, and what the teacher types
    // before the version check has answered is kept for the fields. Escape
    // goes on to keyPressEvent.
    if (event->type() == QEvent::KeyPress && (m_checkingVersion || m_signingIn)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape) {
            if (m_checkingVersion)
                m_typedAhead.append({key->key(), key->modifiers(), key->text()});
            return true;
        }
    }
    return QDialog::event(event);
}

void LoginDialog::playTypedAhead()
{
    const QList<TypedKey> keys = std::exchange(m_typedAhead, {});
    const QPointer<LoginDialog> self(this);
    for (const TypedKey &typed : keys) {
        // each key to the widget that has the keyboard then (a Tab moves it)
        QWidget *target = QApplication::focusWidget();
        if (!self || !target || target->window() != this)
            return;
        QKeyEvent press(QEvent::KeyPress, typed.key, typed.modifiers, typed.text);
        QCoreApplication::sendEvent(target, &press);
        if (!self)
            return;
        QKeyEvent release(QEvent::KeyRelease, typed.key, typed.modifiers, typed.text);
        QCoreApplication::sendEvent(target, &release);
    }
}

bool LoginDialog::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ui->editPassword || watched == ui->editUsername) && event->type() == QEvent::KeyPress) {
        QTimer::singleShot(10, this, &LoginDialog::onKeyStatusUpdate);
    } else if ((watched == ui->btnByPassword || watched == ui->btnByScan) && event->type() == QEvent::KeyPress) {
        // The two ways sit side by side; Up and Down move between them as
        // Left and Right do, the page following the check mark.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            QKeyEvent sideways(QEvent::KeyPress, key->key() == Qt::Key_Up ? Qt::Key_Left : Qt::Key_Right,
                               key->modifiers());
            QCoreApplication::sendEvent(watched, &sideways);
            return true;
        }
    } else if (watched == ui->labelDownloadApp) {
        if (event->type() == QEvent::Enter)
            showAppQrCode();
        else if (event->type() == QEvent::Leave && m_appQrCode)
            m_appQrCode->hide();
    }
    return QDialog::eventFilter(watched, event);
}

void LoginDialog::showAppQrCode()
{
    if (!m_appQrCode) {
        m_appQrCode = new QWidget(this, Qt::ToolTip | Qt::FramelessWindowHint);
        m_appQrCode->setObjectName(QStringLiteral("widgetAppQRCode"));
        m_appQrCode->setAttribute(Qt::WA_StyledBackground);
        m_appQrCode->setFixedSize(275, 164);
    }
    const QPoint dialogTopLeft = mapToGlobal(QPoint(0, 0));
    const QPoint labelTopLeft = ui->labelDownloadApp->mapToGlobal(QPoint(0, 0));
    // Centred over the dialog, its bottom row one pixel above the label.
    const QPoint above(dialogTopLeft.x() + (width() - m_appQrCode->width()) / 2,
                       labelTopLeft.y() - m_appQrCode->height());
    PopupPlacement::moveNextTo(m_appQrCode, above, ui->labelDownloadApp);
    m_appQrCode->show();
}

void LoginDialog::on_btnByScan_clicked()
{
    const Application *app = Application::instance();
    AppProvider *provider = app ? app->provider() : nullptr;
    if (provider && !provider->findDelegate(qrLoginRoute())) {
        provider->addDelegate(qrLoginRoute(), this);
        ui->widgetQRCode->openUrl(qrPageUrl(), false);
    }
    ui->btnRemember->hide();
    ui->stackedWidget->setCurrentWidget(ui->scanPage);
}

void LoginDialog::on_btnByPassword_clicked()
{
    ui->btnRemember->show();
    ui->stackedWidget->setCurrentWidget(ui->passwordPage);
}

void LoginDialog::on_btnQrCodeRefresh_clicked()
{
    ui->widgetQRCode->reload();
}

void LoginDialog::on_btnRemember_toggled(bool checked)
{
    if (m_login)
        m_login->setRemember(checked);
}

void LoginDialog::on_btnMin_clicked()
{
    showMinimized();
}

void LoginDialog::on_btnClose_clicked()
{
    close();
}

void LoginDialog::closeEvent(QCloseEvent *event)
{
    reject();
    event->accept();
    Application::closeAllWindows();
}

void LoginDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Escape leaves as the close button does, but not over a sign-in on its
    // way: a key pressed while waiting must not end the program unasked. The
    // teacher is told why nothing closed; the answer comes on its own.
    if (m_signingIn)
        ToastForm::showToast(this, QStringLiteral("正在登录，请稍候"));
    else
        close();
}

void LoginDialog::onShowApplication()
{
    Application::bringToFront(this);
}

void LoginDialog::onActivate(SystemTrayIcon::TrayEventType type)
{
    switch (type) {
    case SystemTrayIcon::Minimize:
        showMinimized();
        break;
    case SystemTrayIcon::Show:
        if (isMinimized())
            Application::bringToFront(this);
        else
            showMinimized();
        break;
    case SystemTrayIcon::Close:
        // The upgrade form runs inside this dialog: it ends first.
        if (m_upgradeForm)
            m_upgradeForm->quitProgram();
        else
            reject();
        break;
    }
}

// --- Caps Lock through the X keyboard extension -----------------------------
// Kept at the end: the X headers define names (KeyPress, None, Bool ...) that
// clash with Qt's.

#include <QX11Info>

#include <X11/XKBlib.h>

bool LoginDialog::isCapsLockOn()
{
    if (!QX11Info::isPlatformX11() || !QX11Info::display())
        return false;
    XkbStateRec state;
    if (XkbGetState(QX11Info::display(), XkbUseCoreKbd, &state) != Success)
        return false;
    return (state.locked_mods & LockMask) != 0;
}

bool LoginDialog::setCapsLock(bool on)
{
    if (!QX11Info::isPlatformX11() || !QX11Info::display())
        return false;
    Display *display = QX11Info::display();
    if (!XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0))
        return false;
    XSync(display, False);
    return true;
}
