/*
 * Resolves each deployment address and key from the running KivApp's settings, falling back to a
 * built-in default. apiBase and helpUrl derive their defaults from apiHost, so setting api.host
 * alone moves them too.
 */
#include "Deployment.h"

#include "KivApp.h"
#include "KivConfig.h"

QString Deployment::setting(const QString &key, const QString &defaultValue)
{
    KivApp *app = KivApp::instance();
    // Before init() has made a config, or under a plain QApplication, every lookup gives its
    // default.
    if (!app || !app->config())
        return defaultValue;
    // Trimmed whether it comes from the file or is the default; a key present but empty yields the
    // default.
    return app->config()->value(key, defaultValue).trimmed();
}

QString Deployment::apiHost()
{
    return setting(QStringLiteral("api.host"), QStringLiteral("oa.pavik.example"));
}

QUrl Deployment::apiBase()
{
    return QUrl(setting(QStringLiteral("api.base"), QStringLiteral("https://") + apiHost()));
}

QString Deployment::uploadHost()
{
    return setting(QStringLiteral("upload.host"), QStringLiteral("upload.pavik.example"));
}

QString Deployment::uploadKey()
{
    return setting(QStringLiteral("upload.key"), QStringLiteral("pavik.upkey"));
}

QUrl Deployment::logCollector()
{
    return QUrl(setting(QStringLiteral("log.collector"), QStringLiteral("https://log.pavik.example")));
}

QUrl Deployment::helpUrl()
{
    return QUrl(setting(QStringLiteral("help.url"), QStringLiteral("https://") + apiHost() + QStringLiteral("/help")));
}

QString Deployment::uploadServerListUrl()
{
    return QStringLiteral("http://") + uploadHost() + QStringLiteral("/serverlist");
}
