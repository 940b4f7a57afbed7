#include "AppProvider.h"

AppProvider::AppProvider(QObject *parent) : QObject(parent)
{
}

void AppProvider::addDelegate(const QString &url, Delegate *delegate)
{
    if (!delegate)
        return;
    QWriteLocker lock(&m_lock);
    if (!m_delegates.contains(url))
        m_delegates.insert(url, delegate);
}

AppProvider::Delegate *AppProvider::findDelegate(const QString &url) const
{
    QReadLocker lock(&m_lock);
    return m_delegates.value(url);
}

void AppProvider::removeDelegate(const QString &url)
{
    QWriteLocker lock(&m_lock);
    m_delegates.remove(url);
}

bool AppProvider::onRequest(const EngineResourceRequest &request, EngineResourceResponse *response)
{
    // The lock stays held while the delegate runs, so that its owner cannot
    // go away in the middle of the call.
    QReadLocker lock(&m_lock);
    Delegate *delegate = m_delegates.value(request.filteredUrl);
    if (!delegate)
        return false;
    bool handled = false;
    delegate->OnRequest(request.url, handled);
    if (!handled)
        return false;
    // HTTP forbids a body with 204: the answer carries none.
    response->status = 204;
    response->statusText = "No Content";
    response->mimeType = "text/javascript";
    response->headers.clear();
    response->body.clear();
    return true;
}
