#ifndef JSINVOKEAVPLAYER_H
#define JSINVOKEAVPLAYER_H

#include "AVPlayerForm.h"
#include "CefJSQueryHandler.h"

#include <QObject>
#include <QPointer>
#include <QString>

// Plays the video that a page asks for with "open_video_play_box"
// ({"url": "...", "title": "..."}, the title optional) in the player window. The page dispatcher creates the one
// handler on the first such message (see registerHandler) and deletes it when
// the last browser has gone. Pages are never answered.
class JSInvokeAVPlayer : public QObject, public CefJSQueryHandler::JSQueryDelegate
{
    Q_OBJECT
public:
    static constexpr const char *kMessageName = "open_video_play_box";

    JSInvokeAVPlayer();
    ~JSInvokeAVPlayer() override;

    // Lets the page dispatcher make the handler on the message's first query.
    // Called once at start-up.
    static void registerHandler();

    // Takes a query whose data carries a non-empty string "url" (true) and
    // plays it right after; refuses any other query (false). When a video is
    // playing, the teacher is asked first whether to replace it.
    bool onQuery(EngineBrowser *browser, qint64 queryId, const QString &name, const QJsonObject &data,
                 const EngineQueryCallbackPtr &callback) override;
    void onQueryCanceled(qint64 queryId) override;

    AVPlayerForm *playerForm() const { return m_form; }
    qint64 queryId() const { return m_queryId; }
    bool isBusy() const { return m_busy; }

public slots:
    void onResourcePlayFinished(bool ok, const QString &text);

private:
    void playUrl(const QString &url, const QString &title);

    QPointer<AVPlayerForm> m_form;
    int m_browserId = -1;
    qint64 m_queryId = -1;
    bool m_busy = false;
};

#endif // JSINVOKEAVPLAYER_H
