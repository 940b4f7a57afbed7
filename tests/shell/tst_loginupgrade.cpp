/*
 * Checks the sign-in dialog's version check against a demo server. upgradeDecision drives the
 * static LoginDialog::upgradeModeFor from a table. The dialog tests write school data into a
 * temporary directory, start a DemoServer on it and point the app at it. Because the upgrade form
 * and message boxes are modal, a 20 ms QTimer polls for the active modal widget and answers it.
 * Every slot starts from resetSignIn() and ends with closeDialog(), and main builds one shared
 * DemoServer that the fixture keeps as m_server.
 */
#include "DemoTroubleRequest.h"
#include "KivVersion.h"
#include "LoginDialogFixture.h"
#include "SystemTrayIcon.h"
#include "UpgradeForm.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTextEdit>

// The sign-in dialog's version check: what it offers, and how it goes on
// when the school does not answer or the upgrade cannot be had.
class TestLoginUpgrade : public QObject, private LoginDialogFixture
{
    Q_OBJECT
public:
    TestLoginUpgrade(ShellTestApp *app, DemoServer *server) : LoginDialogFixture(app, server) {}

private slots:
    void init() { resetSignIn(); }
    void cleanup() { closeDialog(); }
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
};

void TestLoginUpgrade::upgradeDecision_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("bundle");
    QTest::addColumn<int>("mode");
    QTest::newRow("same release") << "4.4.5.0" << "4.4.5.0" << true << 0;
    // An equal version still yields mode 2 when the bundle is gone, the same as a newer build. A
    // newer patch gives 1 whether or not the bundle exists.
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

void TestLoginUpgrade::upgradeDecision()
{
    QFETCH(QString, running);
    QFETCH(QString, offered);
    QFETCH(bool, bundle);
    QFETCH(int, mode);
    // Called statically with no dialog, so only the version arithmetic and the bundle flag decide
    // the result.
    QCOMPARE(LoginDialog::upgradeModeFor(KivVersion(running), KivVersion(offered), bundle), mode);
}

void TestLoginUpgrade::versionOfferThroughTheDialog_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("bundle");
    QTest::addColumn<int>("mode");
    QTest::newRow("newer build") << "4.4.5.3" << true << 2;
    QTest::newRow("newer patch") << "4.4.6.0" << true << 1;
    QTest::newRow("bundle missing") << "4.4.5.0" << false << 2;
}

void TestLoginUpgrade::versionOfferThroughTheDialog()
{
    QFETCH(QString, offered);
    QFETCH(bool, bundle);
    QFETCH(int, mode);
    QTemporaryDir data;
    // Unlike forcedUpgradeCanBeLeft, which writes "optional" as 0, these rows offer the version
    // with "optional" set to 1.
    QVERIFY(writeSchoolData(data.path(), {{"version_code", offered}, {"optional", 1}}));
    DemoServer server(data.path());
    QVERIFY(server.isRunning());
    m_app->useServer(server);
    // Deleting the app's bundle file produces the "bundle missing" row, so mode 2 is expected even
    // for the running version.
    if (!bundle)
        QVERIFY(QFile::remove(m_app->bundlePath()));

    // Decline the offer as soon as it shows.
    int offeredMode = -1;
    QString notes;
    QTimer decline;
    decline.setInterval(20);
    // Ticks with no UpgradeForm active return at once. The first tick that finds one records its
    // mode and release notes, then declines.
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
    // If the form never appears, offeredMode keeps its -1 and the comparison fails.
    QCOMPARE(offeredMode, mode);
    QCOMPARE(notes, QStringLiteral("1. 答疑台支持推荐解析标记\n2. 修复若干问题"));
    // Declined: the teacher signs in with what there is.
    QCOMPARE(m_dialog->upgradeMode(), 0);
    QVERIFY(m_dialog->isVisible());
    QVERIFY(password()->isEnabled());
    // Exactly one version request: declining doesn't ask the server again.
    QCOMPARE(server.requests("/api/rurudi/versionrecord/fullsearch").size(), 1);
}

void TestLoginUpgrade::versionCheckNotAnswered()
{
    // Nothing listens there: the check fails, sign-in stays possible.
    QTemporaryDir data;
    QVERIFY(writeSchoolData(data.path(), {}));
    // The server is started only to claim a port and is destroyed at the end of the block, so
    // nothing listens there when api.base points at it.
    int deadPort = 0;
    {
        DemoServer gone(data.path());
        QVERIFY(gone.isRunning());
        deadPort = gone.port();
    }
    m_app->config()->setValue("api.base", QStringLiteral("http://127.0.0.1:%1").arg(deadPort));
    BoxAnswerer boxes;
    openDialog(false);
    // Exactly one box: the failed check isn't retried behind the teacher's back.
    QTRY_COMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().title, QStringLiteral("检查更新失败"));
    QVERIFY(!boxes.seen.first().text.isEmpty());
    QCOMPARE(boxes.seen.first().buttons, QStringList{QStringLiteral("确定")});
    // Retried because the fields are enabled only after the box has been answered.
    QTRY_VERIFY(username()->isEnabled());
    QVERIFY(password()->isEnabled());
    QVERIFY(m_dialog->isVisible());
}

