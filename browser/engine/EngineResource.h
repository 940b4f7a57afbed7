#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>

using EngineHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request of a page to the API host, as the resource server received it.
struct EngineResourceRequest
{
    QByteArray method;
    QString url;         // as the page asked for it: scheme, host, path, query
    QString filteredUrl; // after the URL filter, without query and fragment
    EngineHeaders headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

// The answer to a request: made by a provider, or the upstream's status line
// and headers when the request was forwarded (the body is then streamed and
// not kept here).
struct EngineResourceResponse
{
    int status = 200;
    QByteArray statusText;
    QByteArray mimeType;
    EngineHeaders headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

Q_DECLARE_METATYPE(EngineResourceRequest)
Q_DECLARE_METATYPE(EngineResourceResponse)

// Answers some of the API host's requests itself. Called on a server thread.
class EngineResourceProvider
{
public:
    virtual ~EngineResourceProvider() = default;
    // True when the provider answered the request (filling response); false
    // passes the request on to the next provider.
    virtual bool onRequest(const EngineResourceRequest &request, EngineResourceResponse *response) = 0;
};
