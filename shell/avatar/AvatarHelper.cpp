/*
 * Sends the teacher's new phone number as a form post and turns the reply with the matching
 * request id into modifyPhoneFinished. requestId ties the request to its reply and keeps a second
 * change from starting while one is pending.
 */
#include "AvatarHelper.h"

#include "Global.h"
#include "KivNetwork.h"
#include "UserInfo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QVariant>

namespace {
const char kAlterPhonePath[] = "/api/rurudi/userinfo/alterphonenum";
} // namespace

AvatarHelper::AvatarHelper(KivNetwork *network, QObject *parent)
    : ApiHelper(network, parent)
{
}

int AvatarHelper::modifyPhone(const UserInfo *user, const QString &phone)
{
    // Only a requestId above zero counts as pending. A post that failed leaves it at zero or
    // below, so a new change may start.
    if (requestId > 0 || !user)
        return -1;
    const QJsonObject params{
        {QStringLiteral("apiKey"), user->apiKey},
        {QStringLiteral("query"),
         QJsonObject{{QStringLiteral("user_name"), user->loginName}, {QStringLiteral("phone"), phone}}},
    };
    // The form has one field, params, holding compact JSON of the form
    // {"apiKey":…,"query":{"user_name":…,"phone":…}}, percent-encoded.
    const QByteArray body = QByteArrayLiteral("params=")
        + QUrl::toPercentEncoding(QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)));
    KivNetwork *queue = network();
    requestId = queue ? queue->post(apiUrl(kAlterPhonePath), body) : -1;
    return requestId < 1 ? -2 : requestId;
}

bool AvatarHelper::isOwnRequest(int id) const
{
    return id == requestId;
}

void AvatarHelper::handleReply(int id, bool ok, const QString &errorString, const QJsonValue &data)
{
    if (id < 1 || id != requestId)
        return;
    // Cleared before emitting, so a slot may start the next change at once; replies with other ids
    // are ignored.
    requestId = -1;
    if (!ok) {
        emit modifyPhoneFinished(0, errorString, QString());
        return;
    }
    const QJsonValue phone = data.toObject().value(QStringLiteral("phone"));
    if (phone.isNull()) {
        emit modifyPhoneFinished(0, QStringLiteral("系统错误"), QString());
        return;
    }
    emit modifyPhoneFinished(1, errorString, phone.toVariant().toString());
}
