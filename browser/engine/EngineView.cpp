#include "EngineView.h"

#include "EngineBrowser.h"
#include "EngineClient.h"
#include "EngineHolderAccessible.h"
#include "KivHeapTrim.h"
#include "KivMemoryPressure.h"

#include <QApplication>
#include <QChildEvent>
#include <QDebug>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QTimer>
#include <QWebEngineContextMenuData>

#include <algorithm>

EngineView *EngineView::create(QWidget *parent, EngineClient *client, const QString &url,
                               const QStringList &documentScripts)
{
    auto *browser = new EngineBrowser(client);
    for (const QString &script : documentScripts)
        browser->addDocumentScript(script);
    if (parent)
        EngineHolderAccessible::attach(parent);
    auto *view = new EngineView(browser, parent);
    if (parent)
        view->setGeometry(0, 0, parent->width(), parent->height());
    view->show();
    browser->loadUrl(url);
    QPointer<EngineBrowser> created(browser);
    QTimer::singleShot(0, browser, [created, client] {
        if (created && client)
            client->onAfterCreated(created);
    });
    return view;
}

namespace {
int g_freezeDelayMs = 10 * 1000;
constexpr int kTrimAfterLoadMs = 1000;

// The widget that had the keyboard before the one that has it now: the
// application tells of a change after the widgets heard of it, so while a
// widget takes the keyboard this is still the one that gave it up.
QPointer<QWidget> &keyboardHolder()
{
    static QPointer<QWidget> holder;
    static const bool followed = [] {
        QObject::connect(qApp, &QApplication::focusChanged, qApp,
                         [](QWidget *, QWidget *now) { keyboardHolder() = now; });
        return true;
    }();
    Q_UNUSED(followed)
    return holder;
}
}

EngineView::EngineView(EngineBrowser *browser, QWidget *parent)
    : QWebEngineView(parent), m_browser(browser)
{
    browser->setParent(this);
    setPage(browser);
    m_freezeTimer.setSingleShot(true);
    connect(&m_freezeTimer, &QTimer::timeout, this, [this] {
        m_restWanted = QWebEnginePage::LifecycleState::Frozen;
        rest();
        // a frozen page keeps all it holds; only a machine short of memory
        // takes it away
        connect(KivMemoryPressure::instance(), &KivMemoryPressure::memoryShort, this, &EngineView::onMemoryShort,
                Qt::UniqueConnection);
    });
    // what a load used on the way (the parser's, the network's buffers)
    // goes back to the system once the page is there
    connect(browser, &QWebEnginePage::loadFinished, this, [] { KivHeapTrim::instance()->trimSoon(kTrimAfterLoadMs); });
    connect(browser, &QWebEnginePage::renderProcessTerminated, this, &EngineView::onRendererGone);
    connect(browser, &QWebEnginePage::loadFinished, this, &EngineView::onRestarted);
    keyboardHolder();
    // the engine may allow a deeper rest later (the sound ended ...)
    connect(browser, &QWebEnginePage::recommendedStateChanged, this, [this] {
        if (!isVisible() && m_restWanted != QWebEnginePage::LifecycleState::Active)
            rest();
    });
}

void EngineView::setFreezeDelay(int freezeMs)
{
    g_freezeDelayMs = freezeMs;
}

void EngineView::setRestsWhenHidden(bool rests)
{
    m_rests = rests;
    if (!rests) {
        wake();
    } else if (!isVisible()) {
        m_freezeTimer.start(g_freezeDelayMs);
    }
}

void EngineView::hideEvent(QHideEvent *event)
{
    QWebEngineView::hideEvent(event);
    EngineHolderAccessible::viewShown(this, false);
    releaseDrawing();
    if (m_rests && m_browser)
        m_freezeTimer.start(g_freezeDelayMs);
}

void EngineView::showEvent(QShowEvent *event)
{
    QWebEngineView::showEvent(event);
    EngineHolderAccessible::viewShown(this, true);
    restoreDrawing();
    wake();
}

