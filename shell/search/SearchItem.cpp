#include "SearchItem.h"

#include <QJsonValue>
#include <QVariant>

namespace {
int number(const QJsonValue &value)
{
    return int(value.toVariant().toDouble());
}
} // namespace

SearchItem SearchItem::fromJson(const QJsonObject &object)
{
    SearchItem item;
    item.stu_id = number(object.value(QStringLiteral("stu_id")));
    item.class_id = number(object.value(QStringLiteral("class_id")));
    item.stu_name = object.value(QStringLiteral("stu_name")).toString();
    item.class_name = object.value(QStringLiteral("class_name")).toString();
    item.nickname = object.value(QStringLiteral("nickname")).toString();
    item.username = object.value(QStringLiteral("username")).toString();
    item.display_name = object.value(QStringLiteral("display_name")).toString();
    item.head_img_url = object.value(QStringLiteral("head_img_url")).toString();
    return item;
}
