#include "AppProvider.h"
#include "DemoTroubleRequest.h"
#include "EngineBrowser.h"
#include "LoginDialogFixture.h"
#include "SystemTrayIcon.h"
#include "ToastForm.h"
#include "WebView.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QX11Info>

namespace {
QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Keys as a teacher types them: each to the widget that has the keyboard
// when it is pressed.
void typeWhereTheKeyboardIs(const QList<int> &keys)
{
    for (const int key : keys) {
        QWidget *target = QApplication::focusWidget();
        QVERIFY2(target, "nothing has the keyboard");
        QTest::keyClick(target, Qt::Key(key));
    }
}

QList<int> keysOf(const QString &text)
{
    QList<int> keys;
    for (const QChar c : text)
        keys.append(c.isLetter() ? Qt::Key_A + (c.toLower().unicode() - 'a') : Qt::Key_0 + (c.unicode() - '0'));
    return keys;
}
} // namespace

// The sign-in dialog once its version check has answered: the fields, the
// sign-in by password and by QR code, the keys, the tray and the close.
class TestLoginDialog : public QObject, private LoginDialogFixture
{
    Q_OBJECT
public:
    TestLoginDialog(ShellTestApp *app, DemoServer *server) : LoginDialogFixture(app, server) {}

private slots:
    void init() { resetSignIn(); }
    void cleanup() { closeDialog(); }
    void emptyFieldsAsk_data();
    void emptyFieldsAsk();
    void wrongAndShortPassword();
    void fieldsReadByName();
    void schoolInTrouble_data();
    void schoolInTrouble();
    void rememberedAccount_data();
    void rememberedAccount();
    void capsLockWarning();
    void signInByKeyboard();
    void signInWayByArrows_data();
    void signInWayByArrows();
    void trayAndSecondStart();
    void appQrCodePopup();
    void closeButtonEnds();
    void escapeLeavesUnlessSigningIn_data();
    void escapeLeavesUnlessSigningIn();
    void typedBeforeTheFieldsOpen();
    void keysWhileSigningInPressNothing();
    void qrCodeSignIn();
    void qrPageByKeys();
};

void TestLoginDialog::emptyFieldsAsk_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("enterIn");
    QTest::newRow("no account") << "" << "pavik2026" << "editPassword";
    QTest::newRow("no password") << "wangxiaowen" << "" << "editUsername";
    QTest::newRow("password of blanks") << "wangxiaowen" << "     " << "editPassword";
    QTest::newRow("account of blanks") << "   " << "pavik2026" << "editUsername";
}

void TestLoginDialog::emptyFieldsAsk()
{
    QFETCH(QString, account);
    QFETCH(QString, secret);
    QFETCH(QString, enterIn);
    openDialog();
    username()->setText(account);
    password()->setText(secret);
    BoxAnswerer boxes;
    QTest::keyClick(child<QLineEdit>(m_dialog.get(), qPrintable(enterIn)), Qt::Key_Return);
    QCOMPARE(boxes.summaries(), QStringList{QStringLiteral("错误/用户名或密码不能为空/知道了")});
    QTest::qWait(200);
    QCOMPARE(m_server->requests("/api/oas/login/login").size(), 0);
    QVERIFY(m_dialog->isVisible());
    QVERIFY(username()->isEnabled());
}

void TestLoginDialog::fieldsReadByName()
{
    // A screen reader names the two fields also once they hold text, when
    // their placeholders no longer show.
    openDialog();
    username()->setText(QStringLiteral("wangxiaowen"));
    password()->setText(QStringLiteral("pavik2026"));
    const QList<QPair<QLineEdit *, QString>> fields{{username(), QStringLiteral("用户名")},
                                                   {password(), QStringLiteral("密码")}};
    for (const auto &field : fields) {
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(field.first);
        QVERIFY(read);
        QCOMPARE(read->text(QAccessible::Name), field.second);
    }
}

