#include "Engine.h"

#include "Deployment.h"

#include "EngineBrowser.h"
#include "EngineClient.h"
#include "EngineMessageRouter.h"
#include "EngineResourceServer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <algorithm>

namespace {
// Both belong to the application object and go with it.
QPointer<EngineResourceServer> g_server;
QPointer<QWebEngineProfile> g_profile;
bool g_initialized = false;
QString g_apiHost;

// When a connection breaks half-way the engine may start the download afresh
// on its own: it asks for it again under the same id with a new item, and the
// first one is never told and stays "in progress". Such an item must go while
// the profile lives (going with the profile, it reaches for it when already
// gone): it goes once its successor has ended (going earlier, it would cancel
// the successor), or as the program quits. The last item of an id is the
// engine's own and goes with the profile.
bool isUnderWay(const QWebEngineDownloadItem *item)
{
    // an interrupted item is not "finished" to the engine (it could resume it)
    return item->state() == QWebEngineDownloadItem::DownloadInProgress;
}

void dropStaleDownloads(QWebEngineProfile *profile, bool quitting)
{
    const auto items = profile->findChildren<QWebEngineDownloadItem *>(QString(), Qt::FindDirectChildrenOnly);
    QHash<quint32, QWebEngineDownloadItem *> latest;
    for (QWebEngineDownloadItem *item : items)
        latest.insert(item->id(), item); // children keep the order they came in
    for (QWebEngineDownloadItem *item : items) {
        QWebEngineDownloadItem *last = latest.value(item->id());
        if (item != last && isUnderWay(item) && (quitting || !isUnderWay(last)))
            item->deleteLater();
    }
}

void installDownloads(QWebEngineProfile *profile)
{
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, profile,
                     [profile] { dropStaleDownloads(profile, true); });
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, [profile](QWebEngineDownloadItem *item) {
        QObject::connect(item, &QWebEngineDownloadItem::stateChanged, profile,
                         [profile] { dropStaleDownloads(profile, false); });
        auto *browser = qobject_cast<EngineBrowser *>(item->page());
        if (!browser || !browser->client())
            return;
        QPointer<EngineBrowser> owner(browser);
        browser->client()->onBeforeDownload(browser, item);
        QObject::connect(item, &QWebEngineDownloadItem::stateChanged, item, [owner, item] {
            if (owner && owner->client())
                owner->client()->onDownloadUpdated(owner, item);
        });
    });
}
}

bool Engine::initialize(const EngineSettings &settings)
{
    if (g_initialized)
        return true;
    auto *server = new EngineResourceServer(settings.apiHost, settings.apiBase, QCoreApplication::instance());
    if (!server->start()) {
        delete server;
        return false;
    }
    g_server = server;
    g_initialized = true;
    g_apiHost = settings.apiHost;

    QStringList flags;
    const QByteArray existing = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").trimmed();
    if (!existing.isEmpty())
        flags << QString::fromLocal8Bit(existing);
    // Further certificates the caller trusts by their key join the resource
    // server's own in one switch: Chromium keeps only the last of a repeated
    // switch, which would drop the server's and fail every page of the site.
    const QString pins = QStringLiteral("--ignore-certificate-errors-spki-list=");
    QStringList switches = server->chromiumSwitches();
    for (const QString &s : settings.switches) {
        const auto own = std::find_if(switches.begin(), switches.end(),
                                      [&pins](const QString &t) { return t.startsWith(pins); });
        if (s.startsWith(pins) && own != switches.end())
            *own += QLatin1Char(',') + s.mid(pins.size());
        else
            switches << s;
    }
    flags << switches;
    // Every module is a page of the one front-end site: its pages share a
    // renderer instead of starting one each.
    flags << QStringLiteral("--process-per-site");
    // Where OpenGL draws on the processor anyway (no graphics card: a
    // virtual machine, a remote desktop), the views put the pages on screen
    // through Qt Quick's software scene graph: no OpenGL context, frame
    // buffer and textures per view in the program, whose pages the engine
    // composites on the processor as the software OpenGL would have. The
    // engine never offers WebGL on a software OpenGL, so pages lose
    // nothing; with a graphics card everything stays as it is.
    // QT_QUICK_BACKEND set beforehand is kept.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && openGlIsSoftware())
        qputenv("QT_QUICK_BACKEND", "software");
    if (!settings.locale.isEmpty())
        flags << QStringLiteral("--lang=%1").arg(settings.locale);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(QLatin1Char(' ')).toLocal8Bit());
    if (!settings.helperPath.isEmpty() && QFileInfo(settings.helperPath).isExecutable())
        qputenv("QTWEBENGINEPROCESS_PATH", QFile::encodeName(settings.helperPath));

    // Off the record, as the engine runs without a cache folder: nothing of a
    // session (cookies, storage, cache) outlives the program.
    QWebEngineProfile *p = new QWebEngineProfile(QCoreApplication::instance());
    g_profile = p;
    p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // the resource server serves only requests that carry its secret
    p->setUrlRequestInterceptor(server->requestInterceptor());
    if (!settings.userAgent.isEmpty())
        p->setHttpUserAgent(settings.userAgent);
    if (!settings.acceptLanguage.isEmpty())
        p->setHttpAcceptLanguage(settings.acceptLanguage);
    QWebEngineSettings *s = p->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, true);
    // Addresses of other programs are never handed to the desktop.
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);

    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("kiv-bridge"));
    bridge.setSourceCode(EngineMessageRouter::pageScript());
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(true);
    p->scripts()->insert(bridge);

    installDownloads(p);
    return true;
}

bool Engine::isSoftwareRenderer(const QString &glRenderer)
{
    const QString name = glRenderer.toLower();
    for (const char *software : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swr (", "lavapipe",
                                 "gdi generic", "microsoft basic render driver"}) {
        if (name.contains(QLatin1String(software)))
            return true;
    }
    return false;
}

bool Engine::openGlIsSoftware()
{
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface))
        return true;
    const auto *renderer = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const QString name = QString::fromLatin1(renderer ? renderer : "");
    context.doneCurrent();
    return isSoftwareRenderer(name);
}

bool Engine::isInitialized()
{
    return g_initialized;
}

QWebEngineProfile *Engine::profile()
{
    return g_initialized ? g_profile.data() : QWebEngineProfile::defaultProfile();
}

EngineResourceServer *Engine::resourceServer()
{
    return g_server;
}

QString Engine::apiHost()
{
    return g_initialized ? g_apiHost : Deployment::apiHost();
}
