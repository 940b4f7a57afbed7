#pragma once

#include "EngineBrowser.h"
#include "EngineClient.h"
#include "EngineResource.h"
#include "EngineResourceManager.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>

class CefJSQueryHandler;
class QWebEngineContextMenuData;
class QMenu;

// The one browser client of the program: routes every browser's events to
// the widget that owns it, hands page queries to the query dispatcher, owns
// the resource manager that serves the API host, and tells the response
// watchers about every response of the API host.
class SimpleHandler : public QObject, public EngineClient
{
    Q_OBJECT

public:
    // The owner of one browser (a browser widget).
    class BrowserDelegate
    {
    public:
        virtual ~BrowserDelegate() = default;
        EngineBrowser *browser() const { return m_browser; }

        virtual void onAddressChange(const QString &url) = 0;
        virtual void onTitleChange(const QString &title) = 0;
        virtual void onLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward) = 0;
        // Takes the new browser (true) or declines it.
        virtual bool onAfterCreated(EngineBrowser *browser) = 0;
        // windowsKeyCode as Windows names keys; type 0 key down, 2 key up.
        virtual void onKeyEvent(int windowsKeyCode, int type, Qt::KeyboardModifiers modifiers) = 0;
        virtual void onGotFocus() = 0;
        virtual void onBeforePopup(const QString &url) = 0;

    protected:
        QPointer<EngineBrowser> m_browser;
    };

    // Watches the API host's responses (on the main thread). The browser is
    // not known for them and is passed as null.
    class ResponseDelegate
    {
    public:
        virtual ~ResponseDelegate() = default;
        virtual void onResponse(EngineBrowser *browser, const EngineResourceRequest &request,
                                const EngineResourceResponse &response) = 0;
    };

    explicit SimpleHandler(QObject *parent = nullptr);
    ~SimpleHandler() override;
    // The program's one client (the latest made), null before it exists.
    static SimpleHandler *instance();

    int addBrowserDelegate(BrowserDelegate *delegate);
    void removeBrowserDelegate(BrowserDelegate *delegate);
    void addResponseDelegate(ResponseDelegate *delegate);
    void removeResponseDelegate(ResponseDelegate *delegate);
    void setResourceManager(const EngineResourceManagerPtr &manager);
    EngineResourceManagerPtr resourceManager() const { return m_resourceManager; }
    CefJSQueryHandler *queryHandler() const { return m_queryHandler; }

    // Sets "appmode" and "appsession" for the API host when a teacher is
    // signed in.
    void setSessionCookies();
    void setSessionCookies(const QStringList &fields);
    void setCookie(const QString &name, const QString &value, const QString &domain, const QString &scheme);
    static QString sessionValue(const QStringList &fields);
    static void executeJavaScript(EngineBrowser *browser, const QString &script);
    // The page shown in a frame whose document could not be loaded.
    static QByteArray loadErrorPage(const QString &url, int errorCode, const QString &errorText);
    // shown in place of a page whose renderer died
    static QString rendererGonePage(const QString &url, int exitCode);
    // True for http and https: the only addresses a page may send elsewhere.
    static bool isWebUrl(const QUrl &url);

    // EngineClient
    void onAfterCreated(EngineBrowser *browser) override;
    void onBeforeClose(EngineBrowser *browser) override;
    void onAddressChange(EngineBrowser *browser, const QUrl &url) override;
    void onTitleChange(EngineBrowser *browser, const QString &title) override;
    void onLoadingStateChange(EngineBrowser *browser, bool isLoading, bool canGoBack, bool canGoForward) override;
    void onGotFocus(EngineBrowser *browser) override;
    bool onKeyEvent(EngineBrowser *browser, int windowsKeyCode, int type, Qt::KeyboardModifiers modifiers) override;
    void onBeforePopup(EngineBrowser *browser, const QUrl &url, const QString &targetName) override;
    bool onBeforeBrowse(EngineBrowser *browser, const QUrl &url, bool isMainFrame) override;
    bool onJSDialog(EngineBrowser *browser, DialogType type, const QString &message, bool *result) override;
    bool onBeforeUnloadDialog(EngineBrowser *browser, bool isReload) override;
    void onBeforeDownload(EngineBrowser *browser, QWebEngineDownloadItem *item) override;
    void onDownloadUpdated(EngineBrowser *browser, QWebEngineDownloadItem *item) override;
    bool onDragEnter(EngineBrowser *browser, const QMimeData *data) override;
    void onBeforeContextMenu(EngineBrowser *browser, QMenu *menu, const QWebEngineContextMenuData &data) override;
    bool onQuery(EngineBrowser *browser, qint64 frameId, qint64 queryId, const QString &request, bool persistent,
                 const EngineQueryCallbackPtr &callback) override;
    void onQueryCanceled(EngineBrowser *browser, qint64 frameId, qint64 queryId) override;
    void onRenderProcessTerminated(EngineBrowser *browser, int exitCode) override;

private:
    BrowserDelegate *delegateOf(EngineBrowser *browser) const;
    void notifyResponse(const EngineResourceRequest &request, const EngineResourceResponse &response);

    QMap<int, BrowserDelegate *> m_browserDelegates;
    QList<BrowserDelegate *> m_pendingDelegates;
    QList<ResponseDelegate *> m_responseDelegates;
    EngineResourceManagerPtr m_resourceManager;
    CefJSQueryHandler *m_queryHandler;
    // the path the teacher chose for each download under way, by its id
    QHash<quint32, QString> m_downloadTargets;
};
