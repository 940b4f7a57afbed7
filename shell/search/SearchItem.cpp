/*
 * Builds a SearchItem from one row of either search's reply, reading each field from the key of
 * the same name.
 */
#include "SearchItem.h"

#include "KivNumber.h"

#include <QJsonValue>

namespace {
// a number or numeric text; 0 when it is neither or does not fit
int number(const QJsonValue &value)
{
    int n = 0;
    // n starts at 0, so if the call leaves n unwritten the id is 0.
    KivNumber::jsonToInt(value, &n, true);
    return n;
}
} // namespace

SearchItem SearchItem::fromJson(const QJsonObject &object)
{
    SearchItem item;
    item.stu_id = number(object.value(QStringLiteral("stu_id")));
    item.class_id = number(object.value(QStringLiteral("class_id")));
    // A missing or non-string key gives an empty string.
    item.stu_name = object.value(QStringLiteral("stu_name")).toString();
    item.class_name = object.value(QStringLiteral("class_name")).toString();
    item.nickname = object.value(QStringLiteral("nickname")).toString();
    item.username = object.value(QStringLiteral("username")).toString();
    item.display_name = object.value(QStringLiteral("display_name")).toString();
    item.head_img_url = object.value(QStringLiteral("head_img_url")).toString();
    return item;
}