void TestLoginDialog::wrongAndShortPassword()
{
    openDialog();
    QTest::keyClicks(username(), QStringLiteral("wangxiaowen"));
    QTest::keyClicks(password(), QStringLiteral("abc"));
    // Three characters: no sign-in button, but Enter still signs in.
    QTRY_VERIFY(!button("btnLogin")->isVisible());
    BoxAnswerer boxes;
    QTest::keyClick(password(), Qt::Key_Return);
    QVERIFY(!username()->isEnabled());
    QVERIFY(!password()->isEnabled());
    QTRY_COMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.summaries().first(), QStringLiteral("登录失败/用户名或密码错误/确定"));
    const QJsonArray logins = m_server->requests("/api/oas/login/login");
    QCOMPARE(logins.size(), 1);
    QCOMPARE(DemoServer::field(logins.first().toObject(), "password"), md5("abc"));
    QCOMPARE(DemoServer::field(logins.first().toObject(), "username"), QStringLiteral("wangxiaowen"));

    // The dialog stays for the next try; the button returns with typing.
    QVERIFY(m_dialog->isVisible());
    QTRY_VERIFY(password()->isEnabled());
    QVERIFY(!button("btnLogin")->isVisible());
    QTest::keyClicks(password(), QStringLiteral("d"));
    QTRY_VERIFY(button("btnLogin")->isVisible());
    QVERIFY(!m_app->userInfo());
}

void TestLoginDialog::schoolInTrouble_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("text");
    // typed in and sent by Enter, or remembered and sent by a click on 登录
    QTest::addColumn<bool>("typed");
    QTest::newRow("no answer") << "hold" << QStringLiteral("网络超时，请稍后重试") << true;
    QTest::newRow("answer cut half-way") << "cut" << QStringLiteral("网络异常，请稍后重试") << false;
    QTest::newRow("error answer") << "unavailable" << QStringLiteral("服务器异常（503），请稍后重试") << false;
}

