/*
 * Tests the start-up steps of Application against a TestApp whose temporary and application
 * directories sit under one temporary root. The slots share one application: initTestCase copies
 * the built translation catalogues, writes a settings file and calls initBase, and the later slots
 * read what that left behind, namely the translator, the instance channel, appInfo and the style
 * sheet. The version-file slots rewrite the version file in appDir for each row, so they do not
 * depend on one another.
 */
#include "Application.h"
#include "IPCServer.h"
#include "KivAppInfo.h"
#include "KivConfig.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The application with its directories inside a temporary folder.
class TestApp : public Application
{
public:
    // root is the temporary folder's path, and both overrides end in "/" so that callers can
    // append file names directly.
    TestApp(int &argc, char **argv, const QString &root) : Application(argc, argv), m_root(root) {}
    QString tempDir() const override { return m_root + "/temp/"; }
    QString appDir() const override { return m_root + "/app/"; }

private:
    QString m_root;
};

class TestApplication : public QObject
{
    Q_OBJECT
public:
    explicit TestApplication(TestApp *app) : m_app(app) {}

private slots:
    void initTestCase();
    void versionFile_data();
    void versionFile();
    void unwritableVersionFileIsSkipped();
    void translatorFromApplicationDirectory();
    void instanceChannelRaisesTheApplication();
    void deploymentSettingsFromConfig();
    void styleSheetsOfTheResources();

private:
    // appDir() already ends in "/", so "version" is appended without a separator.
    QString versionPath() const { return m_app->appDir() + "version"; }
    TestApp *m_app;
};

void TestApplication::initTestCase()
{
    // initTestCase has to do its work before initBase: the catalogues must already be in appDir
    // for translatorFromApplicationDirectory, and the settings file must exist for
    // deploymentSettingsFromConfig.
    QVERIFY(QDir().mkpath(m_app->appDir() + "translations"));
    // The catalogues the build copies beside the program.
    const QDir built(QStringLiteral(KIV_APP_DIR "/translations"));
    // Checked before the copy loop, so that a build without the Chinese Qt catalogue fails here
    // and not later in the translator slot.
    QVERIFY(built.exists("qt_zh_CN.qm"));
    for (const QString &name : built.entryList({"*.qm"}, QDir::Files))
        QVERIFY(QFile::copy(built.filePath(name), m_app->appDir() + "translations/" + name));
    QVERIFY(QDir().mkpath(m_app->userDataDir()));
    QFile ini(m_app->userDataDir() + "/pavik.ini");
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[upload]\nupload.host=127.0.0.1:8123\nupload.key=abcde.fghij\n");
    ini.close();
    QCOMPARE(m_app->initBase(), 0);
    QVERIFY(m_app->appInfo());
    // initBase alone leaves nobody signed in.
    QVERIFY(!m_app->userInfo());
}

void TestApplication::versionFile_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("fileText");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("fileAfter");
    QTest::newRow("higher build of same release kept") << true << "4.4.5.7" << "4.4.5.7" << "4.4.5.7";
    QTest::newRow("line break after higher build") << true << "4.4.5.7\n" << "4.4.5.7" << "4.4.5.7\n";
    QTest::newRow("other patch overwritten") << true << "4.4.6.9" << "4.4.5.0" << "4.4.5.0";
    QTest::newRow("older release overwritten") << true << "4.3.9.9" << "4.4.5.0" << "4.4.5.0";
    QTest::newRow("same build overwritten") << true << "4.4.5.0" << "4.4.5.0" << "4.4.5.0";
    QTest::newRow("negative build overwritten") << true << "4.4.5.-2" << "4.4.5.0" << "4.4.5.0";
    QTest::newRow("no build overwritten") << true << "4.4.5" << "4.4.5.0" << "4.4.5.0";
    QTest::newRow("not a version") << true << "garbage\x01" << "4.4.5.0" << "4.4.5.0";
    QTest::newRow("empty file") << true << "" << "4.4.5.0" << "4.4.5.0";
    QTest::newRow("missing file") << false << "" << "4.4.5.0" << "4.4.5.0";
}

