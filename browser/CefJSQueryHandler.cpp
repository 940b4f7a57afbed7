/*
 * Routes JSON queries from pages to the delegates registered under the query's "msg" name, and
 * routes later cancellations of the same query id back to them. Delegates sit in an ordered list
 * of name/delegate pairs. The two built-in names get their delegate made lazily, from a
 * process-wide factory registry, on the first query that names them. OnQuery remembers which name
 * each handled query id went to, so OnQueryCanceled can find the delegates again.
 */
#include "CefJSQueryHandler.h"

#include <QDebug>
#include <QHash>
#include <QJsonDocument>

namespace {
// A function-local static gives one registry shared by every handler, keyed by UTF-8 message name.
QHash<QByteArray, CefJSQueryHandler::DelegateFactory> &factories()
{
    static QHash<QByteArray, CefJSQueryHandler::DelegateFactory> registry;
    return registry;
}
}

CefJSQueryHandler::CefJSQueryHandler()
    : m_builtinNames({QByteArrayLiteral("open_tool_video_record"), QByteArrayLiteral("open_video_play_box")})
{
}

CefJSQueryHandler::~CefJSQueryHandler()
{
    // Deletes each delegate listed under a built-in name, whoever added it; delegates under other
    // names are left to their owners.
    releaseBuiltinDelegates();
    m_queryNames.clear();
    m_delegates.clear();
    m_builtinNames.clear();
}

void CefJSQueryHandler::registerHandlerFactory(const QString &messageName, const DelegateFactory &factory)
{
    // Passing an empty factory unregisters the name.
    if (factory)
        factories().insert(messageName.toUtf8(), factory);
    else
        factories().remove(messageName.toUtf8());
}

bool CefJSQueryHandler::addDelegate(const QByteArray &name, JSQueryDelegate *delegate)
{
    if (name.isEmpty() || !delegate)
        return false;
    // There is no duplicate check: a pair added twice is called twice per query and needs two
    // removeDelegate calls to go.
    m_delegates.append({name, delegate});
    return true;
}

bool CefJSQueryHandler::removeDelegate(const QByteArray &name, JSQueryDelegate *delegate)
{
    if (name.isEmpty() || !delegate)
        return false;
    for (int i = 0; i < m_delegates.size(); ++i) {
        if (m_delegates.at(i).first == name && m_delegates.at(i).second == delegate) {
            m_delegates.removeAt(i);
            return true;
        }
    }
    return false;
}

int CefJSQueryHandler::delegateCount(const QByteArray &name) const
{
    int count = 0;
    for (const auto &entry : m_delegates)
        count += entry.first == name ? 1 : 0;
    return count;
}

void CefJSQueryHandler::releaseBuiltinDelegates()
{
    QList<JSQueryDelegate *> doomed;
    // Walking backwards keeps removeAt from shifting entries not yet visited, and prepend keeps
    // the collected delegates in list order.
    for (int i = m_delegates.size() - 1; i >= 0; --i) {
        if (m_builtinNames.contains(m_delegates.at(i).first)) {
            doomed.prepend(m_delegates.at(i).second);
            m_delegates.removeAt(i);
        }
    }
    qDeleteAll(doomed);
}

void CefJSQueryHandler::createBuiltinDelegate(const QByteArray &name)
{
    // At most one delegate is made per built-in name; a factory that returns null leaves the name
    // without a delegate and the query unhandled.
    if (!m_builtinNames.contains(name) || delegateCount(name) > 0)
        return;
    const DelegateFactory factory = factories().value(name);
    if (!factory)
        return;
    if (JSQueryDelegate *delegate = factory())
        m_delegates.append({name, delegate});
}

bool CefJSQueryHandler::OnQuery(EngineBrowser *browser, qint64 frameId, qint64 queryId, const QString &request,
                                bool persistent, const EngineQueryCallbackPtr &callback)
{
    Q_UNUSED(frameId)
    Q_UNUSED(persistent)
    if (request.isEmpty()) {
        qDebug() << "data is empty";
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug() << "json format is error";
        return false;
    }
    if (!doc.isObject())
        return false;
    const QJsonObject object = doc.object();
    const QString name = object.value(QStringLiteral("msg")).toString();
    const QJsonObject data = object.value(QStringLiteral("data")).toObject();
    const QByteArray key = name.toUtf8();

    createBuiltinDelegate(key);
    // Matches are copied first, so a delegate that changes the list while handling does not
    // disturb the loop. A missing "msg" gives an empty key, which matches nothing.
    QList<JSQueryDelegate *> handlers;
    for (const auto &entry : m_delegates) {
        if (entry.first == key)
            handlers << entry.second;
    }
    if (handlers.isEmpty())
        return false;
    // Every match is called and its return value ignored; the query counts as handled once any
    // delegate exists.
    for (JSQueryDelegate *handler : handlers)
        handler->onQuery(browser, queryId, name, data, callback);
    // Recorded only for handled queries; a reused id overwrites the earlier name.
    m_queryNames.insert(queryId, key);
    return true;
}

void CefJSQueryHandler::OnQueryCanceled(EngineBrowser *browser, qint64 frameId, qint64 queryId)
{
    Q_UNUSED(browser)
    Q_UNUSED(frameId)
    auto it = m_queryNames.find(queryId);
    // Unknown or already cancelled ids are ignored. Otherwise the delegates registered under the
    // name at this moment get the cancel, and then the id is forgotten.
    if (it == m_queryNames.end())
        return;
    const QByteArray name = it.value();
    QList<JSQueryDelegate *> handlers;
    for (const auto &entry : m_delegates) {
        if (entry.first == name)
            handlers << entry.second;
    }
    for (JSQueryDelegate *handler : handlers)
        handler->onQueryCanceled(queryId);
    m_queryNames.remove(queryId);
}