void TestLoginDialog::schoolInTrouble()
{
    QFETCH(QString, fault);
    QFETCH(QString, text);
    QFETCH(bool, typed);
    const QString path = QStringLiteral("/api/oas/login/login");
    if (!typed) {
        m_app->config()->setValue("login.username", DemoServer::account());
        m_app->config()->setValue("login.password", DemoServer::password(), true);
        m_app->config()->setValue("login.remember", "1");
    }
    openDialog(true, 1500);
    QVERIFY(demoTrouble(m_server, path, fault));
    BoxAnswerer boxes;
    if (typed) {
        QTest::keyClicks(username(), DemoServer::account());
        QTest::keyClicks(password(), DemoServer::password());
        QTest::keyClick(password(), Qt::Key_Return);
        QVERIFY(!password()->isEnabled());
        // Enter again while the school is asked starts nothing more, and
        // Space toggles nothing: no control of the dialog has the keyboard
        QWidget *keys = QApplication::focusWidget() ? QApplication::focusWidget() : m_dialog.get();
        QTest::keyClick(keys, Qt::Key_Return);
        auto *remember = child<QCheckBox>(m_dialog.get(), "btnRemember");
        const bool remembered = remember->isChecked();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_dialog.get(), Qt::Key_Space);
        QCOMPARE(remember->isChecked(), remembered);
    } else {
        QVERIFY(button("btnLogin")->isVisible());
        QTest::mouseClick(button("btnLogin"), Qt::LeftButton);
        QVERIFY(!password()->isEnabled());
        // nor does a click where 登录 was
        QTest::mouseClick(button("btnLogin"), Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 20000);
    QCOMPARE(boxes.summaries().first(), QStringLiteral("登录失败/%1/确定").arg(text));
    QCOMPARE(m_server->requests(path).size(), 1);
    QVERIFY(!m_app->userInfo());

    // The dialog is usable again with what was typed, the keyboard in the
    // password and 登录 on show, and signs in by a click once the school
    // answers.
    QTRY_VERIFY(password()->isEnabled());
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(username()->text(), DemoServer::account());
    QCOMPARE(password()->text(), DemoServer::password());
    QCOMPARE(m_dialog->focusWidget(), password());
    QVERIFY(button("btnLogin")->isVisible());
    QVERIFY(button("btnLogin")->isEnabled());
    QVERIFY(demoTrouble(m_server, path, QString()));
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    QTest::mouseClick(button("btnLogin"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
}

void TestLoginDialog::rememberedAccount_data()
{
    QTest::addColumn<QString>("remember");
    QTest::addColumn<QString>("shownPassword");
    QTest::newRow("remembered") << "1" << "pavik2026";
    QTest::newRow("not remembered") << "0" << "";
}

void TestLoginDialog::rememberedAccount()
{
    QFETCH(QString, remember);
    QFETCH(QString, shownPassword);
    m_app->config()->setValue("login.username", "wangxiaowen");
    m_app->config()->setValue("login.password", "pavik2026", true);
    m_app->config()->setValue("login.remember", remember);
    openDialog();
    auto *box = child<QCheckBox>(m_dialog.get(), "btnRemember");
    QCOMPARE(username()->text(), QStringLiteral("wangxiaowen"));
    QCOMPARE(password()->text(), shownPassword);
    QCOMPARE(box->isChecked(), remember == "1");
    QCOMPARE(box->text(), QStringLiteral("记住密码"));
    // Enter signs in from where the teacher types next.
    QTRY_COMPARE(QApplication::focusWidget(), password());
    box->click();
    QCOMPARE(m_login->isRemember(), remember != "1");
}

void TestLoginDialog::signInByKeyboard()
{
    openDialog();
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    QTest::keyClicks(username(), QStringLiteral("wangxiaowen"));
    QTest::keyClick(username(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), password());
    QTest::keyClicks(password(), QStringLiteral("pavik2026"));
    QTRY_VERIFY(button("btnLogin")->isVisible());
    // Tab goes on from the password to 登录, and Space presses it.
    QTest::keyClick(password(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button("btnLogin"));
    QTest::keyClick(button("btnLogin"), Qt::Key_Space);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    QCOMPARE(m_server->requests("/api/oas/login/login").size(), 1);
}

void TestLoginDialog::signInWayByArrows_data()
{
    QTest::addColumn<int>("forth");
    QTest::addColumn<int>("back");
    QTest::newRow("Right, Left") << int(Qt::Key_Right) << int(Qt::Key_Left);
    QTest::newRow("Down, Up") << int(Qt::Key_Down) << int(Qt::Key_Up);
}

// 密码登录 and 扫码登录 are one Tab stop; the arrows move between them and
// the page follows the check mark.
void TestLoginDialog::signInWayByArrows()
{
    QFETCH(int, forth);
    QFETCH(int, back);
    openDialog();
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    auto *pages = child<QStackedWidget>(m_dialog.get(), "stackedWidget");
    auto *byPassword = button("btnByPassword");
    auto *byScan = button("btnByScan");
    byPassword->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), byPassword);
    struct Way {
        QPushButton *button;
        const char *page;
    };
    for (const Way &way : {Way{byScan, "scanPage"}, Way{byPassword, "passwordPage"}}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(way.button == byScan ? forth : back));
        QCOMPARE(QApplication::focusWidget(), way.button);
        QVERIFY(way.button->isChecked());
        QCOMPARE(pages->currentWidget()->objectName(), QString(way.page));
    }
    // Tab leaves the pair from either of them.
    QTest::keyClick(byPassword, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != byScan);
}

void TestLoginDialog::capsLockWarning()
{
    if (!QX11Info::isPlatformX11())
        QSKIP("Caps Lock is read through X; elsewhere it reads as off");
    const bool before = LoginDialog::isCapsLockOn();
    openDialog();
    QVERIFY(LoginDialog::setCapsLock(true));
    QVERIFY(LoginDialog::isCapsLockOn());
    // The warning follows the next key press in either field.
    QTest::keyClick(username(), Qt::Key_W);
    QTRY_VERIFY(button("btnCapital")->isVisible());
    // Clicking it switches Caps Lock off.
    button("btnCapital")->click();
    QVERIFY(!LoginDialog::isCapsLockOn());
    QVERIFY(!button("btnCapital")->isVisible());
    QTest::keyClick(password(), Qt::Key_X);
    QTest::qWait(100);
    QVERIFY(!button("btnCapital")->isVisible());
    LoginDialog::setCapsLock(before);
}

