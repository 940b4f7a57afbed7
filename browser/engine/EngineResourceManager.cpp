/*
 * Holds the URL filter and the provider list behind one reader-writer lock. Changes take it
 * exclusively, while handle() holds it shared for the whole walk over the providers, so requests
 * run side by side and a change waits until running requests have left. Providers are kept sorted
 * by order and asked in turn until one answers.
 */
#include "EngineResourceManager.h"

#include <QStringList>

#include <mutex>

// Returns the first header whose name matches case-insensitively; an empty array when none does.
QByteArray EngineResourceRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QByteArray EngineResourceResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

void EngineResourceManager::setUrlFilter(const UrlFilter &filter)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_filter = filter;
}

void EngineResourceManager::addProvider(EngineResourceProvider *provider, int order,
                                        const QString &identifier, bool owned)
{
    if (!provider)
        return;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    Entry entry{provider, order, identifier, nullptr};
    if (owned)
        entry.owned.reset(provider);
    auto pos = m_providers.begin();
    // A new entry goes after every entry of lower or equal order: adding order 2 to orders 1, 2, 5
    // places it after the existing 2 and before 5.
    while (pos != m_providers.end() && pos->order <= order)
        ++pos;
    m_providers.insert(pos, entry);
}

void EngineResourceManager::removeProviders(const QString &identifier)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    for (auto it = m_providers.begin(); it != m_providers.end();) {
        if (it->identifier == identifier)
            it = m_providers.erase(it);
        else
            ++it;
    }
}

QStringList EngineResourceManager::providerIdentifiers() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    QStringList ids;
    for (const auto &e : m_providers)
        ids << e.identifier;
    return ids;
}

QString EngineResourceManager::stripQueryAndFragment(const QString &url)
{
    for (int i = 0; i < url.size(); ++i) {
        if (url.at(i) == QLatin1Char('?') || url.at(i) == QLatin1Char('#'))
            return url.left(i);
    }
    return url;
}

bool EngineResourceManager::handle(EngineResourceRequest *request, EngineResourceResponse *response) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    const QString filtered = m_filter ? m_filter(request->url) : request->url;
    request->filteredUrl = stripQueryAndFragment(filtered);
    for (const auto &e : m_providers) {
        if (e.provider->onRequest(*request, response))
            return true;
    }
    return false;
}
