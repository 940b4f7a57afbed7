#include "VersionInfo.h"

#include <QJsonValue>

void VersionInfo::fromJson(const QJsonObject &object)
{
    version = KivVersion(object.value(QStringLiteral("version_code")).toString());
    version_info = object.value(QStringLiteral("version_info")).toString();
    http_url = object.value(QStringLiteral("http_url")).toString();
    http_zip_url = object.value(QStringLiteral("http_zip_url")).toString();
    optional = int(object.value(QStringLiteral("optional")).toDouble(0));
}
