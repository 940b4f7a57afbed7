#include "EngineBrowser.h"

#include "EngineClient.h"
#include "EngineMessageRouter.h"
#include "Engine.h"

#include <QAction>
#include <QCoreApplication>
#include <QInputDialog>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <cmath>

namespace {
int g_lastBrowserId = 0;

// The engine reports the page's address as its title when the document has
// none; the program's pages then count as untitled.
QString documentTitle(const QString &title, const QUrl &url)
{
    if (title.isEmpty() || url.isEmpty())
        return title;
    const QUrl::FormattingOptions plain = QUrl::StripTrailingSlash;
    if (QUrl::fromUserInput(title).adjusted(plain) == url.adjusted(plain)
        || (url.isLocalFile() && title == url.fileName()))
        return QString();
    return title;
}
}

EngineBrowser::EngineBrowser(EngineClient *client, QObject *parent)
    : QWebEnginePage(Engine::profile(), parent)
    , m_id(++g_lastBrowserId)
    , m_client(client)
    , m_router(new EngineMessageRouter(this, client))
    , m_channel(new QWebChannel(this))
{
    m_channel->registerObject(QStringLiteral("kivBridge"), m_router);
    setWebChannel(m_channel);
    nameStandardActions();

    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        if (m_client)
            m_client->onAddressChange(this, url);
    });
    connect(this, &QWebEnginePage::titleChanged, this, [this](const QString &title) {
        if (m_client)
            m_client->onTitleChange(this, documentTitle(title, url()));
    });
    connect(this, &QWebEnginePage::loadStarted, this, [this] {
        if (m_client)
            m_client->onLoadingStateChange(this, true, canGoBackToPage(), canGoForwardToPage());
    });
    connect(this, &QWebEnginePage::loadFinished, this, [this] {
        m_reloading = false;
        if (m_client)
            m_client->onLoadingStateChange(this, false, canGoBackToPage(), canGoForwardToPage());
    });
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            [this](RenderProcessTerminationStatus status, int exitCode) {
                m_router->cancelAll();
                // a renderer that ends as asked (the program closing) leaves
                // nothing to tell
                if (m_client && status != NormalTerminationStatus)
                    m_client->onRenderProcessTerminated(this, exitCode);
            });
    connect(this, &QWebEnginePage::windowCloseRequested, this, [this] {
        const bool asked = m_closeRequested;
        m_closeRequested = false;
        m_closeApproved = true;
        if (asked)
            emit closeApproved();
    });
}

EngineBrowser::~EngineBrowser()
{
    m_router->cancelAll();
    if (m_client)
        m_client->onBeforeClose(this);
}

void EngineBrowser::loadUrl(const QString &url)
{
    load(QUrl::fromUserInput(url));
}

void EngineBrowser::executeJavaScript(const QString &script)
{
    if (!script.isEmpty())
        runJavaScript(script);
}

void EngineBrowser::addDocumentScript(const QString &script)
{
    if (script.isEmpty())
        return;
    QWebEngineScript documentScript;
    documentScript.setName(QStringLiteral("kiv-document-%1").arg(scripts().count()));
    documentScript.setSourceCode(script);
    documentScript.setInjectionPoint(QWebEngineScript::DocumentCreation);
    documentScript.setWorldId(QWebEngineScript::MainWorld);
    documentScript.setRunsOnSubFrames(false);
    scripts().insert(documentScript);
}

double EngineBrowser::zoomLevel() const
{
    return std::log(zoomFactor()) / std::log(1.2);
}

void EngineBrowser::setZoomLevel(double level)
{
    setZoomFactor(qBound(0.25, std::pow(1.2, level), 5.0));
}

void EngineBrowser::reloadPage()
{
    if (showingStandIn()) {
        returnFromStandIn();
        return;
    }
    m_reloading = true;
    triggerAction(QWebEnginePage::Reload);
}

void EngineBrowser::showStandIn(const QString &html, const QUrl &standsFor)
{
    m_standsFor = standsFor;
    setHtml(html, standsFor);
}

bool EngineBrowser::isStandIn(int index) const
{
    // The engine keeps a page given as text under a data address, for as
    // long as it shows that text.
    const QWebEngineHistory *h = history();
    return index >= 0 && index < h->count() && h->itemAt(index).url().scheme() == QLatin1String("data");
}

bool EngineBrowser::showingStandIn() const
{
    return isStandIn(history()->currentItemIndex());
}

int EngineBrowser::placeInHistory() const
{
    // Over the stand-ins shown one after another (the renderer died again)
    // to the page they stand for, when it has its place in the history.
    const QWebEngineHistory *h = history();
    const int current = h->currentItemIndex();
    int place = current;
    while (isStandIn(place))
        --place;
    if (place < current && place >= 0 && h->itemAt(place).url() == m_standsFor)
        return place;
    return current;
}

int EngineBrowser::pageIndex(int step) const
{
    const int count = history()->count();
    const int from = step < 0 ? placeInHistory() : history()->currentItemIndex();
    for (int i = from + step; i >= 0 && i < count; i += step) {
        if (!isStandIn(i))
            return i;
    }
    return -1;
}

bool EngineBrowser::canGoBackToPage() const
{
    return pageIndex(-1) >= 0;
}

bool EngineBrowser::canGoForwardToPage() const
{
    return pageIndex(1) >= 0;
}

void EngineBrowser::goBackToPage()
{
    const int index = pageIndex(-1);
    if (index >= 0)
        history()->goToItem(history()->itemAt(index));
}

void EngineBrowser::goForwardToPage()
{
    const int index = pageIndex(1);
    if (index >= 0)
        history()->goToItem(history()->itemAt(index));
}

