/*
 * Checks that Application::init builds its services with the application as their parent, that the
 * cache and file cache go where the settings file says, that AppContext::instance() hands lower
 * layers the same object, and that the signed-in user is the Login's record and vanishes with it.
 * main writes the settings before the slots run and scopes the application, so that after it is
 * destroyed the process's open descriptors can show whether the cache file was closed.
 * servicesFollowTheSettings calls init, so it has to run before the slots that use network().
 */
#include "Application.h"
#include "KivCache.h"
#include "KivFileCache.h"
#include "KivFileDownloader.h"
#include "KivFileUploader.h"
#include "KivNetwork.h"
#include "Login.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

// The application run from the build's application directory, with its
// temporary directory and settings of its own.
class ServicesApp : public Application
{
public:
    ServicesApp(int &argc, char **argv) : Application(argc, argv) {}
    // The real application directory of the build, so init finds its bundled files; only the
    // temporary directory is private to the test.
    QString appDir() const override { return QStringLiteral(KIV_APP_DIR "/"); }
    QString tempDir() const override { return temp.path() + "/"; }
    QTemporaryDir temp;
};

class TestApplicationServices : public QObject
{
    Q_OBJECT
public:
    TestApplicationServices(ServicesApp *app, const QString &settingsDir)
        : m_app(app), m_settingsDir(settingsDir) {}

private slots:
    void servicesFollowTheSettings();
    void signedInUser();
    void userGoesWithTheLogin();

private:
    ServicesApp *m_app;
    QString m_settingsDir;
};

void TestApplicationServices::servicesFollowTheSettings()
{
    // init is called inside a slot, so a failure shows as a test failure rather than a silent
    // exit.
    QCOMPARE(m_app->init(), 0);
    QVERIFY(m_app->network());
    QVERIFY(m_app->fileDownloader());
    QVERIFY(m_app->fileUploader());
    QVERIFY(m_app->eventBus());
    QVERIFY(m_app->cache());
    QVERIFY(m_app->cache()->isOpen());
    // Both paths come from the [cache] and [file_cache] keys that main writes; the file cache's
    // directory comes back with a trailing "/".
    QVERIFY(QFile::exists(m_settingsDir + "/cache.db"));
    QCOMPARE(m_app->fileCache()->dir(), m_settingsDir + "/files/");
    QCOMPARE(m_app->fileDownloader()->parent(), m_app);
    QCOMPARE(m_app->fileUploader()->parent(), m_app);
    QCOMPARE(m_app->network()->parent(), m_app);
    // The lower layers reach the same services through the context.
    QCOMPARE(AppContext::instance(), static_cast<AppContext *>(m_app));
    QCOMPARE(AppContext::instance()->fileDownloader(), m_app->fileDownloader());
    QCOMPARE(AppContext::instance()->appInfo(), m_app->appInfo());
    QCOMPARE(AppContext::instance()->appDir(), QStringLiteral(KIV_APP_DIR "/"));
}

void TestApplicationServices::signedInUser()
{
    // Nobody is signed in before the first setUserInfo.
    QVERIFY(!m_app->userInfo());
    Login login(m_app->network());
    // A fresh Login is refused, and the application still has no user.
    QVERIFY(!m_app->setUserInfo(&login));
    QVERIFY(!m_app->userInfo());

    login.userInfo()->teacherId = 0;
    // With teacherId 0 the call reports success, yet nobody becomes signed in.
    QVERIFY(m_app->setUserInfo(&login));
    QVERIFY(!m_app->userInfo());

    UserInfo user;
    user.counselor_role_id = 3;
    *login.naviModules() = Login::filterModules(user);
    login.userInfo()->teacherId = 7;
    QVERIFY(m_app->setUserInfo(&login));
    // The application holds the Login's own record, the same pointer rather than a copy, while its
    // navigation modules match in count.
    QCOMPARE(m_app->userInfo(), login.userInfo());
    QCOMPARE(m_app->naviModules().size(), login.naviModules()->size());
    QCOMPARE(m_app->naviModules().first().sub_modules.size(), 2);
}

// The teacher's record belongs to the Login: once the Login has gone, nobody
// is signed in rather than a record that no longer exists.
void TestApplicationServices::userGoesWithTheLogin()
{
    {
        // The Login lives only in this block, so its destruction is what the checks below observe.
        Login login(m_app->network());
        login.userInfo()->teacherId = 9;
        QVERIFY(m_app->setUserInfo(&login));
        QCOMPARE(m_app->userInfo()->teacherId, 9);
        QCOMPARE(AppContext::instance()->userInfo(), m_app->userInfo());
    }
    QVERIFY(!m_app->userInfo());
    // The context reports no user too, so lower layers cannot reach the destroyed record.
    QVERIFY(!AppContext::instance()->userInfo());
}

int main(int argc, char **argv)
{
    // The folder outlives the application's scope so that cache.db still exists for the descriptor
    // check below.
    QTemporaryDir settings;
    int result = 0;
    {
        // The application lives in this block, so its services are destroyed before /proc is read.
        ServicesApp app(argc, argv);
        QDir().mkpath(app.userDataDir());
        QFile ini(app.userDataDir() + "/pavik.ini");
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        // %1 is the settings folder in both keys; app.multi=0 turns off the single-instance lock
        // for the test.
        ini.write(QString("[app]\napp.multi=0\n[cache]\ncache.file=%1/cache.db\n"
                          "[file_cache]\nfile_cache.path=%1/files\n")
                      .arg(settings.path()).toUtf8());
        ini.close();
        TestApplicationServices test(&app, settings.path());
        result = QTest::qExec(&test, argc, argv);
    }
    // The application's services go with it: the cache has closed its file,
    // which no descriptor of the process holds any more.
    const QString cacheFile = QFileInfo(settings.path() + "/cache.db").canonicalFilePath();
    // On Linux every open descriptor appears here as a symbolic link to its file;
    // canonicalFilePath above resolves the cache path to the same form, so the two compare equal.
    const QFileInfoList descriptors = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &descriptor : descriptors) {
        if (descriptor.symLinkTarget() == cacheFile) {
            std::printf("FAIL!  : the cache %s is still open after the application went\n", qPrintable(cacheFile));
            // A leaked descriptor fails the run even when every slot passed.
            return 1;
        }
    }
    std::printf("PASS   : the cache closed its file when the application went\n");
    // The slots' result is returned only once the cache file is known to be closed.
    return result;
}

#include "tst_applicationservices.moc"
