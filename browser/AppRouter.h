#pragma once

#include "EngineResourceManager.h"

#include <QString>

class SimpleHandler;

// Sets up the resource manager of every browser: the URL filter that maps the
// front end's page addresses onto files of the web bundle, the provider that
// serves the bundle, and further named providers (the native routes).
class AppRouter
{
public:
    AppRouter();

    // Installs the manager, the URL filter and, when the bundle file exists,
    // the bundle provider "provider_index" into handler. bundlePath defaults
    // to "web_content/pavik_web.zip" in the application directory.
    void setupResourceManager(SimpleHandler *handler, const QString &bundlePath = QString());
    // Adds a provider as "provider_" + name, asked after those added before.
    void addProvider(const QString &name, EngineResourceProvider *provider);
    EngineResourceManagerPtr resourceManager() const { return m_resourceManager; }

    // The page address that decides which provider answers a request.
    static QString filterUrl(const QString &url);
    // The API host's root URL without its final "/".
    static QString rootUrl();

private:
    EngineResourceManagerPtr m_resourceManager;
    SimpleHandler *m_client = nullptr;
};
