#ifndef AVATARHELPER_H
#define AVATARHELPER_H

#include "ApiHelper.h"

#include <QString>

class KivNetwork;
class UserInfo;

// Changes the signed-in teacher's phone number on the school's user
// service. At most one change is pending.
class AvatarHelper : public ApiHelper
{
    Q_OBJECT
public:
    explicit AvatarHelper(KivNetwork *network, QObject *parent = nullptr);

    // The request id; -1 while a change is pending or without a user, -2
    // when the request was not queued.
    int modifyPhone(const UserInfo *user, const QString &phone);

    bool isOwnRequest(int requestId) const override;

    // The pending change's request id, -1 when none.
    int requestId = -1;

signals:
    // ok 1 with the number the service stored; ok 0 with the error text
    // and an empty number.
    void modifyPhoneFinished(int ok, QString message, QString phone);

protected:
    void handleReply(int requestId, bool ok, const QString &errorString,
                     const QJsonValue &data) override;
};

#endif // AVATARHELPER_H
