#include "UserInfo.h"

#include "KivNumber.h"

#include <QJsonValue>

namespace {
// A number sent as text, truncated toward zero: fallback when the value is
// missing or not text, 0 when the text is no number; false when the number
// does not fit.
bool numberFromText(const QJsonValue &value, int fallback, int *out)
{
    *out = fallback;
    if (!value.isString())
        return true;
    double number = 0;
    if (!KivNumber::textToDouble(value.toString(), &number)) {
        *out = 0;
        return true;
    }
    return KivNumber::toInt(number, out);
}

// A JSON number, 0 when missing or of another type; false when it does not fit.
bool number(const QJsonValue &value, int *out)
{
    *out = 0;
    return !value.isDouble() || KivNumber::toInt(value.toDouble(), out);
}
} // namespace

bool UserInfo::fromJson(const QJsonObject &data)
{
    bool ok = numberFromText(data.value(QStringLiteral("teacherId")), -1, &teacherId);
    ok = numberFromText(data.value(QStringLiteral("answering_status")), 0, &answering_status) && ok;
    ok = numberFromText(data.value(QStringLiteral("qc_role_id")), 0, &qc_role_id) && ok;
    ok = number(data.value(QStringLiteral("team_manage_auth")), &team_manage_auth) && ok;
    ok = number(data.value(QStringLiteral("counselor_role_id")), &counselor_role_id) && ok;
    name_chinese = data.value(QStringLiteral("name_chinese")).toString();
    phone = data.value(QStringLiteral("phone")).toString();
    apiKey = data.value(QStringLiteral("apiKey")).toString();
    role_id = data.value(QStringLiteral("role_id")).toString();
    alias = data.value(QStringLiteral("alias")).toString();
    weixin_id = data.value(QStringLiteral("weixin_id")).toString();
    nickname = data.value(QStringLiteral("nickname")).toString();
    wx_phone = data.value(QStringLiteral("wx_phone")).toString();
    head_img_url = data.value(QStringLiteral("head_img_url")).toString();
    qrcode = data.value(QStringLiteral("qrcode")).toString();
    const QString onlineInfo = data.value(QStringLiteral("onlineInfo")).toString();
    onlineInfoEmpty = onlineInfo.isEmpty();
    matrixLoggedIn = onlineInfo.contains(QStringLiteral("已登录"));
    return ok;
}
