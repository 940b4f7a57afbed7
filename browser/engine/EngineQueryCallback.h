#pragma once

#include <QPointer>
#include <QSharedPointer>
#include <QString>

class EngineMessageRouter;

// Answers one pending page query. Success keeps a persistent query open;
// failure always ends it. Calls after the query has ended do nothing.
class EngineQueryCallback
{
public:
    EngineQueryCallback(EngineMessageRouter *router, qint64 queryId);

    void success(const QString &response);
    void failure(int errorCode, const QString &errorMessage);
    qint64 queryId() const { return m_queryId; }

private:
    QPointer<EngineMessageRouter> m_router;
    qint64 m_queryId;
};

using EngineQueryCallbackPtr = QSharedPointer<EngineQueryCallback>;
