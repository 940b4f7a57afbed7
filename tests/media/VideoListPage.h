#pragma once

// The demo bundle's video list in a view of its own, with the engine and the
// resource routing set up as the program does at start-up: the page that
// opens the media tools through its page messages.

#include "AppRouter.h"
#include "Engine.h"
#include "EngineBrowser.h"
#include "EngineView.h"
#include "ScriptAnswer.h"
#include "SimpleHandler.h"
#include "WebView.h"

#include <QDebug>
#include <QSharedPointer>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWidget>

class VideoListPage
{
public:
    // Starts the engine against the demo school; the page-message handlers
    // are registered between this and show(), as at start-up.
    bool start(QObject *owner, const QString &host, const QUrl &apiBase)
    {
        EngineSettings settings;
        settings.apiHost = host;
        settings.apiBase = apiBase;
        settings.helperPath = QStringLiteral(KIV_APP_DIR "/pavik_helper");
        if (!Engine::initialize(settings))
            return false;
        handler = new SimpleHandler(owner);
        router.setupResourceManager(handler, QStringLiteral(KIV_APP_DIR "/web_content/pavik_web.zip"));
        return true;
    }

    // Shows the video list and waits for its two demo videos.
    bool show(const QString &host)
    {
        window = new QWidget;
        window->resize(900, 600);
        view = new WebView(window);
        view->resize(900, 600);
        window->show();
        QSignalSpy created(view, &WebView::webviewCreated);
        view->openUrl(QStringLiteral("https://%1/daily_tools/video_list").arg(host), true);
        return created.wait(20000)
               && QTest::qWaitFor(
                   [&] { return js("document.querySelectorAll('#video-list button.play').length").toInt() == 2; },
                   20000);
    }

    // The window first, then the handler: it releases the handlers it made,
    // and with them their windows.
    void close()
    {
        delete window;
        window = nullptr;
        view = nullptr;
        delete handler;
        handler = nullptr;
    }

    // The result of a script in the page. A script the page has not answered
    // in time gives an invalid value; its answer may still come later, so
    // it is written to a place of its own, never to this call's frame.
    QVariant js(const QString &script) const
    {
        bool answered = false;
        const QVariant value = scriptAnswer(view->view()->browser(), script, 15000, &answered);
        if (!answered)
            qWarning() << "script did not finish:" << script;
        return value;
    }

    SimpleHandler *handler = nullptr;
    AppRouter router;
    QWidget *window = nullptr;
    WebView *view = nullptr;
};
