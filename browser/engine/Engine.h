#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class EngineResourceServer;
class QWebEngineProfile;

// What the engine is started with.
struct EngineSettings
{
    QString apiHost;          // pages live at https://<apiHost>/...
    QUrl apiBase;             // where the API host's requests really go
    QString helperPath;       // the engine's child-process program
    QString userAgent;
    QString locale = QStringLiteral("zh-CN");
    QString acceptLanguage = QStringLiteral("zh-CN");
    QStringList switches;     // further Chromium switches ("--name[=value]")
};

// Starts the browser engine once per process: the resource server for the API
// host, the engine's switches and child-process program, and the profile that
// every browser uses (session cookies only, the query bridge in every frame).
class Engine
{
public:
    // Must run before the first browser exists. False when the resource
    // server cannot start; calling it again after success does nothing.
    static bool initialize(const EngineSettings &settings);
    static bool isInitialized();
    static QWebEngineProfile *profile();
    static EngineResourceServer *resourceServer();
    static QString apiHost();

    // Whether an OpenGL renderer (GL_RENDERER) draws on the processor: no
    // graphics card at work (Mesa's llvmpipe, softpipe and swrast, Windows'
    // own renderers).
    static bool isSoftwareRenderer(const QString &glRenderer);
    // Whether the program's OpenGL draws on the processor (or there is none).
    static bool openGlIsSoftware();
};
