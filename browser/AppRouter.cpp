/*
 * Sets up a shared resource manager for the browsers and the URL filter it uses. The filter
 * rewrites page addresses on the API host onto files of the front-end bundle. A zip-backed
 * provider serves that bundle, and further providers can be added to the same manager under names.
 */
#include "AppRouter.h"

#include "Deployment.h"
#include "Engine.h"
#include "KivApp.h"
#include "EngineArchiveProvider.h"
#include "SimpleHandler.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
QString uploadHost()
{
    return Deployment::uploadHost();
}
}

AppRouter::AppRouter() : m_resourceManager(std::make_shared<EngineResourceManager>())
{
}

QString AppRouter::rootUrl()
{
    return QStringLiteral("https://") + Engine::apiHost();
}

void AppRouter::setupResourceManager(SimpleHandler *handler, const QString &bundlePath)
{
    if (!handler)
        return;
    // The filter and manager are installed even when the bundle file turns out to be missing
    // below; only the bundle provider is then left out.
    m_resourceManager->setUrlFilter(&AppRouter::filterUrl);
    m_client = handler;
    handler->setResourceManager(m_resourceManager);
    QString path = bundlePath;
    if (path.isEmpty()) {
        const QString appDir = KivApp::instance() ? KivApp::instance()->appDir()
                                                  : QCoreApplication::applicationDirPath() + QLatin1Char('/');
        path = appDir + QStringLiteral("web_content/pavik_web.zip");
    }
    if (!QFileInfo(path).isFile())
        return;
    // The provider is given rootUrl() plus "/" as its address prefix and the zip at path as its
    // source.
    auto *archive = new EngineArchiveProvider(rootUrl() + QLatin1Char('/'), path, QString());
    m_resourceManager->addProvider(archive, 0, QStringLiteral("provider_index"), true);
}

void AppRouter::addProvider(const QString &name, EngineResourceProvider *provider)
{
    m_resourceManager->addProvider(provider, 0, QStringLiteral("provider_") + name);
}

QString AppRouter::filterUrl(const QString &url)
{
    const QString h = rootUrl();
    // Addresses off the API host pass through untouched. The checks below run in order and the
    // first match decides.
    if (!url.startsWith(h))
        return url;
    static const char *const unchanged[] = {"/api/", "/frontend/", "/log/", "/ipc/"};
    for (const char *path : unchanged) {
        if (url.startsWith(h + QLatin1String(path)))
            return url;
    }
    if (url.startsWith(h + QStringLiteral("/static/"))) {
        QString filtered = url;
        // Example: h + "/static/js/a.js" becomes h + "/frontend/oa_web/static/js/a.js", inserted
        // right after the root.
        return filtered.insert(h.size(), QStringLiteral("/frontend/oa_web"));
    }
    if (url.startsWith(h + QLatin1Char('/') + uploadHost()))
        return url;
    if (url.startsWith(h + QStringLiteral("/matrix")))
        return h + QStringLiteral("/frontend/matrix_web/index.html");
    if (url.startsWith(h + QStringLiteral("/moment")))
        return h + QStringLiteral("/frontend/matrix_moments/index.html");
    // Any other address on the host, such as h + "/course/3", is served the main front end's
    // index.html.
    return h + QStringLiteral("/frontend/oa_web/index.html");
}
