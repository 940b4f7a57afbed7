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

// The application run from the build's application directory, with its
// temporary directory and settings of its own.
class ServicesApp : public Application
{
public:
    ServicesApp(int &argc, char **argv) : Application(argc, argv) {}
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

private:
    ServicesApp *m_app;
    QString m_settingsDir;
};

void TestApplicationServices::servicesFollowTheSettings()
{
    QCOMPARE(m_app->init(), 0);
    QVERIFY(m_app->network());
    QVERIFY(m_app->fileDownloader());
    QVERIFY(m_app->fileUploader());
    QVERIFY(m_app->eventBus());
    QVERIFY(m_app->cache());
    QVERIFY(m_app->cache()->isOpen());
    QVERIFY(QFile::exists(m_settingsDir + "/cache.db"));
    QCOMPARE(m_app->fileCache()->dir(), m_settingsDir + "/files/");
    QCOMPARE(m_app->fileDownloader()->parent(), m_app);
    QCOMPARE(m_app->fileUploader()->parent(), m_app);
}

void TestApplicationServices::signedInUser()
{
    QVERIFY(!m_app->userInfo());
    Login login(m_app->network());
    QVERIFY(!m_app->setUserInfo(&login));
    QVERIFY(!m_app->userInfo());

    login.userInfo()->teacherId = 0;
    QVERIFY(m_app->setUserInfo(&login));
    QVERIFY(!m_app->userInfo());

    UserInfo user;
    user.counselor_role_id = 3;
    *login.naviModules() = Login::filterModules(user);
    login.userInfo()->teacherId = 7;
    QVERIFY(m_app->setUserInfo(&login));
    QCOMPARE(m_app->userInfo(), login.userInfo());
    QCOMPARE(m_app->naviModules().size(), login.naviModules()->size());
    QCOMPARE(m_app->naviModules().first().sub_modules.size(), 2);
}

int main(int argc, char **argv)
{
    ServicesApp app(argc, argv);
    QTemporaryDir settings;
    QDir().mkpath(app.userDataDir());
    QFile ini(app.userDataDir() + "/pavik.ini");
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(QString("[app]\napp.multi=0\n[cache]\ncache.file=%1/cache.db\n"
                      "[file_cache]\nfile_cache.path=%1/files\n")
                  .arg(settings.path()).toUtf8());
    ini.close();
    TestApplicationServices test(&app, settings.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_applicationservices.moc"