void TestApplication::versionFile()
{
    QFETCH(bool, present);
    QFETCH(QString, fileText);
    QFETCH(QString, reported);
    QFETCH(QString, fileAfter);

    // Removing the file first means the "missing file" row really starts without one, and no
    // earlier row's file carries over.
    QFile::remove(versionPath());
    if (present) {
        QFile file(versionPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fileText.toUtf8());
    }
    // Reset on every row, because checkVersionFile may have changed appInfo->version in the
    // previous row.
    m_app->appInfo()->version = QString::fromLatin1(Application::kVersion);
    m_app->checkVersionFile();
    QCOMPARE(m_app->appInfo()->version, reported);
    // Every row, the missing one included, expects a readable file afterwards, so checkVersionFile
    // writes it whenever it does not keep it.
    QFile file(versionPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), fileAfter);
}

void TestApplication::unwritableVersionFileIsSkipped()
{
    QFile::remove(versionPath());
    QVERIFY(QDir().mkpath(versionPath())); // a folder where the file should be
    m_app->appInfo()->version = "4.4.5.0";
    m_app->checkVersionFile();
    QCOMPARE(m_app->readVersionFile(), QString("0.0.0.0"));
    QCOMPARE(m_app->appInfo()->version, QString("4.4.5.0"));
    m_app->writeVersionFile(QString());
    // rmdir succeeding proves that neither checkVersionFile nor writeVersionFile replaced or
    // filled the folder.
    QVERIFY(QDir().rmdir(versionPath()));
}

void TestApplication::translatorFromApplicationDirectory()
{
    // Started from another working directory, the program still finds
    // Qt's Chinese catalogue beside itself.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("取消"));
}

void TestApplication::instanceChannelRaisesTheApplication()
{
    IPCServer *server = m_app->instanceServer();
    QVERIFY(server);
    QVERIFY(server->isListening());
    QSignalSpy shows(m_app, &Application::showApplication);
    QLocalSocket peer;
    // The first write holds two lines, and the spy expects exactly one showApplication from them.
    // QTRY_COMPARE waits because the server reads the socket in the event loop.
    peer.connectToServer(Application::instanceServerPath());
    QVERIFY(peer.waitForConnected(2000));
    peer.write("002 x\n001\n");
    peer.flush();
    QTRY_COMPARE(shows.count(), 1);
    peer.write("0011\n");
    peer.flush();
    // The 50 ms give the server time to handle "0011"; the count staying at 1 means that line
    // raises nothing.
    QTest::qWait(50);
    QCOMPARE(shows.count(), 1);
}

void TestApplication::deploymentSettingsFromConfig()
{
    // The upload settings of the settings file reach the application info.
    QCOMPARE(m_app->appInfo()->serverListUrl, QString("http://127.0.0.1:8123/serverlist"));
    QCOMPARE(m_app->appInfo()->uploadSignKey, QString("abcde.fghij"));
}

void TestApplication::styleSheetsOfTheResources()
{
    // Every non-empty sheet under :/css/ is in the application's style
    // sheet, in name order.
    const QDir dir(":/css/");
    const QString sheet = m_app->styleSheet();
    // from moves past each match, so every sheet must be found after the previous one; that is the
    // name order QDir's entryList gives.
    int from = 0;
    for (const QString &name : dir.entryList({"*.qss", "*.css"}, QDir::Files)) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Skipped because an empty text would match at any position and prove nothing.
        if (text.isEmpty())
            continue;
        const int at = sheet.indexOf(text, from);
        QVERIFY2(at >= from, qPrintable(name));
        from = at + text.size();
    }
    // The last non-empty sheet must also end the application's style sheet.
    QCOMPARE(from, sheet.size());
}

int main(int argc, char **argv)
{
    // root is declared before app, so the application is destroyed before its temporary folder is
    // removed.
    QTemporaryDir root;
    TestApp app(argc, argv, root.path());
    TestApplication test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
