#include "EngineBrowser.h"
#include "Login.h"
#include "MainContentForm.h"
#include "MainWindow.h"
#include "ScriptAnswer.h"
#include "LoginDialog.h"
#include "KivAppInfo.h"
#include "ShellTestApp.h"
#include "SystemTrayIcon.h"
#include "UpgradeForm.h"
#include "WebView.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QLockFile>
#include <QScreen>
#include <QTemporaryDir>

#include <quazip/JlCompress.h>

#include <memory>

// The program from its start to the signed-in window, as a teacher meets
// it: the version check, the sign-in dialog with the demo account, the
// session that the pages will carry; and the web-bundle upgrade that ends
// in a restart with the same arguments.
//
// A restart starts this test program again, detached, with the arguments of
// the run; with "--restart-probe <file>" in front it only writes them down.

namespace {
const char kProbe[] = "--restart-probe";

QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QStringList formOf(const QJsonObject &request)
{
    QStringList fields;
    for (const QJsonValue &pair : request.value("form").toArray())
        fields << pair.toArray().at(0).toString() + "=" + pair.toArray().at(1).toString();
    return fields;
}

// A web bundle with the built pages and one file that tells it apart.
QByteArray newerBundle(const QString &dir)
{
    const QString src = dir + "/src";
    if (!JlCompress::extractDir(ShellTestApp::builtBundle(), src).size())
        return QByteArray();
    QFile marker(src + "/frontend/oa_web/bundle.txt");
    if (!marker.open(QIODevice::WriteOnly))
        return QByteArray();
    marker.write("4.4.5.3");
    marker.close();
    const QString zip = dir + "/new.zip";
    return JlCompress::compressDir(zip, src) ? readAll(zip) : QByteArray();
}

QString screenshotDir()
{
    const QString dir = QStringLiteral(KIV_APP_DIR "/../test-screenshots");
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}
} // namespace

class TestStartUp : public QObject
{
    Q_OBJECT
public:
    TestStartUp(ShellTestApp *app, DemoServer *server, const QString &probeFile)
        : m_app(app), m_server(server), m_probeFile(probeFile) {}

private slots:
    void signInWithVersionCheckFirst();
    void webBundleUpgradeRestarts();
    void failedBundleDownloadKeepsTheOldBundle();

private:
    // The dialog as the program's start runs it: Login on the program's
    // request queue, the dialog, the tray icon handed to it.
    void startDialog();
    QLineEdit *edit(const char *name) const { return m_dialog->findChild<QLineEdit *>(QLatin1String(name)); }

    ShellTestApp *m_app;
    DemoServer *m_server;
    QString m_probeFile;
    std::unique_ptr<Login> m_login;
    std::unique_ptr<LoginDialog> m_dialog;
    std::unique_ptr<SystemTrayIcon> m_tray;
};

void TestStartUp::startDialog()
{
    m_dialog.reset();
    m_tray.reset();
    m_login.reset(new Login(m_app->network()));
    m_dialog.reset(new LoginDialog(m_login.get()));
    m_tray.reset(new SystemTrayIcon(QStringLiteral(":/crm.ico"), QStringLiteral("岚翎师桌系统")));
    m_dialog->setTrayIcon(m_tray.get());
    m_dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
}

