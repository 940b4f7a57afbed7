#ifndef VERSIONINFO_H
#define VERSIONINFO_H

#include "KivVersion.h"

#include <QJsonObject>
#include <QString>

// One entry of the version-check reply.
class VersionInfo
{
public:
    // false when a number of the entry does not fit: the reply is malformed
    bool fromJson(const QJsonObject &object);

    KivVersion version{QString()};
    QString version_info;
    QString http_url;
    QString http_zip_url;
    int optional = 0;
};

#endif // VERSIONINFO_H
