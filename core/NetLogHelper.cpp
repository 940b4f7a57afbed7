/*
 * Posts usage-log batches to the collector and reports each upload's outcome. The three upload
 * methods choose a path with endpoint(), store it in m_url, then call upload(). upload() stamps
 * the headers with the values the last prepareSign() call set. Each reply ends in
 * onUploadLogsFinished, which emits uploadLogsFinished.
 */
#include "NetLogHelper.h"

#include "KivAccessManager.h"
#include "KivUtils.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const int logAppId = 5368824;
const QString logSignKey = QStringLiteral("5e0c9a7b13d4f2868ab1c0e3d7f95a24");

} // namespace

// One helper per process. The parent passed on the first call is used; parents passed on later
// calls are ignored.
NetLogHelper *NetLogHelper::instance(QObject *parent)
{
    static NetLogHelper *self = new NetLogHelper(parent);
    return self;
}

NetLogHelper::NetLogHelper(QObject *parent)
    : QObject(parent)
    , m_manager(new KivAccessManager(this))
{
}

void NetLogHelper::setCollector(const QUrl &base)
{
    m_collector = base;
}

// Must run before the first upload: every later request sends these values. The sign is the hex
// MD5 of appid, '&', the millisecond timestamp and the key, joined in that order.
void NetLogHelper::prepareSign()
{
    m_appid = QString::number(logAppId);
    m_key = logSignKey;
    m_timestamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    m_sign = QString::fromLatin1(
        QCryptographicHash::hash((m_appid + QLatin1Char('&') + m_timestamp + m_key).toUtf8(),
                                 QCryptographicHash::Md5)
            .toHex());
}

QString NetLogHelper::endpoint(int logType) const
{
    static const char *const paths[] = {"/appid/a.gif", "/appid/b.gif", "/appid/c.gif"};
    QString base = m_collector.toString(QUrl::StripTrailingSlash);
    return base + QLatin1String(paths[logType == 0 || logType == 1 ? logType : 2]);
}

void NetLogHelper::uploadDisplayLogs(const QString &content)
{
    m_url = endpoint(0);
    upload(content);
}

void NetLogHelper::uploadOperationLogs(const QString &content)
{
    m_url = endpoint(1);
    upload(content);
}

void NetLogHelper::uploadNetworkLogs(const QString &content)
{
    m_url = endpoint(2);
    upload(content);
}

// Posts to whatever m_url the caller last set, which is why each upload method assigns m_url right
// before calling this.
void NetLogHelper::upload(const QString &content)
{
    const QByteArray body = QByteArrayLiteral("content=") + content.toUtf8();
    QNetworkRequest request{QUrl(m_url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("X-Log-TimeStamp", m_timestamp.toUtf8());
    request.setRawHeader("X-Log-Sign", m_sign.toUtf8());
    request.setRawHeader("X-Log-Appid", m_appid.toUtf8());
    qDebug() << "timestamp" << m_timestamp << "sign" << m_sign << "appid" << m_appid;
    QNetworkReply *reply = m_manager->post(request, body);
    connect(reply, &QNetworkReply::finished, this, &NetLogHelper::onUploadLogsFinished);
}

void NetLogHelper::onUploadLogsFinished()
{
    // The slot is reached only from reply signals, but a null sender is still tolerated.
    QNetworkReply *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // The deletion waits for the event loop, so the reply's status and body can still be read
    // below.
    reply->deleteLater();
    // A reply with no HTTP status reads as 0 and so never counts as success.
    const int statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The collector has the batch only when its whole answer came and does
    // not say otherwise: a 200 whose connection dropped may have ended before
    // the batch was read, and one whose envelope reports a failure did not
    // keep it.
    const bool whole = reply->error() == QNetworkReply::NoError;
    const bool refused = whole && answerSaysFailure(reply->readAll());
    const bool result = statusCode == 200 && whole && !refused;
    if (statusCode == 200 && !whole)
        qDebug() << "log upload answered 200 but ended with" << reply->errorString();
    else if (statusCode == 200 && refused)
        qDebug() << "log upload answered 200 with a failure";
    emit uploadLogsFinished(result, statusCode);
    qDebug() << "log has been uploaded" << result;
}
