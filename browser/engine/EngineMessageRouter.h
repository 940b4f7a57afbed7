#pragma once

#include "EngineQueryCallback.h"

#include <QHash>
#include <QObject>
#include <QPair>

class EngineBrowser;
class EngineClient;

// The browser side of the page query bridge of one browser: the object that
// the injected page script reaches over the web channel. Frame 0 is the main
// frame; sub-frames are numbered by the main frame, which relays their calls.
class EngineMessageRouter : public QObject
{
    Q_OBJECT

public:
    static constexpr int kCanceledErrorCode = -1;

    EngineMessageRouter(EngineBrowser *browser, EngineClient *client);
    ~EngineMessageRouter() override;

    // Ends every pending query of the browser; the client hears of each once.
    void cancelAll();
    int pendingCount() const { return m_pending.size(); }

    void succeed(qint64 queryId, const QString &response);
    void fail(qint64 queryId, int errorCode, const QString &errorMessage);

    // The script injected into every frame of every page.
    static QString pageScript();

public slots:
    void query(int frame, int requestId, const QString &request, bool persistent);
    void cancel(int frame, int requestId);
    void frameGone(int frame);
    void openExternal(const QString &url);

signals:
    void result(int frame, int requestId, bool ok, int errorCode, const QString &text, bool keep);

private:
    struct Pending
    {
        int frame;
        int requestId;
        bool persistent;
    };
    void cancelWhere(const std::function<bool(const Pending &)> &match);

    EngineBrowser *m_browser;
    EngineClient *m_client;
    QHash<qint64, Pending> m_pending;
    QHash<QPair<int, int>, qint64> m_ids;
};
