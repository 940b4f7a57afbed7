#pragma once

#include "MainCloseEvent.h"
#include "SimpleHandler.h"

#include <QPointer>
#include <QWidget>

class BrowserForm;
#include "EngineView.h"

// The widget that shows one web page of the program: applies the page zoom
// (Ctrl+Up/Down, kept in "webview.zoom"), re-runs queued page scripts after
// every address change and opens the page's new windows as BrowserForms.
class WebView : public QWidget, public SimpleHandler::BrowserDelegate, public MainCloseEvent
{
    Q_OBJECT

public:
    explicit WebView(QWidget *parent = nullptr);
    ~WebView() override;

    void openUrl(const QString &url, bool userZoom);
    void loadUrl(const QString &url);
    void goBack();
    void goForward();
    void reload();
    void runJS(const QString &js);
    // Queues a script that sets the page's local storage item; it runs in
    // the next and every later document of the page.
    void setLocalStorage(const QString &key, const QString &value);
    // Lets the page rest while it is hidden: frozen, and discarded only when
    // the machine runs short of memory (EngineView::setRestsWhenHidden).
    void setRestsWhenHidden(bool rests);
    bool tryClose() override;
    bool closeBrowser(bool force);

    EngineView *view() const { return m_view; }
    QList<BrowserForm *> popupForms() const { return m_popupForms; }

    // SimpleHandler::BrowserDelegate
    void onAddressChange(const QString &url) override;
    void onTitleChange(const QString &title) override;
    void onLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward) override;
    bool onAfterCreated(EngineBrowser *browser) override;
    void onKeyEvent(int windowsKeyCode, int type, Qt::KeyboardModifiers modifiers) override;
    void onGotFocus() override;
    void onBeforePopup(const QString &url) override;

signals:
    void webviewCreated();
    void webviewFocused();
    void loadStateChange(bool canGoBack, bool canGoForward);
    void titleChanged(const QString &title);

public slots:
    void createBrowser(const QString &url);

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyZoom();
    void fitBrowser();

    QPointer<SimpleHandler> m_handler;
    QPointer<EngineView> m_view;
    QStringList m_pendingScripts;
    QList<BrowserForm *> m_popupForms;
    QPoint m_pinnedPos{-1, -1};
    bool m_userZoom = true;
    bool m_rests = false;
};
