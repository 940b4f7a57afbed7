#include "JSInvokeAVPlayer.h"

#include "AVPlayerForm.h"
#include "EngineBrowser.h"
#include "GlobalUtils.h"
#include "LoadingDialog.h"
#include "StyledMessageBox.h"

#include <QDebug>
#include <QJsonObject>
#include <QTimer>

JSInvokeAVPlayer::JSInvokeAVPlayer()
    : m_form(new AVPlayerForm)
{
    connect(m_form, &AVPlayerForm::playFinished, this, &JSInvokeAVPlayer::onResourcePlayFinished);
}

JSInvokeAVPlayer::~JSInvokeAVPlayer()
{
    delete m_form; // its player ends the host
}

void JSInvokeAVPlayer::registerHandler()
{
    CefJSQueryHandler::registerHandlerFactory(QString::fromLatin1(kMessageName),
                                              [] { return new JSInvokeAVPlayer; });
}

bool JSInvokeAVPlayer::onQuery(EngineBrowser *browser, qint64 queryId, const QString &name,
                               const QJsonObject &data, const EngineQueryCallbackPtr &callback)
{
    Q_UNUSED(name)
    Q_UNUSED(callback) // pages learn nothing back
    m_browserId = browser ? browser->identifier() : -1;
    m_queryId = queryId;
    if (data.isEmpty()) {
        qDebug() << "data is null";
        return false;
    }
    if (!data.contains(QStringLiteral("url"))) {
        qDebug() << "don't include url";
        return false;
    }
    const QString url = data.value(QStringLiteral("url")).toString();
    qDebug() << "success";
    if (url.isEmpty())
        return false;
    // the video's title as the page shows it, when the page passes one
    const QString title = data.value(QStringLiteral("title")).toString();
    // The question and the start run from the event loop, not inside the
    // dispatcher's call: a modal box there would let the dispatcher (or the
    // page's browser) be torn down under its own call.
    QTimer::singleShot(0, this, [this, url, title] { playUrl(url, title); });
    return true;
}

void JSInvokeAVPlayer::onQueryCanceled(qint64 queryId)
{
    if (queryId == m_queryId && m_form) {
        m_browserId = -1;
        m_queryId = -1;
    }
}

void JSInvokeAVPlayer::onResourcePlayFinished(bool ok, const QString &text)
{
    Q_UNUSED(ok)
    Q_UNUSED(text)
    m_busy = false;
}

void JSInvokeAVPlayer::playUrl(const QString &url, const QString &title)
{
    const QPointer<JSInvokeAVPlayer> self(this);
    if (!m_form)
        return;
    if (m_busy) {
        const bool goOn = StyledMessageBox::confirm(QStringLiteral("提示"), QStringLiteral("正在播放数据，是否继续？"),
                                                    QStringLiteral("继续"), QStringLiteral("取消"));
        // the handler may have been released while the box was open
        if (!self || !m_form || !goOn)
            return;
        m_busy = false;
        m_form->stop();
        LoadingDialog::showLoading(500, nullptr);
        waitProcessingEvents(2000);
        LoadingDialog::hideLoading();
        if (!self || !m_form)
            return;
    }
    m_form->setUrl(url, title);
    m_form->hide();
    m_form->showNormal();
    if (m_form->play()) {
        m_busy = true;
        return;
    }
    m_busy = false;
    StyledMessageBox::showMessage(QStringLiteral("错误"), QStringLiteral("播放失败，请稍后重试"), 2,
                                  QStringLiteral("知道了"), QStringLiteral("取消"));
}
