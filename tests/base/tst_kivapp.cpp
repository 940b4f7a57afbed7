/*
 * Tests KivApp start-up through DirApp, whose temp and user-data directories init points into a
 * new QTemporaryDir before every test. The tests check each return code of KivApp::init that they
 * use: 0 for success, -1 for a directory or log that cannot be made, -3 for a lock held elsewhere,
 * and -5 for an unusable configuration. They also check the files each outcome leaves behind.
 * Other tests cover KivLog handlers and the Deployment values read through the configuration. main
 * builds the one DirApp that all tests share, and it is the instance KivApp::instance returns.
 */
#include "Deployment.h"
#include "KivApp.h"
#include "KivAppInfo.h"
#include "KivConfig.h"
#include "KivLog.h"
#include "KivLogFile.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>

// A KivApp whose directories a test chooses.
class DirApp : public KivApp
{
public:
    // The name "pavik" gives the file names the tests look for: pavik.ini and pavik.app.lock.
    DirApp(int &argc, char **argv) : KivApp(argc, argv, QStringLiteral("pavik")) {}
    QString tempDir() const override { return temp; }
    QString userDataDir() const override { return userData; }
    QString temp;
    QString userData;
};

class TestKivApp : public QObject
{
    Q_OBJECT
public:
    explicit TestKivApp(DirApp *app) : m_app(app) {}

private slots:
    void init();
    void directoriesOfTheApplication();
    void successCreatesIdLogAndLock();
    void noLockWhenMultipleCopiesAllowed();
    void lockHeldGivesAlreadyRunning();
    void unwritableTempDirectory();
    void unwritableConfiguration();
    void unusableLogDirectory();
    void logLevelOutOfRange();
    void logHandlers();
    void deploymentSettings();

private:
    KivAppInfo newInfo() const
    {
        // installationId and deviceId are left for init to fill in.
        return KivAppInfo("pavik", "4.4.5.0", 5368824, QString(), 1000045, "abcde.fghij", "http://u/serverlist");
    }
    // Writes pavik.ini in the user-data directory, creating that directory first, and replaces any
    // earlier text.
    void writeIni(const QString &text)
    {
        QDir().mkpath(m_app->userData);
        QFile file(m_app->userData + "/pavik.ini");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        // QSettings keeps parsed files for the whole process and reads one
        // again only when its size or time changed; two texts of one size
        // written within a clock tick would give the first one's values.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(++m_iniWrites),
                                 QFileDevice::FileModificationTime));
    }
    // Creates an empty regular file. Any path that uses it as a directory can then never be
    // created.
    QString blockerFile()
    {
        const QString path = m_dir->filePath("a-file");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return path;
    }

    DirApp *m_app;
    QScopedPointer<QTemporaryDir> m_dir;
    int m_iniWrites = 0;
};

void TestKivApp::init()
{
    // reset deletes the previous test's directory, so no file carries over from one test to the
    // next.
    m_dir.reset(new QTemporaryDir);
    // The trailing slash matches the form of KivApp's own tempDir, which also ends in "/".
    m_app->temp = m_dir->filePath("temp/");
    m_app->userData = m_dir->filePath("home/pavik");
}

void TestKivApp::directoriesOfTheApplication()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    // The qualified calls bypass DirApp's overrides and reach KivApp's default directories.
    QCOMPARE(m_app->KivApp::tempDir(), appDir + "/temp/");
    QCOMPARE(m_app->appDir(), appDir + "/");
    QVERIFY(m_app->KivApp::userDataDir().endsWith("/pavik"));
    QCOMPARE(KivApp::instance(), m_app);
}

void TestKivApp::successCreatesIdLogAndLock()
{
    KivAppInfo info = newInfo();
    QCOMPARE(m_app->init(&info), 0);
    QCOMPARE(m_app->errorString(), QString());
    QVERIFY(QFileInfo(m_app->temp).isDir());
    // 38 characters is a braced UUID: 32 hex digits, 4 dashes and 2 braces.
    QCOMPARE(info.installationId.size(), 38);
    QVERIFY(info.installationId.startsWith('{'));
    QVERIFY(QFile::exists(m_app->temp + "/pavik.app.lock"));
    // Logs go to one file per month, named yyyy-MM.log, under the user data's logs directory.
    const QString logFile = m_app->userData + "/logs/" + QDate::currentDate().toString("yyyy-MM") + ".log";
    QVERIFY2(QFile::exists(logFile), qPrintable(logFile));
    // The id is stored under "kivid.uuid", and the second init reads it back from there.
    QCOMPARE(m_app->config()->value("kivid.uuid", QString()), info.installationId);

    // The next start keeps the installation id.
    KivAppInfo again = newInfo();
    QCOMPARE(m_app->init(&again), 0);
    QCOMPARE(again.installationId, info.installationId);
    QVERIFY(again.deviceId != QString());
}

void TestKivApp::noLockWhenMultipleCopiesAllowed()
{
    // app.multi=0 in the [app] section lets init succeed while another QLockFile holds the lock.
    writeIni("[app]\napp.multi=0\n");
    QLockFile other(m_dir->filePath("temp/") + "/pavik.app.lock");
    QDir().mkpath(m_app->temp);
    // tryLock(0) returns at once instead of waiting.
    QVERIFY(other.tryLock(0));
    KivAppInfo info = newInfo();
    QCOMPARE(m_app->init(&info), 0);
}

