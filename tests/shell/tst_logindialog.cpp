#include "AppProvider.h"
#include "DemoTroubleRequest.h"
#include "EngineBrowser.h"
#include "KivVersion.h"
#include "Login.h"
#include "LoginDialog.h"
#include "ShellTestApp.h"
#include "SystemTrayIcon.h"
#include "ToastForm.h"
#include "UpgradeForm.h"
#include "WebView.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QX11Info>

#include <memory>

namespace {
QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

template <typename T>
T *child(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}
} // namespace

class TestLoginDialog : public QObject
{
    Q_OBJECT
public:
    TestLoginDialog(ShellTestApp *app, DemoServer *server) : m_app(app), m_server(server) {}

private slots:
    void init();
    void cleanup();
    void upgradeDecision_data();
    void upgradeDecision();
    void versionOfferThroughTheDialog_data();
    void versionOfferThroughTheDialog();
    void versionCheckNotAnswered();
    void versionCheckLeftSilent();
    void forcedUpgradeCanBeLeft_data();
    void forcedUpgradeCanBeLeft();
    void versionCheckNotQueued_data();
    void versionCheckNotQueued();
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
    void qrCodeSignIn();
    void qrPageByKeys();

private:
    // A new dialog, shown, after its version check has answered.
    LoginDialog *openDialog(bool waitForAnswer = true, int answerWait = Login::kAnswerWaitMs);
    QLineEdit *username() const { return child<QLineEdit>(m_dialog.get(), "editUsername"); }
    QLineEdit *password() const { return child<QLineEdit>(m_dialog.get(), "editPassword"); }
    QPushButton *button(const char *name) const { return child<QPushButton>(m_dialog.get(), name); }

    ShellTestApp *m_app;
    DemoServer *m_server;
    std::unique_ptr<Login> m_login;
    std::unique_ptr<LoginDialog> m_dialog;
};

LoginDialog *TestLoginDialog::openDialog(bool waitForAnswer, int answerWait)
{
    m_login.reset(new Login(m_app->network()));
    m_login->setAnswerWait(answerWait);
    m_dialog.reset(new LoginDialog(m_login.get()));
    m_dialog->open();
    if (!QTest::qWaitForWindowExposed(m_dialog.get()))
        qWarning("the sign-in dialog was not shown");
    if (waitForAnswer && !QTest::qWaitFor([this] { return username()->isEnabled(); }, 30000))
        qWarning("the version check did not answer");
    return m_dialog.get();
}

void TestLoginDialog::init()
{
    m_app->useServer(*m_server);
    m_app->restoreBuiltBundle();
    for (const char *key : {"login.username", "login.password", "login.remember"})
        m_app->config()->setValue(QLatin1String(key), QString());
    m_server->clearRequests();
}

void TestLoginDialog::cleanup()
{
    m_dialog.reset();
    m_login.reset();
}

void TestLoginDialog::upgradeDecision_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("bundle");
    QTest::addColumn<int>("mode");
    QTest::newRow("same release") << "4.4.5.0" << "4.4.5.0" << true << 0;
    QTest::newRow("same release, bundle missing") << "4.4.5.0" << "4.4.5.0" << false << 2;
    QTest::newRow("newer build") << "4.4.5.0" << "4.4.5.3" << true << 2;
    QTest::newRow("newer patch") << "4.4.5.0" << "4.4.6.0" << true << 1;
    QTest::newRow("newer patch, bundle missing") << "4.4.5.0" << "4.4.6.0" << false << 1;
    QTest::newRow("newer minor, lower patch") << "4.4.5.0" << "4.5.0.0" << true << 1;
    QTest::newRow("older build") << "4.4.5.3" << "4.4.5.0" << true << 0;
    QTest::newRow("older release, newer build") << "4.4.6.0" << "4.4.5.9" << true << 0;
    QTest::newRow("running without build") << "4.4.5" << "4.4.5.0" << true << 2;
    QTest::newRow("offer without build") << "4.4.5.0" << "4.4.5" << true << 0;
}

