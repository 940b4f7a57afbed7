/*
 * Shows one engine browser inside a widget that registers itself as a browser delegate of the
 * program's one SimpleHandler. openUrl registers the widget and asks EngineView to create a view.
 * Because every registered delegate is offered each new browser, onAfterCreated takes one only
 * when its EngineView sits directly in this widget. Later handler callbacks turn into signals,
 * zoom changes and popup windows. Queued local storage scripts go both to views created later and
 * to the current browser.
 */
#include "WebView.h"

#include "AppContext.h"
#include "BrowserForm.h"
#include "EngineBrowser.h"
#include "EngineView.h"
#include "KivApp.h"
#include "KivConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMoveEvent>

#include <cmath>

namespace {
const char kZoomKey[] = "webview.zoom";
// Windows key codes of the Up and Down arrow keys, matching the codes that onKeyEvent receives.
const int kKeyUp = 0x26;
const int kKeyDown = 0x28;

KivConfig *config()
{
    // Null when there is no application object, so every caller checks it before reading or saving
    // the zoom.
    return KivApp::instance() ? KivApp::instance()->config() : nullptr;
}

// A JavaScript string literal holding text exactly.
QString scriptString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Serialising a one-element JSON array and cutting off its brackets leaves a quoted, escaped
    // string: a"b becomes ["a\"b"] and then "a\"b".
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}
}

WebView::WebView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DontCreateNativeAncestors);
}

WebView::~WebView()
{
    if (m_handler) {
        m_handler->removeBrowserDelegate(this);
        m_handler = nullptr;
    }
    for (BrowserForm *form : qAsConst(m_popupForms))
        form->deleteLater();
    // Forced, so the page gets no chance to refuse while the widget is going away.
    closeBrowser(true);
}

void WebView::openUrl(const QString &url, bool userZoom)
{
    // The handler is looked up at each open; without one, createBrowser returns at once and no
    // browser is made.
    m_handler = SimpleHandler::instance();
    if (m_handler)
        m_handler->addBrowserDelegate(this);
    m_userZoom = userZoom;
    createBrowser(url);
}

void WebView::createBrowser(const QString &url)
{
    if (url.isEmpty() || !m_handler)
        return;
    // The pending scripts go along, so a view made after setLocalStorage calls still runs them.
    EngineView::create(this, m_handler, url, m_pendingScripts);
}

void WebView::setRestsWhenHidden(bool rests)
{
    m_rests = rests;
    if (m_view)
        m_view->setRestsWhenHidden(rests);
}

void WebView::loadUrl(const QString &url)
{
    if (m_browser)
        m_browser->loadUrl(url);
}

void WebView::goBack()
{
    if (m_browser)
        m_browser->goBackToPage();
}

void WebView::goForward()
{
    if (m_browser)
        m_browser->goForwardToPage();
}

void WebView::reload()
{
    if (m_browser)
        m_browser->reloadPage();
}

void WebView::runJS(const QString &js)
{
    if (m_browser)
        SimpleHandler::executeJavaScript(m_browser, js);
}

void WebView::setLocalStorage(const QString &key, const QString &value)
{
    // Key and value go in as string literals: a quote in them stays text.
    const QString script = QStringLiteral("window.localStorage.setItem(%1,%2)")
                               .arg(scriptString(key), scriptString(value));
    // Kept even when a browser exists, so a browser made later by createBrowser gets the same
    // scripts.
    m_pendingScripts.append(script);
    if (m_browser)
        m_browser->addDocumentScript(script);
}

bool WebView::tryClose()
{
    return closeBrowser(false);
}

bool WebView::closeBrowser(bool force)
{
    if (!m_browser)
        return true;
    // Without force the page may refuse, for example through its leave dialog, and then the
    // browser stays.
    if (!force && !m_browser->tryClose())
        return false;
    m_browser = nullptr;
    // Deleting the view also deletes the browser, which onAfterCreated checked to be the view's
    // child.
    delete m_view;
    return true;
}

