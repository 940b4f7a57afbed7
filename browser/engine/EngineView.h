#pragma once

#include <QPointer>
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
    // Windows' virtual-key code of a Qt key (0 when it has none).
    static int windowsKeyCode(int qtKey);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EngineView(EngineBrowser *browser, QWidget *parent);
    QPointer<EngineBrowser> m_browser;
};
