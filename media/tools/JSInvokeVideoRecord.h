#ifndef JSINVOKEVIDEORECORD_H
#define JSINVOKEVIDEORECORD_H

#include "CefJSQueryHandler.h"
#include "ToolAnswerAreaForm.h"

#include <QObject>
#include <QPointer>
#include <QString>

class EngineBrowser;


// Opens the recording panel for a page that sends "open_tool_video_record"
// and, after a take was uploaded, runs "showVideoList()" in that page. The
// page dispatcher creates the one handler on the first such message (see
// registerHandler). Pages are never answered.
class JSInvokeVideoRecord : public QObject, public CefJSQueryHandler::JSQueryDelegate
{
    Q_OBJECT

public:
    static constexpr const char *kMessageName = "open_tool_video_record";
    static constexpr const char *kRefreshScript = "showVideoList()";

    JSInvokeVideoRecord();
    ~JSInvokeVideoRecord() override;

    // Lets the page dispatcher make the handler on the message's first query.
    // Called once at start-up.
    static void registerHandler();

    // Shows the one panel (made on first use); always true.
    bool onQuery(EngineBrowser *browser, qint64 queryId, const QString &name, const QJsonObject &data,
                 const EngineQueryCallbackPtr &callback) override;
    // The kept query went away with its page (left or reloaded): the panel
    // closes as by its close button, asking first while a take runs; kept
    // open, it records on, and no page is refreshed after its upload.
    void onQueryCanceled(qint64 queryId) override;

    ToolAnswerAreaForm *panel() const { return m_panel; }
    qint64 queryId() const { return m_queryId; }
    int browserId() const { return m_browserId; }
    bool recordStarted() const { return m_recordStarted; }

signals:
    void beginRecord(bool &ok);
    void refreshVideoList(QString script);

public slots:
    void onCloseRecordWidget();
    void onRefreshData();
    void onBeginRecord(bool &ok);

private:
    QPointer<ToolAnswerAreaForm> m_panel;
    QPointer<EngineBrowser> m_browser;
    int m_browserId = -1;
    qint64 m_queryId = -1;
    bool m_recordStarted = false;
};

#endif // JSINVOKEVIDEORECORD_H