void EngineView::rest()
{
    if (!m_browser || isVisible())
        return;
    // never deeper than the engine recommends (Active < Frozen < Discarded)
    const auto state = std::min(m_restWanted, m_browser->recommendedState());
    if (state != m_browser->lifecycleState()) {
        m_browser->setLifecycleState(state);
        if (state != QWebEnginePage::LifecycleState::Active) {
            releaseDrawing();
            // what the page let go of goes back to the system
            KivHeapTrim::instance()->trimSoon();
        }
    }
}

QWidget *EngineView::softwareDrawing() const
{
    // the engine's widget is a QQuickWidget, drawn by the software scene
    // graph when the program asked for it (Engine::initialize)
    if (qgetenv("QT_QUICK_BACKEND") != "software")
        return nullptr;
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child->inherits("QQuickWidget"))
            return child;
    return nullptr;
}

void EngineView::releaseDrawing()
{
    // Drawn on the processor, the page's widget would keep its picture of
    // the whole page (4 bytes a pixel) while hidden, where it draws nothing;
    // it gives it back and draws it anew when shown (restoreDrawing). The
    // page itself is not touched.
    // Called again when the page rests: freezing may have drawn it once more.
    // The widget's own slot (a private slot of Qt 5.15's QQuickWidget) is
    // called by name: where it is missing nothing is given back.
    QWidget *drawing = softwareDrawing();
    if (!drawing || !QMetaObject::invokeMethod(drawing, "destroyFramebufferObject"))
        return;
    m_drawingReleased = true;
    KivHeapTrim::instance()->trimSoon(kTrimAfterLoadMs);
}

void EngineView::restoreDrawing()
{
    if (!m_drawingReleased)
        return;
    m_drawingReleased = false;
    // A resize to its own size makes the widget take a picture of its size
    // again and draw its scene into it at once, before anything is painted;
    // the page keeps its size, so it hears of nothing.
    if (QWidget *drawing = softwareDrawing()) {
        QResizeEvent resize(drawing->size(), drawing->size());
        QCoreApplication::sendEvent(drawing, &resize);
    }
}

void EngineView::onMemoryShort()
{
    if (isVisible())
        return;
    m_restWanted = QWebEnginePage::LifecycleState::Discarded;
    rest();
    if (m_browser && m_browser->lifecycleState() == QWebEnginePage::LifecycleState::Discarded) {
        // said, since the page comes back loaded anew
        qInfo("page put away to free memory: %s", qPrintable(m_browser->url().toString(QUrl::RemoveQuery)));
        disconnect(KivMemoryPressure::instance(), &KivMemoryPressure::memoryShort, this, &EngineView::onMemoryShort);
    }
}

void EngineView::wake()
{
    m_freezeTimer.stop();
    disconnect(KivMemoryPressure::instance(), &KivMemoryPressure::memoryShort, this, &EngineView::onMemoryShort);
    m_restWanted = QWebEnginePage::LifecycleState::Active;
    if (m_browser && m_browser->lifecycleState() != QWebEnginePage::LifecycleState::Active)
        m_browser->setLifecycleState(QWebEnginePage::LifecycleState::Active);
}

void EngineView::keepKeyboard(QObject *page, Qt::FocusReason reason)
{
    // The form holding the page takes the keyboard focus by program when
    // the page reports it has it (onGotFocus). Where the page is a window
    // of its own, that leaves the display's keyboard in the page; here the
    // page is a widget, and the keys would go to the form and be lost. So
    // the page takes the keyboard back at once, as its own window would
    // keep it. The teacher's own moves (Tab, a click elsewhere) and focus
    // given to any other widget are left alone.
    QWidget *taker = QApplication::focusWidget();
    if (reason != Qt::OtherFocusReason || !page->isWidgetType() || !taker || !taker->isAncestorOf(this))
        return;
    QPointer<QWidget> pageWidget(static_cast<QWidget *>(page));
    QPointer<QWidget> holder(taker);
    QTimer::singleShot(0, this, [this, pageWidget, holder] {
        if (!pageWidget || !holder || QApplication::focusWidget() != holder || !pageWidget->isVisible())
            return;
        m_keepingKeyboard = true;
        pageWidget->setFocus(Qt::OtherFocusReason);
        m_keepingKeyboard = false;
    });
}

