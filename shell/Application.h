#pragma once

#include "AppContext.h"
#include "KivApp.h"
#include "NaviModule.h"

#include <QList>
#include <QScopedPointer>
#include <QStringList>
#include <QVariant>

class AppProvider;
class AppRouter;
class BrowserApp;
class CrashReporter;
class IPCServer;
class KivAppInfo;
class KivCache;
class KivEventBus;
class KivFileCache;
class KivFileDownloader;
class KivFileUploader;
class KivNetwork;
class Login;
class QWebEngineProfile;
class SimpleHandler;
class UserInfo;

// The program's application object: starts the base library, the
// single-instance channel and the browser engine, and owns every long-lived
// service for the whole run. Reach it through Application::instance(); the
// lower layers reach what they need of it through AppContext, with which it
// registers itself while it lives.
class Application : public KivApp, public AppContext
{
    Q_OBJECT
public:
    static constexpr const char *kName = "pavik";
    static constexpr const char *kVersion = "4.4.5.0";
    static constexpr int kLogAppId = 5368824;
    static constexpr int kUploadAppId = 1000045;
    static constexpr const char *kInstanceServer = "muti_pavik_server";
    // The single-instance channel's full path: in the user's own runtime
    // folder, so that the copies of two users never meet.
    static QString instanceServerPath();
    // Every style sheet under ":/css/", in name order: the program's look.
    static QString programStyleSheets();

    Application(int &argc, char **argv);
    ~Application() override;

    static Application *instance();

    // 0 on success, -1 on any failure (initErrorString() says why).
    int init();
    int initBase();
    bool initCef();
    void initIpc(bool alreadyRunning);

    // The "version" file of the application directory.
    void checkVersionFile();
    QString readVersionFile() const;
    // False when the file could not be written (it then keeps its old text).
    bool writeVersionFile(const QString &version);

    void loadStyleSheets();

    // Why init failed, in the user's language; empty after success.
    QString initErrorString() const { return m_initError; }

    SimpleHandler *handler() const { return m_handler; }
    KivNetwork *network() const { return m_network; }
    AppProvider *provider() const { return m_provider; }
    AppRouter *router() const { return m_router.data(); }
    KivFileDownloader *fileDownloader() const override { return m_downloader; }
    KivFileUploader *fileUploader() const { return m_uploader; }
    KivFileCache *fileCache() const { return m_fileCache.data(); }
    KivEventBus *eventBus() const { return m_eventBus; }
    KivCache *cache() const { return m_cache.data(); }
    CrashReporter *crashReporter() const { return m_crashReporter; }
    KivAppInfo *appInfo() const override { return m_appInfo.data(); }
    // The signed-in teacher; null before sign-in.
    UserInfo *userInfo() const override;
    QString appDir() const override { return KivApp::appDir(); }
    // A service's failure as a message box with one "确定" button.
    void showFailureNotice(const QString &title, const QString &text) override;
    // Keeps the signed-in user of the Login (until the Login goes) and a copy
    // of its modules; false, and nothing kept, when the Login holds no
    // signed-in user.
    bool setUserInfo(Login *login);
    QList<NaviModule> naviModules() const { return m_naviModules; }
    IPCServer *instanceServer() const { return m_ipcServer; }
    BrowserApp *browserApp() const { return m_browserApp.data(); }
    // The browser engine's profile: every page of the program uses it.
    QWebEngineProfile *profile() const { return m_profile; }
    QStringList arguments() const { return m_arguments; }

    static double screenScale() { return AppContext::screenScale(); }
    static void closeAllWindows();
    // Shows the window as it was (maximised or normal), out of the minimised
    // state, in front of the others and active: a second start of the
    // program asks this of its current window.
    static void bringToFront(QWidget *window);
    void restart();

signals:
    void showApplication();

public slots:
    void onIpcCommandChanged(const QString &command, const QVariant &value);

private:
    QScopedPointer<BrowserApp> m_browserApp;
    SimpleHandler *m_handler = nullptr;
    KivFileUploader *m_uploader = nullptr;
    KivFileDownloader *m_downloader = nullptr;
    QScopedPointer<KivAppInfo> m_appInfo;
    KivNetwork *m_network = nullptr;
    QScopedPointer<KivFileCache> m_fileCache;
    KivEventBus *m_eventBus = nullptr;
    // Closed when the application goes.
    QScopedPointer<KivCache> m_cache;
    UserInfo *m_userInfo = nullptr;
    QMetaObject::Connection m_loginGone;
    QList<NaviModule> m_naviModules;
    QScopedPointer<AppRouter> m_router;
    AppProvider *m_provider = nullptr;
    QStringList m_arguments;
    IPCServer *m_ipcServer = nullptr;
    CrashReporter *m_crashReporter = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    QString m_initError;
};