void TestLoginDialog::upgradeDecision()
{
    QFETCH(QString, running);
    QFETCH(QString, offered);
    QFETCH(bool, bundle);
    QFETCH(int, mode);
    QCOMPARE(LoginDialog::upgradeModeFor(KivVersion(running), KivVersion(offered), bundle), mode);
}

void TestLoginDialog::versionOfferThroughTheDialog_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("bundle");
    QTest::addColumn<int>("mode");
    QTest::newRow("newer build") << "4.4.5.3" << true << 2;
    QTest::newRow("newer patch") << "4.4.6.0" << true << 1;
    QTest::newRow("bundle missing") << "4.4.5.0" << false << 2;
}

void TestLoginDialog::versionOfferThroughTheDialog()
{
    QFETCH(QString, offered);
    QFETCH(bool, bundle);
    QFETCH(int, mode);
    QTemporaryDir data;
    QVERIFY(writeSchoolData(data.path(), {{"version_code", offered}, {"optional", 1}}));
    DemoServer server(data.path());
    QVERIFY(server.isRunning());
    m_app->useServer(server);
    if (!bundle)
        QVERIFY(QFile::remove(m_app->bundlePath()));

    // Decline the offer as soon as it shows.
    int offeredMode = -1;
    QString notes;
    QTimer decline;
    decline.setInterval(20);
    connect(&decline, &QTimer::timeout, [&] {
        auto *form = qobject_cast<UpgradeForm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        offeredMode = form->mode();
        notes = child<QTextEdit>(form, "editInfo")->toPlainText();
        child<QPushButton>(form, "btnCancel")->click();
    });
    decline.start();
    openDialog();
    QCOMPARE(offeredMode, mode);
    QCOMPARE(notes, QStringLiteral("1. 答疑台支持推荐解析标记\n2. 修复若干问题"));
    // Declined: the teacher signs in with what there is.
    QCOMPARE(m_dialog->upgradeMode(), 0);
    QVERIFY(m_dialog->isVisible());
    QVERIFY(password()->isEnabled());
    QCOMPARE(server.requests("/api/rurudi/versionrecord/fullsearch").size(), 1);
}

void TestLoginDialog::versionCheckNotAnswered()
{
    // Nothing listens there: the check fails, sign-in stays possible.
    QTemporaryDir data;
    QVERIFY(writeSchoolData(data.path(), {}));
    int deadPort = 0;
    {
        DemoServer gone(data.path());
        QVERIFY(gone.isRunning());
        deadPort = gone.port();
    }
    m_app->config()->setValue("api.base", QStringLiteral("http://127.0.0.1:%1").arg(deadPort));
    BoxAnswerer boxes;
    openDialog(false);
    QTRY_COMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().title, QStringLiteral("检查更新失败"));
    QVERIFY(!boxes.seen.first().text.isEmpty());
    QCOMPARE(boxes.seen.first().buttons, QStringList{QStringLiteral("确定")});
    QTRY_VERIFY(username()->isEnabled());
    QVERIFY(password()->isEnabled());
    QVERIFY(m_dialog->isVisible());
}

void TestLoginDialog::versionCheckLeftSilent()
{
    // The school takes the check and never answers: after the wait the
    // teacher is told and may sign in.
    const QString path = QStringLiteral("/api/rurudi/versionrecord/fullsearch");
    QVERIFY(demoTrouble(m_server, path, QStringLiteral("hold")));
    BoxAnswerer boxes;
    openDialog(false, 1500);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 20000);
    QCOMPARE(boxes.summaries().first(), QStringLiteral("检查更新失败/网络超时，请稍后重试/确定"));
    QVERIFY(demoTrouble(m_server, path, QString()));
    QTRY_VERIFY(username()->isEnabled());
    QVERIFY(password()->isEnabled());
    QVERIFY(m_dialog->isVisible());
}

void TestLoginDialog::forcedUpgradeCanBeLeft_data()
{
    QTest::addColumn<bool>("fromTray");
    QTest::newRow("tray close") << true;
    QTest::newRow("window close") << false;
}

