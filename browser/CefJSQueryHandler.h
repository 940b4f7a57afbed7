#pragma once

#include "EngineQueryCallback.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSet>

#include <functional>

class EngineBrowser;

// Hands the pages' "cefQuery" requests to the native handlers registered for
// their message name. A request is a JSON object: "msg" names the message,
// "data" holds its arguments.
class CefJSQueryHandler : public QObject
{
    Q_OBJECT

public:
    class JSQueryDelegate
    {
    public:
        virtual ~JSQueryDelegate() = default;
        virtual bool onQuery(EngineBrowser *browser, qint64 queryId, const QString &name,
                             const QJsonObject &data, const EngineQueryCallbackPtr &callback) = 0;
        virtual void onQueryCanceled(qint64 queryId) = 0;
    };
    using DelegateFactory = std::function<JSQueryDelegate *()>;

    CefJSQueryHandler();
    ~CefJSQueryHandler() override;

    // Makes the handler of a built-in message on its first query (the media
    // tools register theirs at start-up).
    static void registerHandlerFactory(const QString &messageName, const DelegateFactory &factory);

    bool addDelegate(const QByteArray &name, JSQueryDelegate *delegate);
    bool removeDelegate(const QByteArray &name, JSQueryDelegate *delegate);
    // Deletes the handlers of the built-in messages that this dispatcher made.
    void releaseBuiltinDelegates();
    int delegateCount(const QByteArray &name) const;

    bool OnQuery(EngineBrowser *browser, qint64 frameId, qint64 queryId, const QString &request,
                 bool persistent, const EngineQueryCallbackPtr &callback);
    void OnQueryCanceled(EngineBrowser *browser, qint64 frameId, qint64 queryId);

private:
    void createBuiltinDelegate(const QByteArray &name);

    QMap<qint64, QByteArray> m_queryNames;
    QList<QPair<QByteArray, JSQueryDelegate *>> m_delegates;
    QSet<QByteArray> m_builtinNames;
};
