/*
 * Turns raw HTTP replies from a KivNetwork into an ok flag, an error text and a JSON data value
 * for subclasses. The constructor connects the network's httpRawReply signal. Each reply is
 * offered to isOwnRequest(), read by parseReply() and passed to handleReply(). The base versions
 * claim every request and do nothing with the outcome, so a subclass overrides them to act on its
 * own replies.
 */
#include "ApiHelper.h"

#include "KivNetwork.h"
#include "KivNetworkErrorText.h"
#include "KivReplyLimit.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QtGlobal>

ApiHelper::ApiHelper(KivNetwork *network, QObject *parent)
    : QObject(parent)
    , m_network(network)
{
    // UniqueConnection keeps a second connect of the same pair from delivering each reply twice.
    if (m_network)
        connect(m_network, &KivNetwork::httpRawReply, this, &ApiHelper::onHttpRawReply,
                Qt::UniqueConnection);
}

ApiHelper::~ApiHelper()
{
    // The QPointer is null when the network was destroyed first; there is then nothing to
    // disconnect.
    if (m_network)
        disconnect(m_network, &KivNetwork::httpRawReply, this, &ApiHelper::onHttpRawReply);
}

QString ApiHelper::errorString() const
{
    return QStringLiteral("No Error");
}

bool ApiHelper::isOwnRequest(int) const
{
    return true;
}

void ApiHelper::handleReply(int, bool, const QString &, const QJsonValue &)
{
}

void ApiHelper::onHttpRawReply(int code, int rid, QByteArray ba)
{
    // Only a signal from a KivNetwork is handled; a direct call has no sender and is ignored.
    if (!qobject_cast<KivNetwork *>(sender()))
        return;
    if (!isOwnRequest(rid))
        return;

    QString error;
    QJsonValue data;
    const bool ok = parseReply(code, ba, &error, &data);
    handleReply(rid, ok, error, data);
}

bool ApiHelper::parseReply(int code, const QByteArray &ba, QString *errorString, QJsonValue *data)
{
    bool ok = false;
    QString error;
    // A reply cut off at the size bound gets its own message naming the bound, not the generic
    // status text.
    if (code == KivNetwork::kStatusTooLarge) {
        qCritical() << "HTTP Response Error: reply beyond" << KivReplyLimit::text(KivReplyLimit::ApiReply);
        error = QStringLiteral("网络异常!回复过大（超过 %1）").arg(KivReplyLimit::text(KivReplyLimit::ApiReply));
    } else if (code != 200) {
        qCritical() << "HTTP Response Error: " << code;
        error = KivNetworkErrorText::forStatus(code);
    } else {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(ba, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            qCritical() << "QJsonParseError:" << parseError.errorString() << ba.size() << "bytes";
            error = KivNetworkErrorText::unreadable();
        } else {
            const QJsonObject object = doc.object();
            // A JSON array also lands here, since object() of a non-object document is empty, as
            // is {}.
            if (object.isEmpty()) {
                qCritical() << "reply is no JSON object:" << ba.size() << "bytes";
                error = KivNetworkErrorText::unreadable();
            } else {
                // An envelope with "status" is read as a bool; otherwise "stat" must be 1. For
                // example {"stat":1,"data":[]} gives ok true and an empty error.
                if (object.contains(QStringLiteral("status")))
                    ok = object.value(QStringLiteral("status")).toBool(false);
                else
                    ok = object.value(QStringLiteral("stat")).toInt(0) == 1;
                error = object.value(QStringLiteral("msg")).toString();
                *data = object.value(QStringLiteral("data"));
                // A failure without "msg" takes a string "data" as its text:
                // {"status":false,"data":"expired"} reports "expired".
                if (!ok && error.isEmpty() && data->isString())
                    error = data->toString();
            }
        }
    }
    *errorString = error;
    return ok;
}