void TestLoginUpgrade::versionCheckLeftSilent()
{
    // The school takes the check and never answers: after the wait the
    // teacher is told and may sign in.
    const QString path = QStringLiteral("/api/rurudi/versionrecord/fullsearch");
    // The "hold" trouble makes the shared server keep the version request without replying.
    QVERIFY(demoTrouble(m_server, path, QStringLiteral("hold")));
    BoxAnswerer boxes;
    openDialog(false, 1500);
    // The long timeout leaves room for the dialog's own wait to run out before the box appears.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 20000);
    QCOMPARE(boxes.summaries().first(), QStringLiteral("检查更新失败/网络超时，请稍后重试/确定"));
    // The path's trouble is set back to an empty mode, since m_server answers every slot that
    // follows.
    QVERIFY(demoTrouble(m_server, path, QString()));
    QTRY_VERIFY(username()->isEnabled());
    QVERIFY(password()->isEnabled());
    QVERIFY(m_dialog->isVisible());
}

void TestLoginUpgrade::forcedUpgradeCanBeLeft_data()
{
    QTest::addColumn<bool>("fromTray");
    QTest::newRow("tray close") << true;
    QTest::newRow("window close") << false;
}

// A forced upgrade whose download keeps failing: Escape does not dismiss it,
// but the tray's close item and the window's close end the program from
// there, with nothing upgraded.
void TestLoginUpgrade::forcedUpgradeCanBeLeft()
{
    QFETCH(bool, fromTray);
    QTemporaryDir data;
    // The forced offer ("optional" 0) points its download at a zip the server doesn't have, so
    // each attempt fails with a message box.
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
        // Each message box counts as one failed download and is dismissed with its first button.
        if (auto *box = qobject_cast<StyledMessageBox *>(modal)) {
            ++failures;
            child<QPushButton>(box, "btn1")->click();
            return;
        }
        auto *form = qobject_cast<UpgradeForm *>(modal);
        if (!form || left)
            return;
        seenForm = form;
        // For the first two failures the upgrade button is pressed again whenever it is enabled,
        // retrying the download.
        if (failures < 2) {
            if (child<QPushButton>(form, "btnUpgrade")->isEnabled())
                child<QPushButton>(form, "btnUpgrade")->click();
            return;
        }
        // After two failures Escape is tried first. The form must still be visible afterwards for
        // the slot to go on and leave it.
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
    // Snapshot of the version file, compared at the end to show that nothing was installed.
    const QByteArray version = readAll(m_app->versionPath());
    // The tray is in place before the version check can answer.
    m_login.reset(new Login(m_app->network()));
    m_dialog.reset(new LoginDialog(m_login.get()));
    m_dialog->setTrayIcon(&tray);
    m_dialog->open();
    // seenForm is a QPointer, so it turns null once the form is destroyed. Together with left and
    // the hidden dialog, this shows the program was left from the form itself.
    QTRY_VERIFY_WITH_TIMEOUT(left && !seenForm && !m_dialog->isVisible(), 30000);
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    QCOMPARE(m_dialog->upgradeMode(), int(UpgradeForm::NoUpgrade));
    QCOMPARE(readAll(m_app->versionPath()), version);
}

void TestLoginUpgrade::versionCheckNotQueued_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("stays");
    QTest::newRow("retry") << "btn1" << true;
    QTest::newRow("quit") << "btn2" << false;
}

void TestLoginUpgrade::versionCheckNotQueued()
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
        // Zero-width spaces (U+200B) are removed from the content label before the text is
        // compared.
        seen << child<QLabel>(box, "labelTitle")->text() + "/" + child<QLabel>(box, "labelContent")->text().remove(QChar(0x200b)) + "/"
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
    // Created before open() so that a finished signal emitted early is still recorded.
    QSignalSpy finished(m_dialog.get(), &QDialog::finished);
    m_dialog->open();
    QTRY_VERIFY(!seen.isEmpty());
    QCOMPARE(seen.first(), QStringLiteral("警告/系统内部错误/重试,退出"));
    if (stays) {
        QTRY_VERIFY(username()->isEnabled());
        QVERIFY(finished.isEmpty());
        // One version request reaches the server, which is the retry; the malformed first request
        // never got there.
        QCOMPARE(m_server->requests("/api/rurudi/versionrecord/fullsearch").size(), 1);
    } else {
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        QCOMPARE(m_dialog->upgradeMode(), 0);
    }
    // Both answers leave exactly one box behind them.
    QCOMPARE(seen.size(), 1);
}

int main(int argc, char **argv)
{
    ShellTestApp app(argc, argv);
    DemoServer server;
    // No test runs if the app can't start against the shared server.
    if (!app.start(server))
        return 1;
    TestLoginUpgrade test(&app, &server);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginupgrade.moc"
