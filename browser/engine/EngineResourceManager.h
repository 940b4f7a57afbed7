#pragma once

#include "EngineResource.h"

#include <functional>
#include <memory>
#include <shared_mutex>
#include <vector>

// The URL filter and the ordered providers that answer the API host's requests
// before they go to the network. Providers of equal order are asked in the
// order they were added. Safe to change from any thread while requests run.
class EngineResourceManager
{
public:
    using UrlFilter = std::function<QString(const QString &url)>;

    void setUrlFilter(const UrlFilter &filter);
    // The manager owns the provider when owned is true.
    void addProvider(EngineResourceProvider *provider, int order, const QString &identifier,
                     bool owned = false);
    void removeProviders(const QString &identifier);
    QStringList providerIdentifiers() const;

    // Filters the URL, strips query and fragment, and asks the providers.
    // Sets request->filteredUrl. True when a provider answered.
    bool handle(EngineResourceRequest *request, EngineResourceResponse *response) const;

    static QString stripQueryAndFragment(const QString &url);

private:
    struct Entry
    {
        EngineResourceProvider *provider;
        int order;
        QString identifier;
        std::shared_ptr<EngineResourceProvider> owned;
    };
    mutable std::shared_mutex m_lock;
    UrlFilter m_filter;
    std::vector<Entry> m_providers;
};

using EngineResourceManagerPtr = std::shared_ptr<EngineResourceManager>;