void TestLoginDialog::trayAndSecondStart()
{
    SystemTrayIcon tray(QStringLiteral(":/crm.ico"), QStringLiteral("岚翎师桌系统"));
    openDialog()->setTrayIcon(&tray);
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);

    emit tray.actvivated(SystemTrayIcon::Minimize);
    QTRY_VERIFY(m_dialog->isMinimized());
    emit tray.actvivated(SystemTrayIcon::Show);
    QTRY_VERIFY(!m_dialog->isMinimized());
    QVERIFY(m_dialog->isVisible());
    emit tray.actvivated(SystemTrayIcon::Show);
    QTRY_VERIFY(m_dialog->isMinimized());

    // A second start of the program asks the running one through the
    // single-instance channel, exactly as its start-up does.
    m_app->initIpc(true);
    QTRY_VERIFY(!m_dialog->isMinimized());
    QVERIFY(m_dialog->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), m_dialog.get());

    QVERIFY(finished.isEmpty());
    emit tray.actvivated(SystemTrayIcon::Close);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
}

void TestLoginDialog::appQrCodePopup()
{
    openDialog();
    auto *label = child<QLabel>(m_dialog.get(), "labelDownloadApp");
    QCOMPARE(label->text(), QStringLiteral("移动端下载"));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(label, &enter);
    auto *popup = m_dialog->findChild<QWidget *>("widgetAppQRCode");
    QVERIFY(popup);
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->size(), QSize(275, 164));
    QVERIFY(popup->windowFlags() & Qt::ToolTip);
    const QRect onScreen(popup->pos(), popup->size());
    const QPoint labelTop = label->mapToGlobal(QPoint(0, 0));
    QCOMPARE(onScreen.bottom() + 1, labelTop.y());
    const QPoint dialogLeft = m_dialog->mapToGlobal(QPoint(0, 0));
    QCOMPARE(onScreen.x(), dialogLeft.x() + (m_dialog->width() - 275) / 2);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    QVERIFY(!popup->isVisible());
    QApplication::sendEvent(label, &enter);
    QCOMPARE(m_dialog->findChildren<QWidget *>("widgetAppQRCode").size(), 1);
}

void TestLoginDialog::closeButtonEnds()
{
    openDialog();
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    button("btnClose")->click();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QCOMPARE(m_dialog->upgradeMode(), 0);
    QVERIFY(!m_dialog->isVisible());
}

void TestLoginDialog::escapeLeavesUnlessSigningIn_data()
{
    QTest::addColumn<bool>("signingIn");
    QTest::newRow("nothing under way") << false;
    QTest::newRow("sign-in on its way") << true;
}

void TestLoginDialog::escapeLeavesUnlessSigningIn()
{
    QFETCH(bool, signingIn);
    const QString path = QStringLiteral("/api/oas/login/login");
    openDialog();
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    QTest::keyClicks(username(), DemoServer::account());
    QTest::keyClicks(password(), DemoServer::password());
    // the held answer goes also when a check below fails
    const auto release = qScopeGuard([this, path] { demoTrouble(m_server, path, QString()); });
    if (signingIn) {
        QVERIFY(demoTrouble(m_server, path, QStringLiteral("hold")));
        QTest::keyClick(password(), Qt::Key_Return);
        QTRY_COMPARE(m_server->requests(path).size(), 1);
    }
    QWidget *keys = QApplication::focusWidget() ? QApplication::focusWidget() : m_dialog.get();
    QTest::keyClick(keys, Qt::Key_Escape);
    if (!signingIn) {
        // as the close button: the dialog ends unsigned
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        QVERIFY(!m_dialog->isVisible());
        return;
    }
    // The sign-in goes on and the teacher reads why nothing closed.
    QVERIFY(finished.isEmpty());
    QVERIFY(m_dialog->isVisible());
    auto *toast = m_dialog->findChild<ToastForm *>();
    QVERIFY(toast);
    QCOMPARE(toast->text(), QStringLiteral("正在登录，请稍候"));
    QVERIFY(demoTrouble(m_server, path, QString()));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    QCOMPARE(m_server->requests(path).size(), 1);
}

