#include "AppRouter.h"

#include "Engine.h"
#include "EngineArchiveProvider.h"
#include "SimpleHandler.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
QString uploadHost()
{
    return QStringLiteral("upload.pavik.example");
}
}

AppRouter::AppRouter() : m_resourceManager(std::make_shared<EngineResourceManager>())
{
}

QString AppRouter::rootUrl()
{
    const QString host = Engine::apiHost();
    return QStringLiteral("https://") + (host.isEmpty() ? QStringLiteral("oa.pavik.example") : host);
}

void AppRouter::setupResourceManager(SimpleHandler *handler, const QString &bundlePath)
{
    if (!handler)
        return;
    m_resourceManager->setUrlFilter(&AppRouter::filterUrl);
    m_client = handler;
    handler->setResourceManager(m_resourceManager);
    const QString path = bundlePath.isEmpty()
                             ? QCoreApplication::applicationDirPath() + QStringLiteral("/web_content/pavik_web.zip")
                             : bundlePath;
    if (!QFileInfo(path).isFile())
        return;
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
    if (!url.startsWith(h))
        return url;
    static const char *const unchanged[] = {"/api/", "/frontend/", "/log/", "/ipc/"};
    for (const char *path : unchanged) {
        if (url.startsWith(h + QLatin1String(path)))
            return url;
    }
    if (url.startsWith(h + QStringLiteral("/static/"))) {
        QString filtered = url;
        return filtered.insert(h.size(), QStringLiteral("/frontend/oa_web"));
    }
    if (url.startsWith(h + QLatin1Char('/') + uploadHost()))
        return url;
    if (url.startsWith(h + QStringLiteral("/matrix")))
        return h + QStringLiteral("/frontend/matrix_web/index.html");
    if (url.startsWith(h + QStringLiteral("/moment")))
        return h + QStringLiteral("/frontend/matrix_moments/index.html");
    return h + QStringLiteral("/frontend/oa_web/index.html");
}
