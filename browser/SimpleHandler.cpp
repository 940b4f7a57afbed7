/*
 * Receives the browser engine's callbacks and passes them on. Each browser's events go to the
 * BrowserDelegate registered under its identifier, JS queries go to a CefJSQueryHandler, and
 * responses seen by the resource server go to every ResponseDelegate. The handler owns the
 * resource manager installed in that server, builds the load-error and renderer-gone pages, and
 * sets the session cookies on the API host. It also decides on page dialogs, popups, navigation,
 * downloads, drags and the image context menu. Delegates added before their browser exists wait in
 * a pending list until onAfterCreated pairs one with the new browser.
 */
#include "SimpleHandler.h"

#include "AppContext.h"
#include "CefJSQueryHandler.h"
#include "Engine.h"
#include "EngineBrowser.h"
#include "EngineResourceServer.h"
#include "KivAppInfo.h"
#include "KvLog.h"
#include "StyledMessageBox.h"
#include "SystemBrowser.h"
#include "ToastForm.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QNetworkCookie>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineContextMenuData>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>

namespace {
// The QPointer turns null when the handler is destroyed; the last one constructed is the one
// instance() returns.
QPointer<SimpleHandler> g_instance;

// The page dialogs of every browser go through the program's styled box.
int showPageDialog(const QString &title, const QString &text, int mode, const QString &first,
                   const QString &second)
{
    return StyledMessageBox::showMessage(title, text, mode, first, second, StyledMessageBox::LookNormal, nullptr);
}
}

SimpleHandler::SimpleHandler(QObject *parent)
    : QObject(parent)
    , m_resourceManager(std::make_shared<EngineResourceManager>())
    , m_queryHandler(new CefJSQueryHandler)
{
    // Handlers run without a resource server still work as dispatchers; only manager, error page
    // and response forwarding are skipped.
    g_instance = this;
    if (EngineResourceServer *server = Engine::resourceServer()) {
        server->setResourceManager(m_resourceManager);
        server->setErrorPage(&SimpleHandler::loadErrorPage);
        // The queued connection delivers responses on this object's thread, whatever thread the
        // server saw them on.
        connect(server, &EngineResourceServer::responseSeen, this, &SimpleHandler::notifyResponse,
                Qt::QueuedConnection);
    }
}

SimpleHandler::~SimpleHandler()
{
    // The server is detached only if it still uses this handler's manager, so a manager someone
    // else installed meanwhile stays.
    if (EngineResourceServer *server = Engine::resourceServer()) {
        if (server->resourceManager() == m_resourceManager)
            server->setResourceManager(nullptr);
    }
    // Deleting the dispatcher also deletes the built-in delegates it made.
    delete m_queryHandler;
    m_queryHandler = nullptr;
}

SimpleHandler *SimpleHandler::instance()
{
    return g_instance;
}

// The return value is -1 for null, 0 while the delegate's browser does not exist yet (it waits for
// onAfterCreated), and otherwise the browser's identifier.
int SimpleHandler::addBrowserDelegate(BrowserDelegate *delegate)
{
    if (!delegate)
        return -1;
    EngineBrowser *browser = delegate->browser();
    if (!browser) {
        if (!m_pendingDelegates.contains(delegate))
            m_pendingDelegates.append(delegate);
        return 0;
    }
    m_browserDelegates.insert(browser->identifier(), delegate);
    return browser->identifier();
}

void SimpleHandler::removeBrowserDelegate(BrowserDelegate *delegate)
{
    if (!delegate)
        return;
    if (!delegate->browser()) {
        m_pendingDelegates.removeAll(delegate);
        return;
    }
    // Every entry that points at the delegate is erased, under whatever identifier.
    for (auto it = m_browserDelegates.begin(); it != m_browserDelegates.end();) {
        if (it.value() == delegate)
            it = m_browserDelegates.erase(it);
        else
            ++it;
    }
    // The last page has gone: the handlers that the dispatcher made go too.
    if (m_browserDelegates.isEmpty() && m_queryHandler)
        m_queryHandler->releaseBuiltinDelegates();
}

void SimpleHandler::addResponseDelegate(ResponseDelegate *delegate)
{
    if (delegate && !m_responseDelegates.contains(delegate))
        m_responseDelegates.append(delegate);
}

void SimpleHandler::removeResponseDelegate(ResponseDelegate *delegate)
{
    m_responseDelegates.removeAll(delegate);
}

void SimpleHandler::setResourceManager(const EngineResourceManagerPtr &manager)
{
    m_resourceManager = manager;
    if (EngineResourceServer *server = Engine::resourceServer())
        server->setResourceManager(manager);
}

