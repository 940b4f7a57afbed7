#ifndef USERINFO_H
#define USERINFO_H

#include <QJsonObject>
#include <QString>

// The signed-in teacher, filled from the data of a sign-in reply.
class UserInfo
{
public:
    // Refills every field from the reply, except loginName and
    // matrixDataLoaded, which the reply does not carry. False when a number
    // of the reply does not fit: the reply is malformed.
    bool fromJson(const QJsonObject &data);

    int teacherId = -1;
    int answering_status = 0;
    int qc_role_id = 0;
    int team_manage_auth = 0;
    int counselor_role_id = 0;
    QString loginName;
    QString name_chinese;
    QString phone;
    QString apiKey;
    QString role_id;
    QString alias;
    QString weixin_id;
    QString nickname;
    QString wx_phone;
    QString head_img_url;
    QString qrcode;
    bool onlineInfoEmpty = false;
    bool matrixLoggedIn = false;
    bool matrixDataLoaded = false;
};

#endif // USERINFO_H