// Typed while the version check is still on its way: the keys are kept
// for the fields, and none of them reaches the title bar's buttons.
void TestLoginDialog::typedBeforeTheFieldsOpen()
{
    const QString version = QStringLiteral("/api/rurudi/versionrecord/fullsearch");
    QVERIFY(demoTrouble(m_server, version, QStringLiteral("hold")));
    const auto release = qScopeGuard([this, version] { demoTrouble(m_server, version, QString()); });
    openDialog(false);
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    QTRY_COMPARE(m_server->requests(version).size(), 1);
    QVERIFY(!username()->isEnabled());
    typeWhereTheKeyboardIs(keysOf(DemoServer::account()) + QList<int>{Qt::Key_Tab}
                           + keysOf(DemoServer::password()) + QList<int>{Qt::Key_Space, Qt::Key_Return});
    QVERIFY(finished.isEmpty());
    QVERIFY(!m_dialog->isMinimized());
    QVERIFY(m_server->requests(QStringLiteral("/api/oas/login/login")).isEmpty());
    // Once the school answers, what was typed lands in the fields as typed
    // (the password with its blank, trimmed at sign-in) and Enter signs in.
    QVERIFY(demoTrouble(m_server, version, QString()));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    const QJsonArray logins = m_server->requests(QStringLiteral("/api/oas/login/login"));
    QCOMPARE(logins.size(), 1);
    QCOMPARE(DemoServer::field(logins.first().toObject(), "username"), DemoServer::account());
    QCOMPARE(DemoServer::field(logins.first().toObject(), "password"), md5(DemoServer::password()));
}

// While the school is asked, keys typed go nowhere: Tab does not carry the
// keyboard to 最小化 or 关闭, a Space then presses neither, and 登录 stays
// hidden.
void TestLoginDialog::keysWhileSigningInPressNothing()
{
    const QString path = QStringLiteral("/api/oas/login/login");
    openDialog();
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    QTest::keyClicks(username(), DemoServer::account());
    QTest::keyClicks(password(), DemoServer::password());
    QTRY_VERIFY(button("btnLogin")->isVisible());
    QVERIFY(demoTrouble(m_server, path, QStringLiteral("hold")));
    const auto release = qScopeGuard([this, path] { demoTrouble(m_server, path, QString()); });
    QTest::keyClick(password(), Qt::Key_Return);
    QTRY_COMPARE(m_server->requests(path).size(), 1);
    for (const QList<int> &keys : {QList<int>{Qt::Key_Tab, Qt::Key_Space}, QList<int>{Qt::Key_Tab, Qt::Key_Space}}) {
        typeWhereTheKeyboardIs(keys);
        QTest::qWait(50); // the key's own late work (the fields' look) runs
        QVERIFY(!button("btnLogin")->isVisible());
    }
    QVERIFY(finished.isEmpty());
    QVERIFY(m_dialog->isVisible());
    QVERIFY(!m_dialog->isMinimized());
    QVERIFY(demoTrouble(m_server, path, QString()));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
}