// Iterates a copy and rechecks membership, so a delegate removed by an earlier delegate's callback
// is not called. No browser is passed on.
void SimpleHandler::notifyResponse(const EngineResourceRequest &request, const EngineResourceResponse &response)
{
    const QList<ResponseDelegate *> delegates = m_responseDelegates;
    for (ResponseDelegate *delegate : delegates) {
        if (m_responseDelegates.contains(delegate))
            delegate->onResponse(nullptr, request, response);
    }
}

QString SimpleHandler::sessionValue(const QStringList &fields)
{
    // Example: {"7", "abc"} joins to "7&&&abc", whose UTF-8 in Base64 is "NyYmJmFiYw=="; Base64 is
    // ASCII, so Latin-1 decoding loses nothing.
    return QString::fromLatin1(fields.join(QStringLiteral("&&&")).toUtf8().toBase64());
}

void SimpleHandler::setSessionCookies()
{
    AppContext *app = AppContext::instance();
    const UserInfo *user = app ? app->userInfo() : nullptr;
    // Without a context or a logged-in user no cookie is set or changed.
    if (!user)
        return;
    const QString deviceId = app->appInfo() ? app->appInfo()->deviceId : QString();
    // The field order is part of the cookie's format: id, phone, name, login name, key, weixin id,
    // then device id, which is empty when there is no app info.
    setSessionCookies({QString::number(user->teacherId), user->phone, user->name_chinese, user->loginName,
                       user->apiKey, user->weixin_id, deviceId});
}

void SimpleHandler::setSessionCookies(const QStringList &fields)
{
    const QString host = Engine::apiHost();
    setCookie(QStringLiteral("appmode"), QStringLiteral("1"), host, QStringLiteral("https://"));
    setCookie(QStringLiteral("appsession"), sessionValue(fields), host, QStringLiteral("https://"));
}

void SimpleHandler::setCookie(const QString &name, const QString &value, const QString &domain,
                              const QString &scheme)
{
    QNetworkCookie cookie(name.toUtf8(), value.toUtf8());
    cookie.setDomain(domain);
    // Path "/" sends the cookie with every address on the host.
    cookie.setPath(QStringLiteral("/"));
    cookie.setSecure(false);
    cookie.setHttpOnly(false);
    // Without an engine profile the cookie is silently dropped.
    if (QWebEngineProfile *profile = Engine::profile())
        profile->cookieStore()->setCookie(cookie, QUrl(scheme + domain));
}

void SimpleHandler::executeJavaScript(EngineBrowser *browser, const QString &script)
{
    // A null browser or an empty script does nothing.
    if (browser && !script.isEmpty())
        browser->executeJavaScript(script);
}

namespace {
// What the teacher can do, in her words, with a button that asks for the page
// again: it has the page's keyboard, so Enter or Space retries at once.
QByteArray retryPart(const QString &said)
{
    return QStringLiteral("<p>%1</p><p><button type=\"button\" id=\"reload\" autofocus "
                          "onclick=\"location.reload()\">重新加载</button></p>")
        .arg(said)
        .toUtf8();
}
} // namespace

QByteArray SimpleHandler::loadErrorPage(const QString &url, int errorCode, const QString &errorText)
{
    // The engine's own wording first, then the teacher's. The page goes out
    // as UTF-8.
    const QByteArray link = url.toHtmlEscaped().toUtf8();
    // The address and the engine's text are HTML-escaped, so characters like < or " in them cannot
    // break the markup.
    return QByteArrayLiteral("<html><head><title>Page failed to load</title></head><body bgcolor=\"white\">"
                             "<h3>Page failed to load.</h3>")
           + retryPart(QStringLiteral("页面加载失败：网络异常或学校服务器暂时无法访问，请稍后重新加载。"))
           + "URL: <a href=\"" + link + "\">" + link + "</a><br/>Error: (" + QByteArray::number(errorCode) + ")<br/>"
           + errorText.toHtmlEscaped().toUtf8() + "</body></html>";
}

QString SimpleHandler::rendererGonePage(const QString &url, int exitCode)
{
    const QString link = url.toHtmlEscaped();
    // The escaped address fills both the link target and its text through the repeated %1.
    return QStringLiteral("<html><head><title>页面意外停止运行</title></head><body bgcolor=\"white\">"
                          "<h3>页面意外停止运行</h3>")
           + QString::fromUtf8(retryPart(QStringLiteral("显示页面的进程已退出，请重新加载。")))
           + QStringLiteral("地址：<a href=\"%1\">%1</a><br/>退出码：%2</body></html>").arg(link).arg(exitCode);
}

