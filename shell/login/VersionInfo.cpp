/*
 * Reads one version-check entry. The version code and the addresses are taken as text, and only
 * optional is checked.
 */
#include "VersionInfo.h"

#include "KivNumber.h"

#include <QJsonValue>

bool VersionInfo::fromJson(const QJsonObject &object)
{
    version = KivVersion(object.value(QStringLiteral("version_code")).toString());
    version_info = object.value(QStringLiteral("version_info")).toString();
    http_url = object.value(QStringLiteral("http_url")).toString();
    http_zip_url = object.value(QStringLiteral("http_zip_url")).toString();
    const QJsonValue flag = object.value(QStringLiteral("optional"));
    optional = 0;
    // A missing or non-number optional passes and stays 0. Only a number that KivNumber::toInt
    // rejects fails the entry.
    return !flag.isDouble() || KivNumber::toInt(flag.toDouble(), &optional);
}