void TestLoginDialog::qrCodeSignIn()
{
    openDialog();
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    auto *view = child<WebView>(m_dialog.get(), "widgetQRCode");
    QSignalSpy created(view, &WebView::webviewCreated);
    QSignalSpy title(view, &WebView::titleChanged);

    button("btnByScan")->click();
    button("btnByPassword")->click();
    QVERIFY(child<QCheckBox>(m_dialog.get(), "btnRemember")->isVisible());
    button("btnByScan")->click();
    QVERIFY(!child<QCheckBox>(m_dialog.get(), "btnRemember")->isVisible());
    QCOMPARE(child<QStackedWidget>(m_dialog.get(), "stackedWidget")->currentWidget()->objectName(),
             QStringLiteral("scanPage"));
    QCOMPARE(m_app->provider()->findDelegate(LoginDialog::qrLoginRoute()), m_dialog.get());

    // The QR page comes from the web bundle and asks the school for a code.
    QTRY_VERIFY(!title.isEmpty() && title.last().first().toString() == QStringLiteral("扫码登录"));
    QTRY_COMPARE(m_server->requests("/api/oas/login/qrcode").size(), 1);
    QCOMPARE(created.size(), 1);
    QCOMPARE(m_server->requests("/frontend/oa_web/static/qrcode.html").size(), 0);
    QTest::qWait(300);
    const QString shots = QStringLiteral(KIV_APP_DIR "/../test-screenshots");
    QDir().mkpath(shots);
    m_dialog->screen()->grabWindow(m_dialog->winId()).save(shots + "/signin-qrcode.png");

    // The teacher scans: the page calls the route with its token.
    view->runJS(QStringLiteral("window.demoScan()"));
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    const QJsonArray logins = m_server->requests("/api/oas/login/login");
    QCOMPARE(logins.size(), 1);
    QCOMPARE(DemoServer::fieldNames(logins.first().toObject()), QStringList({"token", "device"}));
    QCOMPARE(DemoServer::field(logins.first().toObject(), "token"), DemoServer::qrToken());
    QVERIFY(m_app->userInfo());
    QCOMPARE(m_app->userInfo()->teacherId, DemoServer::teacherId());

    // The route belongs to the dialog only while it lives.
    m_dialog.reset();
    QVERIFY(!m_app->provider()->findDelegate(LoginDialog::qrLoginRoute()));
}

// The QR page by keys alone: reached from 密码登录 by Right; its code and
// 刷新 are named; Enter on 刷新 gets a new code as Space does; Escape goes
// back to the password page and the dialog stays.
void TestLoginDialog::qrPageByKeys()
{
    openDialog();
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    auto *pages = child<QStackedWidget>(m_dialog.get(), "stackedWidget");
    auto *byPassword = button("btnByPassword");
    byPassword->setFocus(Qt::TabFocusReason);
    QTest::keyClick(byPassword, Qt::Key_Right);
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("scanPage"));
    QTRY_COMPARE(m_server->requests("/api/oas/login/qrcode").size(), 1);
    QCOMPARE(child<WebView>(m_dialog.get(), "widgetQRCode")->accessibleName(), QStringLiteral("登录二维码"));
    auto *refresh = button("btnQrCodeRefresh");
    QCOMPARE(refresh->accessibleName(), QStringLiteral("刷新二维码"));
    // Tab goes from the code, made late, to 刷新 below it
    auto *qrView = child<WebView>(m_dialog.get(), "widgetQRCode");
    const auto tabbedBeforeRefresh = [&] {
        QWidget *before = refresh->previousInFocusChain();
        while (before != m_dialog.get()
               && (!(before->focusPolicy() & Qt::TabFocus) || !before->isVisible() || !before->isEnabled()))
            before = before->previousInFocusChain();
        return qrView->view() && qrView->view()->isAncestorOf(before);
    };
    QTRY_VERIFY(tabbedBeforeRefresh());

    int codes = 1;
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        refresh->setFocus(Qt::TabFocusReason);
        QTest::keyClick(refresh, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        ++codes;
        QTRY_COMPARE(m_server->requests("/api/oas/login/qrcode").size(), codes);
    }

    // Escape from 刷新 and from inside the code's page (where the engine
    // keeps the keys): back to the password page, the dialog staying
    auto *code = child<WebView>(m_dialog.get(), "widgetQRCode");
    for (QWidget *from : {static_cast<QWidget *>(refresh), static_cast<QWidget *>(code->view())}) {
        if (pages->currentWidget()->objectName() != QStringLiteral("scanPage")) {
            byPassword->setFocus(Qt::TabFocusReason);
            QTest::keyClick(byPassword, Qt::Key_Right);
        }
        from->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(from->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("passwordPage"));
        QVERIFY(byPassword->isChecked());
        QCOMPARE(QApplication::focusWidget(), byPassword);
    }
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(finished.size(), 0);
}

int main(int argc, char **argv)
{
    ShellTestApp app(argc, argv);
    DemoServer server;
    if (!app.start(server))
        return 1;
    TestLoginDialog test(&app, &server);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logindialog.moc"