// A forced upgrade whose download keeps failing: Escape does not dismiss it,
// but the tray's close item and the window's close end the program from
// there, with nothing upgraded.
void TestLoginDialog::forcedUpgradeCanBeLeft()
{
    QFETCH(bool, fromTray);
    QTemporaryDir data;
    QVERIFY(writeSchoolData(data.path(), {{"version_code", "4.4.5.3"},
                                          {"optional", 0},
                                          {"http_zip_url", "{base}/download/missing.zip"}}));
    DemoServer server(data.path());
    QVERIFY(server.isRunning());
    m_app->useServer(server);
    SystemTrayIcon tray(QStringLiteral(":/crm.ico"), QStringLiteral("岚翎师桌系统"));

    int failures = 0;
    bool left = false;
    QPointer<UpgradeForm> seenForm;
    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<StyledMessageBox *>(modal)) {
            ++failures;
            child<QPushButton>(box, "btn1")->click();
            return;
        }
        auto *form = qobject_cast<UpgradeForm *>(modal);
        if (!form || left)
            return;
        seenForm = form;
        if (failures < 2) {
            if (child<QPushButton>(form, "btnUpgrade")->isEnabled())
                child<QPushButton>(form, "btnUpgrade")->click();
            return;
        }
        QTest::keyClick(form, Qt::Key_Escape);
        if (!form->isVisible())
            return; // Escape closed it: the check below fails
        left = true;
        if (fromTray)
            emit tray.actvivated(SystemTrayIcon::Close);
        else
            form->close();
    });
    driver.start();
    const QByteArray version = readAll(m_app->versionPath());
    // The tray is in place before the version check can answer.
    m_login.reset(new Login(m_app->network()));
    m_dialog.reset(new LoginDialog(m_login.get()));
    m_dialog->setTrayIcon(&tray);
    m_dialog->open();
    QTRY_VERIFY_WITH_TIMEOUT(left && !seenForm && !m_dialog->isVisible(), 30000);
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    QCOMPARE(m_dialog->upgradeMode(), int(UpgradeForm::NoUpgrade));
    QCOMPARE(readAll(m_app->versionPath()), version);
}

void TestLoginDialog::versionCheckNotQueued_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("stays");
    QTest::newRow("retry") << "btn1" << true;
    QTest::newRow("quit") << "btn2" << false;
}

void TestLoginDialog::versionCheckNotQueued()
{
    QFETCH(QString, answer);
    QFETCH(bool, stays);
    // An address that cannot even be asked: the request is not queued.
    m_app->config()->setValue("api.base", QStringLiteral("::"));
    QStringList seen;
    QTimer answerer;
    answerer.setInterval(20);
    connect(&answerer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<StyledMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen << child<QLabel>(box, "labelTitle")->text() + "/" + child<QLabel>(box, "labelContent")->text() + "/"
                    + child<QPushButton>(box, "btn1")->text() + "," + child<QPushButton>(box, "btn2")->text();
        // The retry finds the server again.
        m_app->useServer(*m_server);
        child<QPushButton>(box, qPrintable(answer))->click();
    });
    answerer.start();
    // The spy exists before the dialog runs: on a busy machine the box can
    // be answered, and the dialog end, before the dialog is even shown.
    m_login.reset(new Login(m_app->network()));
    m_dialog.reset(new LoginDialog(m_login.get()));
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    m_dialog->open();
    QTRY_VERIFY(!seen.isEmpty());
    QCOMPARE(seen.first(), QStringLiteral("警告/系统内部错误/重试,退出"));
    if (stays) {
        QTRY_VERIFY(username()->isEnabled());
        QVERIFY(finished.isEmpty());
        QCOMPARE(m_server->requests("/api/rurudi/versionrecord/fullsearch").size(), 1);
    } else {
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        QCOMPARE(m_dialog->upgradeMode(), 0);
    }
    QCOMPARE(seen.size(), 1);
}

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