void EngineView::onRendererGone()
{
    // The dead renderer's page widget is gone by now; when it went with the
    // keyboard and nothing took it since, the page had it.
    QWidget *focused = QApplication::focusWidget();
    m_keyboardBackToPage = (m_keyboardLeftWithPage && !focused) || (focused && isAncestorOf(focused));
    m_keyboardElsewhere = m_keyboardBackToPage ? nullptr : focused;
    m_keyboardLeftWithPage = false;
    m_restarting = true;
    m_newPageWidget = nullptr;
}

void EngineView::onNewPageWidget(QWidget *pageWidget)
{
    if (!m_restarting || m_newPageWidget)
        return;
    m_newPageWidget = pageWidget;
    if (!m_keyboardBackToPage)
        return;
    // where the engine does not hand it the keyboard itself
    QPointer<QWidget> widget(pageWidget);
    QTimer::singleShot(0, this, [this, widget] {
        if (widget && widget == m_newPageWidget && m_keyboardBackToPage && !QApplication::focusWidget()
            && isVisible() && window()->isActiveWindow())
            widget->setFocus(Qt::OtherFocusReason);
    });
}

void EngineView::onRestarted()
{
    if (!m_restarting)
        return;
    // the engine's last turns with the new renderer come after the load
    QTimer::singleShot(0, this, [this] {
        m_restarting = false;
        m_keyboardBackToPage = false;
        m_keyboardElsewhere = nullptr;
        m_newPageWidget = nullptr;
    });
}

bool EngineView::acceptFocus(QWidget *pageWidget, Qt::FocusReason reason)
{
    // The engine gives the keyboard to the page widget of every new
    // renderer, hidden pages' included, more than once. Only the page that
    // had it keeps it; from any other it goes back at once where it was
    // (before the form holding the page takes it on the page's word).
    if (!m_restarting || pageWidget != m_newPageWidget || reason != Qt::OtherFocusReason || m_keepingKeyboard
        || (m_keyboardBackToPage && isVisible()))
        return true;
    QWidget *before = m_keyboardElsewhere ? m_keyboardElsewhere.data() : keyboardHolder().data();
    if (before && before != pageWidget && before->isVisible() && before->window() == pageWidget->window())
        before->setFocus(Qt::OtherFocusReason);
    else
        pageWidget->clearFocus();
    return false;
}

int EngineView::windowsKeyCode(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
    }
}

void EngineView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = page()->createStandardContextMenu();
    if (m_browser && m_browser->client())
        m_browser->client()->onBeforeContextMenu(m_browser, menu, page()->contextMenuData());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void EngineView::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_browser && m_browser->client() && m_browser->client()->onDragEnter(m_browser, event->mimeData())) {
        event->ignore();
        return;
    }
    QWebEngineView::dragEnterEvent(event);
}

bool EngineView::event(QEvent *event)
{
    // The engine draws the page in a child widget that takes the keys and focus.
    if (event->type() == QEvent::ChildPolished) {
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType()) {
            child->installEventFilter(this);
            onNewPageWidget(static_cast<QWidget *>(child));
        }
    }
    return QWebEngineView::event(event);
}

bool EngineView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
        m_keyboardLeftWithPage = false;
        // refused, the page does not hear of it
        if (!acceptFocus(static_cast<QWidget *>(watched), static_cast<QFocusEvent *>(event)->reason()))
            return true;
    } else if (event->type() == QEvent::FocusOut) {
        // to no widget at all while the window stays active: the page's
        // widget is going
        m_keyboardLeftWithPage = static_cast<QFocusEvent *>(event)->reason() == Qt::OtherFocusReason
                                 && !QApplication::focusWidget() && window()->isActiveWindow();
    }
    EngineClient *client = m_browser ? m_browser->client() : nullptr;
    if (client) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto *key = static_cast<QKeyEvent *>(event);
            client->onKeyEvent(m_browser, windowsKeyCode(key->key()), event->type() == QEvent::KeyPress ? 0 : 2,
                               key->modifiers());
            break;
        }
        case QEvent::FocusIn:
            // the page taking the keyboard back (keepKeyboard) is no news
            if (!m_keepingKeyboard)
                client->onGotFocus(m_browser);
            break;
        case QEvent::FocusOut:
            keepKeyboard(watched, static_cast<QFocusEvent *>(event)->reason());
            break;
        default:
            break;
        }
    }
    return QWebEngineView::eventFilter(watched, event);
}