void TestKivApp::lockHeldGivesAlreadyRunning()
{
    QDir().mkpath(m_app->temp);
    QLockFile other(m_app->temp + "/pavik.app.lock");
    QVERIFY(other.tryLock(0));
    KivAppInfo info = newInfo();
    // init stops before the installation id is made, yet the configuration is already loaded by
    // then.
    QCOMPARE(m_app->init(&info), -3);
    QCOMPARE(m_app->errorCode(), -3);
    QCOMPARE(m_app->errorString(), QString::fromUtf8("客户端已经在运行."));
    QVERIFY(info.installationId.isEmpty());
    QVERIFY(m_app->config());
}

void TestKivApp::unwritableTempDirectory()
{
    // The temp path lies below a regular file, so the directory cannot be created and init gives
    // -1.
    m_app->temp = blockerFile() + "/temp/";
    KivAppInfo info = newInfo();
    QCOMPARE(m_app->init(&info), -1);
    QCOMPARE(m_app->errorString(), QString::fromUtf8("创建文件夹失败."));
}

void TestKivApp::unwritableConfiguration()
{
    m_app->userData = blockerFile() + "/pavik";
    KivAppInfo info = newInfo();
    QCOMPARE(m_app->init(&info), -5);
    QCOMPARE(m_app->errorString(), QString::fromUtf8("配置文件无效."));
    // No lock file exists afterwards, so the configuration is checked before the lock is taken.
    QVERIFY(!QFile::exists(m_app->temp + "/pavik.app.lock"));
}

void TestKivApp::unusableLogDirectory()
{
    writeIni(QString("[log]\nlog.path=%1/logs\n").arg(blockerFile()));
    KivAppInfo info = newInfo();
    // An unusable log path gives -1, yet the id is already set: the log is opened after the id is
    // made.
    QCOMPARE(m_app->init(&info), -1);
    QVERIFY(!info.installationId.isEmpty());
}

void TestKivApp::logLevelOutOfRange()
{
    // Level 7 is out of range. It resets both info.logLevel, set to 3 below, and the log's own
    // level to 0, and a valid 2 written afterwards is taken as is.
    writeIni("[log]\nlog.level=7\n");
    KivAppInfo info = newInfo();
    info.logLevel = 3;
    QCOMPARE(m_app->init(&info), 0);
    QCOMPARE(info.logLevel, 0);
    QCOMPARE(m_app->log()->level(), 0);

    writeIni("[log]\nlog.level=2\n");
    QCOMPARE(m_app->init(&info), 0);
    QCOMPARE(info.logLevel, 2);
}

void TestKivApp::logHandlers()
{
    const QString path = m_dir->filePath("m.log");
    KivLog log(path, 0);
    // A new KivLog starts with one handler, its file.
    QCOMPARE(log.handlers().size(), 1);
    QVERIFY(log.write(KivLog::Warning, "first"));
    KivLog second(path, 0); // the same month: appended, not replaced
    QVERIFY(second.write(KivLog::Warning, "second"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("first\nsecond\n"));

    KivLogFile extra;
    log.addHandler(&extra);
    // Adding the same handler twice or adding null changes nothing, so the count stays at 2.
    log.addHandler(&extra);
    log.addHandler(nullptr);
    QCOMPARE(log.handlers().size(), 2);

    // A directory where the file should be: the handler reports failures.
    QDir().mkpath(m_dir->filePath("isdir.log"));
    // ignoreMessage also makes the test fail if this critical message is never printed.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Open log file failed: "));
    KivLog broken(m_dir->filePath("isdir.log"), 0);
    QVERIFY(!broken.write(KivLog::Critical, "lost"));
}

void TestKivApp::deploymentSettings()
{
    KivAppInfo info = newInfo();
    QCOMPARE(m_app->init(&info), 0);
    // Without overrides in the configuration, the built-in defaults come back.
    QCOMPARE(Deployment::apiHost(), QString("oa.pavik.example"));
    QCOMPARE(Deployment::apiBase(), QUrl("https://oa.pavik.example"));
    QCOMPARE(Deployment::uploadHost(), QString("upload.pavik.example"));
    QCOMPARE(Deployment::uploadKey().size(), 11);
    QCOMPARE(Deployment::logCollector(), QUrl("https://log.pavik.example"));
    QCOMPARE(Deployment::helpUrl(), QUrl("https://oa.pavik.example/help"));

    KivConfig *config = m_app->config();
    // The new values are read at the next call, without another init. helpUrl follows api.host and
    // keeps https.
    config->setValue("api.host", "school.test");
    config->setValue("api.base", "http://127.0.0.1:9000");
    config->setValue("log.collector", "http://127.0.0.1:9001");
    QCOMPARE(Deployment::apiHost(), QString("school.test"));
    QCOMPARE(Deployment::apiBase(), QUrl("http://127.0.0.1:9000"));
    QCOMPARE(Deployment::logCollector(), QUrl("http://127.0.0.1:9001"));
    QCOMPARE(Deployment::helpUrl(), QUrl("https://school.test/help"));
}

int main(int argc, char **argv)
{
    // There is one application object per process, so it is created before the test object and
    // handed to it.
    DirApp app(argc, argv);
    TestKivApp test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kivapp.moc"
