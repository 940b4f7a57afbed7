/*
 * Tracks page queries from the web channel under two keys: a query id, and the page's (frame,
 * request id) pair. query() registers a query and offers it to the client with a callback, whose
 * success() and failure() come back through succeed() and fail(); these emit result() for the
 * page. Cancelling by request, by frame or for all only drops entries and tells the client,
 * without emitting result(). A persistent query stays registered after success until it fails or
 * is cancelled.
 */
#include "EngineMessageRouter.h"

#include "EngineBrowser.h"
#include "EngineClient.h"

#include <QFile>

#include <atomic>

namespace {
// Shared by every router, so ids stay distinct across browsers; the first id handed out is 1.
std::atomic<qint64> g_lastQueryId{0};
const char kCanceledMessage[] = "The query has been canceled";
}

EngineQueryCallback::EngineQueryCallback(EngineMessageRouter *router, qint64 queryId)
    : m_router(router), m_queryId(queryId)
{
}

void EngineQueryCallback::success(const QString &response)
{
    if (m_router)
        m_router->succeed(m_queryId, response);
}

void EngineQueryCallback::failure(int errorCode, const QString &errorMessage)
{
    if (m_router)
        m_router->fail(m_queryId, errorCode, errorMessage);
}

EngineMessageRouter::EngineMessageRouter(EngineBrowser *browser, EngineClient *client)
    : QObject(browser), m_browser(browser), m_client(client)
{
}

EngineMessageRouter::~EngineMessageRouter()
{
    cancelAll();
}

void EngineMessageRouter::query(int frame, int requestId, const QString &request, bool persistent)
{
    const QPair<int, int> key(frame, requestId);
    // A second query with the same frame and request id is ignored while the first is pending.
    if (m_ids.contains(key))
        return;
    const qint64 queryId = ++g_lastQueryId;
    m_pending.insert(queryId, Pending{frame, requestId, persistent});
    m_ids.insert(key, queryId);
    auto callback = EngineQueryCallbackPtr::create(this, queryId);
    // The client may answer through the callback before onQuery returns; the contains() check
    // keeps a query that was already ended from being failed a second time.
    const bool taken = m_client && m_client->onQuery(m_browser, frame, queryId, request, persistent, callback);
    if (!taken && m_pending.contains(queryId))
        fail(queryId, kCanceledErrorCode, QString::fromLatin1(kCanceledMessage));
}

void EngineMessageRouter::cancel(int frame, int requestId)
{
    cancelWhere([&](const Pending &p) { return p.frame == frame && p.requestId == requestId; });
}

void EngineMessageRouter::frameGone(int frame)
{
    cancelWhere([&](const Pending &p) { return p.frame == frame; });
}

void EngineMessageRouter::cancelAll()
{
    cancelWhere([](const Pending &) { return true; });
}

void EngineMessageRouter::cancelWhere(const std::function<bool(const Pending &)> &match)
{
    // Ids are gathered first because the hash changes while cancelling; sorting cancels them in
    // the order the queries were made.
    QList<qint64> ids;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (match(it.value()))
            ids << it.key();
    }
    std::sort(ids.begin(), ids.end());
    for (qint64 id : ids) {
        const Pending p = m_pending.take(id);
        m_ids.remove(qMakePair(p.frame, p.requestId));
        if (m_client)
            m_client->onQueryCanceled(m_browser, p.frame, id);
    }
}

void EngineMessageRouter::succeed(qint64 queryId, const QString &response)
{
    auto it = m_pending.find(queryId);
    if (it == m_pending.end())
        return;
    const Pending p = it.value();
    // A persistent query stays pending after success, so later success() calls still answer it;
    // keep in result() tells the page this.
    if (!p.persistent) {
        m_pending.erase(it);
        m_ids.remove(qMakePair(p.frame, p.requestId));
    }
    emit result(p.frame, p.requestId, true, 0, response, p.persistent);
}

void EngineMessageRouter::fail(qint64 queryId, int errorCode, const QString &errorMessage)
{
    if (!m_pending.contains(queryId))
        return;
    const Pending p = m_pending.take(queryId);
    m_ids.remove(qMakePair(p.frame, p.requestId));
    emit result(p.frame, p.requestId, false, errorCode, errorMessage, false);
}

void EngineMessageRouter::openExternal(const QString &url)
{
    if (!m_client)
        return;
    // The page script resolves relative addresses against the frame that
    // asked; what is still relative is taken against the page.
    QUrl target(url);
    if (target.isRelative())
        target = m_browser->url().resolved(target);
    m_client->onBeforePopup(m_browser, target, QStringLiteral("browser"));
}

QString EngineMessageRouter::pageScript()
{
    QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QFile bridge(QStringLiteral(":/engine/bridge.js"));
    if (!channel.open(QIODevice::ReadOnly) || !bridge.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(channel.readAll() + "\n" + bridge.readAll());
}
