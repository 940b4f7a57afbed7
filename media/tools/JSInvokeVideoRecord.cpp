#include "JSInvokeVideoRecord.h"

#include "EngineBrowser.h"
#include "SimpleHandler.h"
#include "ToolAnswerAreaForm.h"

JSInvokeVideoRecord::JSInvokeVideoRecord() = default;

JSInvokeVideoRecord::~JSInvokeVideoRecord()
{
    // the panel has no parent: it goes with its handler
    delete m_panel;
}

void JSInvokeVideoRecord::registerHandler()
{
    CefJSQueryHandler::registerHandlerFactory(QString::fromLatin1(kMessageName),
                                              [] { return new JSInvokeVideoRecord; });
}

bool JSInvokeVideoRecord::onQuery(EngineBrowser *browser, qint64 queryId, const QString &name,
                                  const QJsonObject &data, const EngineQueryCallbackPtr &callback)
{
    Q_UNUSED(name)
    Q_UNUSED(data)
    Q_UNUSED(callback) // pages learn nothing back
    m_browser = browser;
    m_browserId = browser ? browser->identifier() : -1;
    m_queryId = queryId;
    if (m_panel) {
        m_panel->showNormal();
        m_panel->activateWindow();
        return true;
    }
    m_panel = new ToolAnswerAreaForm(nullptr, nullptr);
    connect(m_panel, &ToolAnswerAreaForm::refreshData, this, &JSInvokeVideoRecord::onRefreshData);
    connect(m_panel, &ToolAnswerAreaForm::closeRecordArea, this, &JSInvokeVideoRecord::onCloseRecordWidget);
    connect(m_panel, &ToolAnswerAreaForm::askStartVideoRecord, this, &JSInvokeVideoRecord::onBeginRecord);
    m_panel->show();
    return true;
}

void JSInvokeVideoRecord::onQueryCanceled(qint64 queryId)
{
    if (queryId != m_queryId || !m_panel)
        return;
    // The page is gone: nothing is refreshed there any more. The panel
    // closes as by its close button, so a take that runs is not lost
    // without asking; asked outside the engine's call.
    m_queryId = -1;
    m_browser = nullptr;
    m_browserId = -1;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_panel)
                m_panel->on_btnClose_clicked();
        },
        Qt::QueuedConnection);
}

void JSInvokeVideoRecord::onCloseRecordWidget()
{
    m_panel = nullptr;
    m_browserId = -1;
    m_queryId = -1;
}

void JSInvokeVideoRecord::onRefreshData()
{
    const QString script = QString::fromLatin1(kRefreshScript);
    if (m_browser)
        SimpleHandler::executeJavaScript(m_browser, script);
    emit refreshVideoList(script);
}

void JSInvokeVideoRecord::onBeginRecord(bool &ok)
{
    emit beginRecord(ok);
    if (ok)
        m_recordStarted = true;
}