void WebView::onAddressChange(const QString &url)
{
    Q_UNUSED(url)
    // The queued scripts run in each new document of the page as it is
    // created (EngineBrowser::addDocumentScript): run here, they would reach
    // the document being left.
    applyZoom();
}

void WebView::onTitleChange(const QString &title)
{
    emit titleChanged(title);
}

void WebView::onLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward)
{
    // Only a finished load reports whether the page can go back or forward.
    if (!isLoading)
        emit loadStateChange(canGoBack, canGoForward);
}

bool WebView::onAfterCreated(EngineBrowser *browser)
{
    // Every new browser is offered to each delegate; a widget that already has one, or whose view
    // is not its direct child, declines it so that the owning widget can take it.
    if (m_browser || !browser)
        return false;
    auto *view = qobject_cast<EngineView *>(browser->parent());
    if (!view || view->parentWidget() != this)
        return false;
    m_browser = browser;
    m_view = view;
    // A rest setting made before the browser existed takes effect now.
    view->setRestsWhenHidden(m_rests);
    // Once the page agreed to close (after its leave dialog), the window closes.
    connect(browser, &EngineBrowser::closeApproved, this, [this] {
        if (QWidget *top = window())
            top->close();
    });
    fitBrowser();
    applyZoom();
    emit webviewCreated();
    return true;
}

void WebView::onKeyEvent(int windowsKeyCode, int type, Qt::KeyboardModifiers modifiers)
{
    // Acts only on key down (type 0) with Ctrl held, and only when the widget was opened with user
    // zoom.
    if (!m_browser || !(modifiers & Qt::ControlModifier) || type != 0 || !m_userZoom)
        return;
    const double current = m_browser->zoomLevel();
    double level = current;
    // Zoom moves in steps of 0.5 within -3 to 3: at 3.0, Up would give 3.5, so the key is ignored;
    // at 2.5 it gives 3.0.
    if (windowsKeyCode == kKeyUp && std::fabs(current + 0.5) < 3.001)
        level = current + 0.5;
    else if (windowsKeyCode == kKeyDown && std::fabs(current - 0.5) < 3.001)
        level = current - 0.5;
    else
        return;
    m_browser->setZoomLevel(level);
    // The level is read back from the browser and stored with six significant digits; applyZoom
    // reads it for every view opened with user zoom.
    if (KivConfig *c = config())
        c->setValue(QString::fromLatin1(kZoomKey), QString::number(m_browser->zoomLevel(), 'g', 6), false);
}

void WebView::onGotFocus()
{
    emit webviewFocused();
}

void WebView::onBeforePopup(const QString &url)
{
    auto *form = new BrowserForm(nullptr);
    form->loadUrl(url);
    // The form's own signal drops it from the list; forms still listed are deleted with this
    // widget.
    connect(form, &BrowserForm::removeBrowserForm, this, [this, form] { m_popupForms.removeAll(form); });
    m_popupForms.append(form);
    form->show();
}

void WebView::moveEvent(QMoveEvent *event)
{
    // The first move pins the position, and any later move elsewhere is undone, so the widget
    // stays where it was first placed.
    if (m_pinnedPos == QPoint(-1, -1))
        m_pinnedPos = event->pos();
    else if (event->pos() != m_pinnedPos)
        move(m_pinnedPos);
}

void WebView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitBrowser();
}

void WebView::applyZoom()
{
    if (!m_browser)
        return;
    const double scale = AppContext::screenScale();
    double level = 0.0;
    if (m_userZoom) {
        const KivConfig *c = config();
        level = c ? c->value(QString::fromLatin1(kZoomKey), QStringLiteral("0")).toDouble() : 0.0;
    }
    // A zero zoom on a scaled screen becomes minus the square of the scale: a scale of 1.5 gives
    // -2.25, while a scale of 1 keeps 0.
    if (std::fabs(level) < 0.001 && scale > 1.001)
        level = -(scale * scale);
    m_browser->setZoomLevel(level);
}

void WebView::fitBrowser()
{
    // The view fills the whole widget; both resizeEvent and onAfterCreated call this.
    if (m_browser && m_view)
        m_view->setGeometry(0, 0, width(), height());
}
