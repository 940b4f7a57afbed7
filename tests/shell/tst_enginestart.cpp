/*
 * Starts the web engine inside a test application and checks how it is set up: the switches added
 * to the engine's command line, a clear failure when the child-process program is absent, and what
 * a loaded page reports for language and user agent. EngineApp overrides the application and
 * temporary directories so that one test can point the helper lookup at an empty folder and then
 * restore it. QtTest runs initTestCase first and the other slots in declaration order, so the
 * failed start runs before the real start in pagesSeeTheProgramsSettings.
 */
#include "Application.h"
#include "BrowserApp.h"
#include "KivAppInfo.h"
#include "ScriptAnswer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtTest>

// The application, run from the build's application directory so that the
// engine finds its child-process program.
class EngineApp : public Application
{
public:
    EngineApp(int &argc, char **argv) : Application(argc, argv) {}
    // An empty helperDir means the build's application directory; setting it, with a trailing
    // slash, moves where the engine's child-process program is looked for.
    QString appDir() const override { return helperDir.isEmpty() ? QStringLiteral(KIV_APP_DIR "/") : helperDir; }
    QString tempDir() const override { return temp.path() + "/"; }
    QString helperDir;
    // Owned by the app, so the temporary directory lives as long as the application object.
    QTemporaryDir temp;
};

class TestEngineStart : public QObject
{
    Q_OBJECT
public:
    explicit TestEngineStart(EngineApp *app) : m_app(app) {}

private slots:
    void initTestCase();
    void switchesAreAppended();
    void missingHelperFailsClearly();
    void pagesSeeTheProgramsSettings();

private:
    EngineApp *m_app;
};

void TestEngineStart::switchesAreAppended()
{
    BrowserApp browserApp;
    QStringList line{"--no-proxy-server", "--other"};
    // The switches already present stay in front and the added ones follow without removing
    // duplicates, so --no-proxy-server appears twice.
    browserApp.onBeforeCommandLineProcessing("renderer", line);
    QCOMPARE(line, (QStringList{"--no-proxy-server", "--other", "--ppapi-flash-version=32_0_0_114",
                                "--ppapi-flash-path=pepflashplayer32_32_0_0_114.dll",
                                "--no-proxy-server", "--allow-running-insecure-content"}));
}

void TestEngineStart::initTestCase()
{
    QCOMPARE(m_app->initBase(), 0);
}

void TestEngineStart::missingHelperFailsClearly()
{
    QTemporaryDir empty;
    m_app->helperDir = empty.path() + "/";
    // Starting from an empty directory must fail, name the missing helper program in the error,
    // and create no profile.
    QVERIFY(!m_app->initCef());
    QVERIFY(m_app->initErrorString().contains("pavik_helper"));
    QVERIFY(!m_app->profile());
    // Cleared so that the next test looks in the build directory again.
    m_app->helperDir.clear();
}

void TestEngineStart::pagesSeeTheProgramsSettings()
{
    // Flags already in the environment must survive as the start of what initCef writes there.
    const QByteArray flagsBefore = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    QVERIFY(m_app->initCef());
    QCOMPARE(qgetenv("QTWEBENGINEPROCESS_PATH"), QByteArray(KIV_APP_DIR "/pavik_helper"));
    const QString flags = QString::fromLocal8Bit(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"));
    QVERIFY2(flags.startsWith(QString::fromLocal8Bit(flagsBefore)), qPrintable(flags));
    for (const QString &s : BrowserApp::switches())
        QVERIFY2(flags.contains(s), qPrintable(flags));

    QWebEngineProfile *profile = m_app->profile();
    QVERIFY(profile);
    // The profile keeps nothing on disk: it is off the record and has no persistent cookies.
    QVERIFY(profile->isOffTheRecord());
    QCOMPARE(profile->persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);

    // What a page of the program really sees.
    QWebEnginePage page(profile);
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.setHtml("<html><body>x</body></html>");
    // Script can run only once the page has loaded; the long wait allows for the engine's first
    // start.
    QVERIFY(loaded.wait(60000));
    bool done = false;
    // Both values come back joined by '|' so that one script call is enough; done tells whether an
    // answer arrived within 30 seconds.
    const QVariant result = scriptAnswer(&page, "navigator.language + '|' + navigator.userAgent", 30000, &done);
    QVERIFY(done);
    const QStringList parts = result.toString().split('|');
    QCOMPARE(parts.value(0), QString("zh-CN"));
    QCOMPARE(parts.value(1), m_app->appInfo()->userAgent + " Cef/3.3578.1859");
    QVERIFY(parts.value(1).startsWith("Velmora pavik/4.4.5.0 QT/"));
    QCOMPARE(profile->httpAcceptLanguage(), QString("zh-CN"));
}

int main(int argc, char **argv)
{
    EngineApp app(argc, argv);
    TestEngineStart test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_enginestart.moc"
