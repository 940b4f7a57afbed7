#pragma once

#include <QPointer>
#include <QWebEnginePage>

class EngineClient;
class EngineMessageRouter;
class QWebChannel;

// One browser: a page of the engine with its query bridge, reporting its
// events to the program's client. Identifiers are never reused in a run.
class EngineBrowser : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit EngineBrowser(EngineClient *client, QObject *parent = nullptr);
    ~EngineBrowser() override;

    int identifier() const { return m_id; }
    EngineClient *client() const { return m_client; }
    EngineMessageRouter *router() const { return m_router; }

    void loadUrl(const QString &url);
    // Runs a script in the main frame; its outcome is not reported.
    void executeJavaScript(const QString &script);
    // Runs a script in every later document of the main frame, as soon as the
    // document exists (before the page's own scripts).
    void addDocumentScript(const QString &script);
    // The zoom level L of the engine's scale: factor 1.2^L.
    double zoomLevel() const;
    void setZoomLevel(double level);
    void reloadPage();

    // A page of the program's own shown in place of the page at standsFor
    // (whose renderer died). It takes a place in the history, but it is no
    // place to go back or forward to: while it shows, back and forward go
    // round it and round the page it stands for, and reloading it (its own
    // button, the toolbar) returns to that page where it stood in the
    // history instead of adding it again.
    void showStandIn(const QString &html, const QUrl &standsFor);
    bool showingStandIn() const;
    // Back and forward over the pages of the history, stand-ins left out.
    bool canGoBackToPage() const;
    bool canGoForwardToPage() const;
    void goBackToPage();
    void goForwardToPage();

    // Asks the page whether it may close (its leave dialog may run first).
    // True when it may close now; false while the answer is pending, in which
    // case closeApproved() follows when the page agrees.
    bool tryClose();

signals:
    void closeApproved();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    bool certificateError(const QWebEngineCertificateError &error) override;

private:
    // Chinese texts for the engine's own actions (its context menu).
    void nameStandardActions();
    bool isStandIn(int index) const;
    // The index the history is at for back and forward: the page a shown
    // stand-in stands for, else the current one.
    int placeInHistory() const;
    // The nearest page, stand-ins left out, from the place in the history
    // in the direction step (-1 or 1); -1 when there is none.
    int pageIndex(int step) const;
    void returnFromStandIn();

    int m_id;
    EngineClient *m_client;
    EngineMessageRouter *m_router;
    QWebChannel *m_channel;
    bool m_reloading = false;
    bool m_closeApproved = false;
    bool m_closeRequested = false;
    QUrl m_standsFor;
};

// Stands in for a page that asked for a new window: it catches the address
// that the new window was to load, hands it to the opener's client, and goes.
class EnginePopupCatcher : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit EnginePopupCatcher(EngineBrowser *opener);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    void take(const QUrl &url);
    QPointer<EngineBrowser> m_opener;
    bool m_taken = false;
};