void TestStartUp::signInWithVersionCheckFirst()
{
    startDialog();
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("登录"));
    // Nothing can be typed before the version check has answered.
    QVERIFY(!edit("editUsername")->isEnabled());
    QTRY_VERIFY(edit("editUsername")->isEnabled());
    QTRY_VERIFY(QApplication::focusWidget() == edit("editUsername"));

    const QJsonArray first = m_server->requests();
    QVERIFY(!first.isEmpty());
    const QJsonObject check = first.first().toObject();
    QCOMPARE(check.value("path").toString(), QStringLiteral("/api/rurudi/versionrecord/fullsearch"));
    QCOMPARE(check.value("method").toString(), QStringLiteral("POST"));
    QCOMPARE(check.value("headers").toObject().value("Client-Request-Id").toString(), QStringLiteral("1"));
    QCOMPARE(formOf(check), QStringList{"offset=10"});
    QCOMPARE(m_dialog->upgradeMode(), 0);

    // The teacher types the demo account, keeps the password and presses Enter.
    QTest::keyClicks(edit("editUsername"), DemoServer::account());
    QTest::keyClicks(edit("editPassword"), DemoServer::password());
    auto *remember = m_dialog->findChild<QCheckBox *>("btnRemember");
    if (!remember->isChecked())
        remember->click();
    QTRY_VERIFY(m_dialog->findChild<QPushButton *>("btnLogin")->isVisible());
    QTest::qWait(100);
    const QImage shot = m_dialog->screen()->grabWindow(m_dialog->winId()).toImage();
    QVERIFY(shot.save(screenshotDir() + "/signin-dialog.png"));

    BoxAnswerer boxes;
    QTest::keyClick(edit("editPassword"), Qt::Key_Return);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    QVERIFY2(boxes.seen.isEmpty(), qPrintable(boxes.summaries().join('\n')));

    const QJsonArray logins = m_server->requests("/api/oas/login/login");
    QCOMPARE(logins.size(), 1);
    const QJsonObject login = logins.first().toObject();
    QCOMPARE(login.value("headers").toObject().value("Client-Request-Id").toString(), QStringLiteral("2"));
    QCOMPARE(formOf(login), QStringList({"username=" + DemoServer::account(),
                                         "password=" + md5(DemoServer::password()), "device=1"}));

    // The account is kept for the next start.
    QCOMPARE(m_app->config()->value("login.username", QString()), DemoServer::account());
    QCOMPARE(m_app->config()->value("login.password", QString(), true), DemoServer::password());
    QCOMPARE(m_app->config()->value("login.remember", QString()), QStringLiteral("1"));
    QSettings ini(m_app->userDataDir() + "/pavik.ini", QSettings::IniFormat);
    QCOMPARE(ini.value("login/login.password").toString(),
             QString::fromLatin1(DemoServer::password().toUtf8().toBase64()));

    // The signed-in teacher, and the session the pages carry.
    QVERIFY(m_app->userInfo());
    QCOMPARE(m_app->userInfo()->teacherId, DemoServer::teacherId());
    QCOMPARE(m_app->userInfo()->loginName, DemoServer::account());
    QVERIFY(!m_app->naviModules().isEmpty());
    const QString session = QStringList{"10086", "13812345678", QStringLiteral("王晓雯"), DemoServer::account(),
                                        "ak-10086-5d2c8e41", "wxid_wangxiaowen", m_app->appInfo()->deviceId}
                                .join("&&&");
    // As the program's start goes on: the main window, given the tray icon,
    // opens the first module's page and asks for its badges.
    MainWindow window(m_login.get());
    window.setTrayIcon(m_tray.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A script in the main window's first page: its answer as text.
    const auto inFirstPage = [&](const QString &script) {
        auto *page = qobject_cast<MainContentForm *>(window.page(window.currentMenuId()));
        EngineBrowser *browser = page && page->webView() ? page->webView()->browser() : nullptr;
        if (!browser)
            return QString();
        return scriptAnswer(browser, script, 5000).toString();
    };
    const auto firstPageShown = [&] {
        return inFirstPage("document.readyState + ' ' + location.pathname") == "complete /process/process/index";
    };
    QTRY_VERIFY(firstPageShown());
    QCOMPARE(window.currentMenuId(), 10001);
    for (int id : {10000, 30000, 20000, 40000, 80000, 50000, 60000, 90000}) {
        auto *button = window.findChild<QWidget *>(QString("btnNaviModule_%1").arg(id));
        QVERIFY2(button && button->isVisible(), qPrintable(QString::number(id)));
    }
    QVERIFY(!window.findChild<QWidget *>("btnNaviModule_70000"));
    QTRY_COMPARE(m_server->requests("/api/oat/qchw/confirmcount").size(), 1);
    QTRY_COMPARE(m_server->requests("/api/oat/qchw/qccount").size(), 1);
    QTest::qWait(500);
    QVERIFY(window.screen()->grabWindow(window.winId()).save(screenshotDir() + "/main-window.png"));

    // The pages carry the session: both cookies, as the page itself reads them.
    QMap<QString, QString> byName;
    for (const QString &pair : inFirstPage("document.cookie").split(';', Qt::SkipEmptyParts))
        byName.insert(pair.section('=', 0, 0).trimmed(), pair.section('=', 1).trimmed());
    QCOMPARE(byName.value("appmode"), QStringLiteral("1"));
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(byName.value("appsession").toLatin1())), session);
}

