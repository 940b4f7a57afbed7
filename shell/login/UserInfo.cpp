/*
 * Reads a teacher's record from a JSON object into UserInfo. Three ids arrive as text and go
 * through numberFromText with a fallback for each field. Two arrive as JSON numbers, and the rest
 * are copied as strings, which are empty when a field is missing or is not text. onlineInfo is
 * kept only as two flags.
 */
#include "UserInfo.h"

#include <QJsonValue>

namespace {
// A number sent as text, truncated toward zero; fallback when the value is
// missing or not text.
int numberFromText(const QJsonValue &value, int fallback)
{
    if (!value.isString())
        return fallback;
    // Text that is no number gives 0, not the fallback: " 12.9 " gives 12, "-3.7" gives -3, "abc"
    // gives 0.
    return int(value.toString().trimmed().toDouble());
}

int number(const QJsonValue &value)
{
    // A missing or non-number value reads as 0; 3.8 reads as 3.
    return int(value.toDouble(0));
}
} // namespace

void UserInfo::fromJson(const QJsonObject &data)
{
    // The fallback -1 marks a missing id, and MainWindow::user() takes this record only when
    // teacherId is above 0.
    teacherId = numberFromText(data.value(QStringLiteral("teacherId")), -1);
    answering_status = numberFromText(data.value(QStringLiteral("answering_status")), 0);
    qc_role_id = numberFromText(data.value(QStringLiteral("qc_role_id")), 0);
    team_manage_auth = number(data.value(QStringLiteral("team_manage_auth")));
    counselor_role_id = number(data.value(QStringLiteral("counselor_role_id")));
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
}
