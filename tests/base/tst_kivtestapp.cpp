#include "Deployment.h"
#include "KivTestApp.h"

// The shared test main: settings reach Deployment, and no lock is held.
class TestKivTestApp : public QObject
{
    Q_OBJECT
private slots:
    void settingsReachDeployment()
    {
        QVERIFY(KivApp::instance()->config());
        kivTestSetting("api.base", "http://127.0.0.1:1234");
        QCOMPARE(Deployment::apiBase(), QUrl("http://127.0.0.1:1234"));
        QCOMPARE(KivApp::instance()->config()->value("app.multi", "1"), QString("0"));
    }
};

KIV_TEST_APP_MAIN(TestKivTestApp)
#include "tst_kivtestapp.moc"