void TestStartUp::webBundleUpgradeRestarts()
{
    QTemporaryDir data;
    const QByteArray bundle = newerBundle(data.path());
    QVERIFY(!bundle.isEmpty());
    QVERIFY(writeSchoolData(data.path(), {{"version_code", "4.4.5.3"}, {"optional", 0}},
                            {{"pavik_web.zip", bundle}}));
    DemoServer school(data.path());
    QVERIFY(school.isRunning());
    m_app->useServer(school);
    const QByteArray oldBundle = readAll(m_app->bundlePath());
    QCOMPARE(QString::fromUtf8(readAll(m_app->versionPath())), QStringLiteral("4.4.5.0"));

    // A forced upgrade: the teacher can only agree.
    QStringList offers;
    QTimer agree;
    agree.setInterval(20);
    connect(&agree, &QTimer::timeout, [&] {
        auto *form = qobject_cast<UpgradeForm *>(QApplication::activeModalWidget());
        auto *upgrade = form ? form->findChild<QPushButton *>("btnUpgrade") : nullptr;
        if (!upgrade || !upgrade->isEnabled())
            return;
        offers << QString::number(form->mode()) + " cancel:"
                      + (form->findChild<QPushButton *>("btnCancel")->isVisible() ? "shown" : "hidden");
        upgrade->click();
    });
    agree.start();
    startDialog();
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(offers, QStringList{"2 cancel:hidden"});
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QCOMPARE(m_dialog->upgradeMode(), 2);

    QCOMPARE(school.requests("/download/pavik_web.zip").size(), 1);
    QVERIFY(readAll(m_app->bundlePath()) != oldBundle);
    QCOMPARE(readAll(m_app->bundlePath()), bundle);
    QVERIFY(!QFile::exists(m_app->bundlePath() + ".old"));
    QCOMPARE(QString::fromUtf8(readAll(m_app->versionPath())), QStringLiteral("4.4.5.3"));

    // Closed after a web-bundle upgrade: the program starts again, detached,
    // with the arguments of this run, and gives up the single-instance lock.
    QFile::remove(m_probeFile);
    m_app->restart();
    QTRY_VERIFY(QFile::exists(m_probeFile) && !readAll(m_probeFile).isEmpty());
    const QStringList restartedWith = QString::fromLocal8Bit(readAll(m_probeFile)).split('\n');
    QCOMPARE(restartedWith, m_app->arguments());
    QCOMPARE(restartedWith.mid(1), QStringList({kProbe, m_probeFile, "--keep", "second argument"}));
    QLockFile lock(m_app->tempDir() + "/pavik.app.lock");
    QVERIFY(lock.tryLock(0));
}

void TestStartUp::failedBundleDownloadKeepsTheOldBundle()
{
    m_app->restoreBuiltBundle();
    m_app->writeVersionFile("4.4.5.0");
    QTemporaryDir data;
    QVERIFY(writeSchoolData(data.path(), {{"version_code", "4.4.5.3"},
                                          {"optional", 1},
                                          {"http_zip_url", "{base}/download/missing.zip"}}));
    DemoServer school(data.path());
    QVERIFY(school.isRunning());
    m_app->useServer(school);

    // Agree, see the download fail, then decline.
    QStringList steps;
    QTimer teacher;
    teacher.setInterval(20);
    connect(&teacher, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<StyledMessageBox *>(modal)) {
            steps << box->findChild<QLabel *>("labelContent")->text().remove(QChar(0x200b));
            box->findChild<QPushButton *>("btn1")->click();
        } else if (auto *form = qobject_cast<UpgradeForm *>(modal)) {
            auto *upgrade = form->findChild<QPushButton *>("btnUpgrade");
            if (!upgrade->isEnabled())
                return;
            if (steps.isEmpty()) {
                steps << "upgrade";
                upgrade->click();
            } else {
                steps << "cancel";
                form->findChild<QPushButton *>("btnCancel")->click();
            }
        }
    });
    teacher.start();
    startDialog();
    QTRY_COMPARE(steps, QStringList({"upgrade", QStringLiteral("下载更新失败"), "cancel"}));
    QTRY_VERIFY(edit("editUsername")->isEnabled());
    QCOMPARE(m_dialog->upgradeMode(), 0);
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(readAll(m_app->bundlePath()), readAll(ShellTestApp::builtBundle()));
    QCOMPARE(QString::fromUtf8(readAll(m_app->versionPath())), QStringLiteral("4.4.5.0"));
}

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], kProbe) == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QStringList args;
        for (int i = 0; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        file.write(args.join('\n').toLocal8Bit());
        return 0;
    }

    // The run's own arguments, which a restart hands on.
    static QByteArray probeFile = QFile::encodeName(QDir::tempPath() + "/pavik-restarted.txt");
    static char probe[] = "--restart-probe";
    static char keep[] = "--keep";
    static char second[] = "second argument";
    static char *appArgv[] = {argv[0], probe, probeFile.data(), keep, second, nullptr};
    static int appArgc = 5;

    ShellTestApp app(appArgc, appArgv);
    DemoServer server;
    // One running copy, with its lock, as the program runs by default.
    if (!app.start(server, {{"app.multi", "1"}}))
        return 1;
    TestStartUp test(&app, &server, QFile::decodeName(probeFile));
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