void SimpleHandler::onRenderProcessTerminated(EngineBrowser *browser, int exitCode)
{
    // A page whose renderer died is blank and deaf to keys and clicks. It
    // tells the teacher so where it stood, with the button that asks for the
    // page again; a new renderer starts for this page, and the rest of the
    // program never waited on the dead one. Given a turn of the event loop:
    // the engine is still tearing the old renderer down. The address is the
    // page it showed, or (killed in its first load) the one it was asked for.
    QUrl url = browser->url();
    // An empty or about: address means the renderer died before showing anything, so the requested
    // address is used instead.
    if (url.isEmpty() || url.scheme() == QLatin1String("about"))
        url = browser->requestedUrl();
    // With browser as the timer's context, the call is dropped if the browser is deleted before
    // the event loop gets to it.
    QTimer::singleShot(0, browser, [browser, url, exitCode] {
        browser->showStandIn(rendererGonePage(url.toString(), exitCode), url);
    });
}

SimpleHandler::BrowserDelegate *SimpleHandler::delegateOf(EngineBrowser *browser) const
{
    // A null browser or an identifier with no delegate yields nullptr, which makes the forwarding
    // callbacks below do nothing.
    return browser ? m_browserDelegates.value(browser->identifier()) : nullptr;
}

void SimpleHandler::onAfterCreated(EngineBrowser *browser)
{
    // The first pending delegate that claims the browser gets it; the rest stay pending. Returning
    // right after removeAt means the index shift never matters. If none claims it, the browser's
    // events go nowhere.
    for (int i = 0; i < m_pendingDelegates.size(); ++i) {
        BrowserDelegate *delegate = m_pendingDelegates.at(i);
        if (delegate->onAfterCreated(browser)) {
            m_browserDelegates.insert(browser->identifier(), delegate);
            m_pendingDelegates.removeAt(i);
            return;
        }
    }
}

void SimpleHandler::onBeforeClose(EngineBrowser *browser)
{
    // Drops the closing browser's entry so later callbacks with its identifier find no delegate.
    for (auto it = m_browserDelegates.begin(); it != m_browserDelegates.end(); ++it) {
        if (it.key() == browser->identifier()) {
            m_browserDelegates.erase(it);
            break;
        }
    }
}

void SimpleHandler::onAddressChange(EngineBrowser *browser, const QUrl &url)
{
    if (BrowserDelegate *d = delegateOf(browser))
        d->onAddressChange(url.toString());
}

void SimpleHandler::onTitleChange(EngineBrowser *browser, const QString &title)
{
    if (BrowserDelegate *d = delegateOf(browser))
        d->onTitleChange(title);
}

void SimpleHandler::onLoadingStateChange(EngineBrowser *browser, bool isLoading, bool canGoBack, bool canGoForward)
{
    if (BrowserDelegate *d = delegateOf(browser))
        d->onLoadingStateChange(isLoading, canGoBack, canGoForward);
}

void SimpleHandler::onGotFocus(EngineBrowser *browser)
{
    if (BrowserDelegate *d = delegateOf(browser))
        d->onGotFocus();
}

bool SimpleHandler::onKeyEvent(EngineBrowser *browser, int windowsKeyCode, int type, Qt::KeyboardModifiers modifiers)
{
    BrowserDelegate *d = delegateOf(browser);
    if (!d)
        return false;
    // Returns true whenever a delegate exists, whatever the delegate did with the key.
    d->onKeyEvent(windowsKeyCode, type, modifiers);
    return true;
}

void SimpleHandler::onBeforePopup(EngineBrowser *browser, const QUrl &url, const QString &targetName)
{
    // Pages may not hand outside programs an address: only web addresses
    // leave for the system browser or open a window of ours.
    if (!isWebUrl(url)) {
        KV_WARN("Popup refused, scheme %s.", qPrintable(url.scheme()));
        return;
    }
    // The target name "browser" sends the address to the system browser; any other name becomes a
    // window request for the delegate.
    if (targetName == QLatin1String("browser")) {
        SystemBrowser::open(url);
        return;
    }
    if (BrowserDelegate *d = delegateOf(browser))
        d->onBeforePopup(url.toString());
}

bool SimpleHandler::onBeforeBrowse(EngineBrowser *browser, const QUrl &url, bool isMainFrame)
{
    Q_UNUSED(browser)
    Q_UNUSED(isMainFrame)
    if (url.toString(QUrl::FullyEncoded).startsWith(QLatin1String("file://")))
        return true;
    // No protocol is handed to the desktop: a frame goes only to the engine's
    // own addresses.
    static const QStringList engineSchemes = {QStringLiteral("about"), QStringLiteral("data"),
                                              QStringLiteral("blob")};
    return !isWebUrl(url) && !engineSchemes.contains(url.scheme().toLower());
}

