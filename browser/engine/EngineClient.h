#pragma once

#include "EngineQueryCallback.h"

#include <QString>
#include <QUrl>

class EngineBrowser;
class EngineDownload;
class QMenu;
class QMimeData;
class QWebEngineContextMenuData;
class QWebEngineDownloadItem;

// Receives the events of every browser made with it (one client serves the
// whole program). Every call arrives on the main thread. Defaults do nothing.
class EngineClient
{
public:
    enum DialogType { Alert, Confirm, Prompt };

    virtual ~EngineClient() = default;

    virtual void onAfterCreated(EngineBrowser *) {}
    virtual void onBeforeClose(EngineBrowser *) {}
    virtual void onAddressChange(EngineBrowser *, const QUrl &) {}
    virtual void onTitleChange(EngineBrowser *, const QString &) {}
    virtual void onLoadingStateChange(EngineBrowser *, bool, bool, bool) {}
    virtual void onGotFocus(EngineBrowser *) {}
    // True when the key event was handled and must not reach the page.
    virtual bool onKeyEvent(EngineBrowser *, int, int, Qt::KeyboardModifiers) { return false; }
    // A page asked for a new window (targetName "browser": the system browser).
    virtual void onBeforePopup(EngineBrowser *, const QUrl &, const QString &) {}
    // True cancels the navigation of that frame.
    virtual bool onBeforeBrowse(EngineBrowser *, const QUrl &, bool) { return false; }
    // the page's renderer died (killed, crashed, out of memory)
    virtual void onRenderProcessTerminated(EngineBrowser *, int /*exitCode*/) {}
    // A page dialog; true when the client showed it (result holds the answer),
    // false leaves it to the engine.
    virtual bool onJSDialog(EngineBrowser *, DialogType, const QString &, bool *) { return false; }
    // The page's leave dialog: true lets the page go.
    virtual bool onBeforeUnloadDialog(EngineBrowser *, bool isReload) { Q_UNUSED(isReload) return true; }
    virtual void onBeforeDownload(EngineBrowser *, QWebEngineDownloadItem *) {}
    virtual void onDownloadUpdated(EngineBrowser *, QWebEngineDownloadItem *) {}
    // Lets the client add its own items to a page's context menu.
    virtual void onBeforeContextMenu(EngineBrowser *, QMenu *, const QWebEngineContextMenuData &) {}
    // True refuses the drag.
    virtual bool onDragEnter(EngineBrowser *, const QMimeData *) { return false; }

    // The page side of the query bridge. A query id is unique in the program.
    virtual bool onQuery(EngineBrowser *, qint64 frameId, qint64 queryId, const QString &request,
                         bool persistent, const EngineQueryCallbackPtr &callback)
    {
        Q_UNUSED(frameId) Q_UNUSED(queryId) Q_UNUSED(request) Q_UNUSED(persistent) Q_UNUSED(callback)
        return false;
    }
    virtual void onQueryCanceled(EngineBrowser *, qint64 frameId, qint64 queryId)
    {
        Q_UNUSED(frameId) Q_UNUSED(queryId)
    }
};
