#pragma once

#include <QPointer>
#include <QTimer>
#include <QWebEngineView>

class EngineBrowser;
class EngineClient;

// The native view of one browser: a child widget showing an EngineBrowser,
// reporting its keys, focus, context menu and drags to the browser's client.
class EngineView : public QWebEngineView
{
    Q_OBJECT

public:
    // Makes a browser for url inside parent, filling it; the client hears of
    // the new browser (onAfterCreated) once the event loop runs. The document
    // scripts run in every document of its main frame, the first included.
    static EngineView *create(QWidget *parent, EngineClient *client, const QString &url,
                              const QStringList &documentScripts = QStringList());

    EngineBrowser *browser() const { return m_browser; }

    // A page not looked at for a while rests: it is frozen (its scripts
    // stop, all it holds stays), never beyond what the engine recommends (a
    // page playing sound is kept as it is). Shown again, it wakes where it
    // was. Only when the machine runs short of memory (KivMemoryPressure) is
    // a frozen page discarded (its document and the view's buffers go, its
    // site's storage stays); shown again, it loads its address anew. The page
    // on show is never discarded. Off unless asked for: a page that must go
    // on working unseen keeps it off.
    void setRestsWhenHidden(bool rests);
    bool restsWhenHidden() const { return m_rests; }
    // How long a hidden page waits before it is frozen (milliseconds).
    static void setFreezeDelay(int freezeMs);
    // Windows' virtual-key code of a Qt key (0 when it has none).
    static int windowsKeyCode(int qtKey);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    EngineView(EngineBrowser *browser, QWidget *parent);
    void rest();
    void wake();
    void onMemoryShort();
    // the page's widget when it draws on the processor (Qt Quick's
    // software scene graph), else null
    QWidget *softwareDrawing() const;
    void releaseDrawing();
    void restoreDrawing();
    // The page's widget lost the keyboard for a reason: it takes it back
    // when the form holding it took it by program.
    void keepKeyboard(QObject *page, Qt::FocusReason reason);
    // The page's renderer died. Until the page that stands in for it is
    // loaded, the new renderer's page widget keeps the keyboard only when
    // the dead one had it; the engine's giving it the keyboard is refused
    // otherwise.
    void onRendererGone();
    void onNewPageWidget(QWidget *pageWidget);
    void onRestarted();
    // False when the page widget may not have the keyboard given to it
    // for this reason now: it went back where it was.
    bool acceptFocus(QWidget *pageWidget, Qt::FocusReason reason);

    QPointer<EngineBrowser> m_browser;
    bool m_rests = false;
    bool m_keepingKeyboard = false;
    // the page's widget went with the keyboard to no widget at all (its
    // renderer died)
    bool m_keyboardLeftWithPage = false;
    // a renderer died, and the page standing in for it is not loaded yet
    bool m_restarting = false;
    QPointer<QWidget> m_newPageWidget;
    // the dead renderer's page had the keyboard: the new one takes it
    bool m_keyboardBackToPage = false;
    // where the keyboard was when the renderer died (elsewhere)
    QPointer<QWidget> m_keyboardElsewhere;
    // the page's widget gave back its picture of the page while hidden
    bool m_drawingReleased = false;
    QTimer m_freezeTimer;
    // the deepest rest reached or asked for while hidden
    QWebEnginePage::LifecycleState m_restWanted = QWebEnginePage::LifecycleState::Active;
};