void EngineBrowser::returnFromStandIn()
{
    // The page where it stood in the history, loaded by a new renderer;
    // the stand-in then lies ahead of it, where forward does not go. A
    // stand-in for a page that never got its place (its renderer died in
    // its first load) asks for the page anew.
    const int place = placeInHistory();
    if (place != history()->currentItemIndex())
        history()->goToItem(history()->itemAt(place));
    else if (m_standsFor.isValid())
        load(m_standsFor);
}

bool EngineBrowser::tryClose()
{
    if (m_closeApproved)
        return true;
    m_closeRequested = true;
    triggerAction(QWebEnginePage::RequestClose);
    return false;
}

bool EngineBrowser::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // The stand-in's own 重新加载 (its reload reaches the engine as a
    // load of the page it stands for, which would take the stand-in's
    // place and leave the page twice in the history) and its link to the
    // page: back to the page where it stood.
    if (isMainFrame && type != NavigationTypeBackForward && showingStandIn()
        && (url == m_standsFor || type == NavigationTypeReload)) {
        QTimer::singleShot(0, this, &EngineBrowser::returnFromStandIn);
        return false;
    }
    if (m_client && m_client->onBeforeBrowse(this, url, isMainFrame))
        return false;
    if (isMainFrame) {
        if (type == NavigationTypeReload)
            m_reloading = true;
        m_closeApproved = false;
        m_router->cancelAll();
    }
    return true;
}

QWebEnginePage *EngineBrowser::createWindow(WebWindowType type)
{
    Q_UNUSED(type)
    return new EnginePopupCatcher(this);
}

void EngineBrowser::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    bool result = false;
    if (!m_client || !m_client->onJSDialog(this, EngineClient::Alert, msg, &result))
        QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool EngineBrowser::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    // The engine asks its leave question through the confirm dialog, with its
    // own fixed text.
    const QString leaveText = QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
    if (msg == leaveText) {
        const bool reload = m_reloading;
        const bool leave = !m_client || m_client->onBeforeUnloadDialog(this, reload);
        if (!leave) {
            m_reloading = false;
            m_closeRequested = false;
        }
        return leave;
    }
    bool result = false;
    if (m_client && m_client->onJSDialog(this, EngineClient::Confirm, msg, &result))
        return result;
    return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

bool EngineBrowser::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                                     QString *result)
{
    Q_UNUSED(securityOrigin)
    // Our own dialog: the engine's would be titled with its English name
    // and the page's address.
    QInputDialog dialog(view());
    dialog.setWindowTitle(QStringLiteral("提示"));
    dialog.setLabelText(msg);
    dialog.setTextValue(defaultValue);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (result)
        *result = dialog.textValue();
    return true;
}

void EngineBrowser::nameStandardActions()
{
    // The engine brings no Chinese catalogue of its own.
    static const QList<QPair<WebAction, const char *>> names = {
        {Back, "返回"},
        {Forward, "前进"},
        {Stop, "停止"},
        {Reload, "重新加载"},
        {ReloadAndBypassCache, "重新加载"},
        {Cut, "剪切"},
        {Copy, "复制"},
        {Paste, "粘贴"},
        {PasteAndMatchStyle, "粘贴并匹配样式"},
        {Undo, "撤销"},
        {Redo, "重做"},
        {SelectAll, "全选"},
        {Unselect, "取消选择"},
        {OpenLinkInThisWindow, "在此窗口中打开链接"},
        {OpenLinkInNewWindow, "在新窗口中打开链接"},
        {OpenLinkInNewTab, "在新标签页中打开链接"},
        {OpenLinkInNewBackgroundTab, "在新后台标签页中打开链接"},
        {CopyLinkToClipboard, "复制链接地址"},
        {DownloadLinkToDisk, "链接另存为"},
        {CopyImageToClipboard, "复制图片"},
        {CopyImageUrlToClipboard, "复制图片地址"},
        {DownloadImageToDisk, "下载图片"},
        {CopyMediaUrlToClipboard, "复制媒体地址"},
        {ToggleMediaControls, "显示控件"},
        {ToggleMediaLoop, "循环播放"},
        {ToggleMediaPlayPause, "播放/暂停"},
        {ToggleMediaMute, "静音"},
        {DownloadMediaToDisk, "媒体另存为"},
        {InspectElement, "检查"},
        {ExitFullScreen, "退出全屏"},
        {SavePage, "网页另存为"},
        {ViewSource, "查看网页源代码"},
    };
    for (const auto &name : names) {
        if (QAction *a = action(name.first))
            a->setText(QString::fromUtf8(name.second));
    }
}

bool EngineBrowser::certificateError(const QWebEngineCertificateError &error)
{
    Q_UNUSED(error)
    // Only the resource server's pinned certificate is trusted (by the engine
    // switches); every other certificate error stops the load.
    return false;
}

EnginePopupCatcher::EnginePopupCatcher(EngineBrowser *opener)
    : QWebEnginePage(Engine::profile(), opener), m_opener(opener)
{
    connect(this, &QWebEnginePage::urlChanged, this, &EnginePopupCatcher::take);
    // A window that never navigates is dropped as well.
    QTimer::singleShot(30000, this, &QObject::deleteLater);
}

bool EnginePopupCatcher::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(type)
    if (!isMainFrame)
        return true;
    take(url);
    return false;
}

void EnginePopupCatcher::take(const QUrl &url)
{
    if (m_taken || url.isEmpty() || url == QUrl(QStringLiteral("about:blank")))
        return;
    m_taken = true;
    if (m_opener && m_opener->client())
        m_opener->client()->onBeforePopup(m_opener, url, QString());
    deleteLater();
}