bool SimpleHandler::isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // Lowercasing makes "HTTPS" count as a web address too.
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool SimpleHandler::onJSDialog(EngineBrowser *browser, DialogType type, const QString &message, bool *result)
{
    Q_UNUSED(browser)
    switch (type) {
    case Alert:
        showPageDialog(QStringLiteral("提示"), message, 2, QStringLiteral("确定"), QStringLiteral("取消"));
        return true;
    case Confirm:
        *result = StyledMessageBox::confirm(QStringLiteral("确认"), message, QStringLiteral("确定"),
                                            QStringLiteral("取消"));
        return true;
    default:
        return false;
    }
}

bool SimpleHandler::onBeforeUnloadDialog(EngineBrowser *browser, bool isReload)
{
    Q_UNUSED(browser)
    const QString title = isReload ? QStringLiteral("重新加载") : QStringLiteral("离开");
    const QString text = isReload ? QStringLiteral("是否重新加载此页面？\n系统可能不会保存您所做的更改。")
                                  : QStringLiteral("是否关闭此页面？\n系统可能不会保存您所做的更改。");
    return StyledMessageBox::confirm(title, text, title, QStringLiteral("取消"));
}

void SimpleHandler::onBeforeDownload(EngineBrowser *browser, QWebEngineDownloadItem *item)
{
    Q_UNUSED(browser)
    // The engine asks again for a download whose connection broke when it
    // starts it afresh: it goes on where the teacher chose, without a
    // second save dialog.
    QString chosen = m_downloadTargets.value(item->id());
    if (chosen.isEmpty()) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QString target;
        // If the Documents folder is unknown or cannot be created, the dialog opens with no
        // suggested path.
        if (!documents.isEmpty() && QDir().mkpath(documents))
            target = QDir(documents).filePath(item->suggestedFileName());
        chosen = QFileDialog::getSaveFileName(nullptr, QString(), target);
        // Cancelling the dialog cancels the download and records nothing.
        if (chosen.isEmpty()) {
            item->cancel();
            return;
        }
        m_downloadTargets.insert(item->id(), chosen);
    }
    const QFileInfo info(chosen);
    // The chosen path is split into directory and file name, which the download item takes
    // separately.
    item->setDownloadDirectory(info.absolutePath());
    item->setDownloadFileName(info.fileName());
    item->accept();
}

void SimpleHandler::onDownloadUpdated(EngineBrowser *browser, QWebEngineDownloadItem *item)
{
    Q_UNUSED(browser)
    if (item->isFinished())
        m_downloadTargets.remove(item->id());
    if (item->state() == QWebEngineDownloadItem::DownloadCompleted) {
        (new ToastForm)->showText(QStringLiteral("下载成功"), 1800);
    } else if (item->state() == QWebEngineDownloadItem::DownloadInterrupted) {
        // a file cut half-way (or refused by the server) is no download:
        // the teacher is told, and what the engine kept of it goes
        qWarning() << "download of" << item->url().toString(QUrl::RemoveQuery) << "failed:"
                   << item->interruptReasonString();
        (new ToastForm)->showText(QStringLiteral("下载失败，请重试"), 1800);
    }
}

bool SimpleHandler::onDragEnter(EngineBrowser *browser, const QMimeData *data)
{
    Q_UNUSED(browser)
    if (!data || !data->hasUrls())
        return true;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            return true;
    }
    return false;
}

void SimpleHandler::onBeforeContextMenu(EngineBrowser *browser, QMenu *menu, const QWebEngineContextMenuData &data)
{
    // Only a right-click on an image gets the extra entry.
    if (data.mediaType() != QWebEngineContextMenuData::MediaTypeImage)
        return;
    // The QPointer makes the action do nothing if the browser is gone by the time it is chosen;
    // the action's context is the menu.
    QPointer<EngineBrowser> target(browser);
    const QUrl source = data.mediaUrl();
    menu->addAction(QStringLiteral("图片另存为"), menu, [target, source] {
        if (target)
            target->download(source);
    });
}

bool SimpleHandler::onQuery(EngineBrowser *browser, qint64 frameId, qint64 queryId, const QString &request,
                            bool persistent, const EngineQueryCallbackPtr &callback)
{
    // Without a dispatcher every query is reported unhandled.
    return m_queryHandler && m_queryHandler->OnQuery(browser, frameId, queryId, request, persistent, callback);
}

void SimpleHandler::onQueryCanceled(EngineBrowser *browser, qint64 frameId, qint64 queryId)
{
    if (m_queryHandler)
        m_queryHandler->OnQueryCanceled(browser, frameId, queryId);
}
