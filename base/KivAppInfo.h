#pragma once

#include <QString>

// Describes the running program to the back end. Fields are read directly.
class KivAppInfo
{
public:
    KivAppInfo(const QString &name, const QString &version, int logAppId, const QString &logAppKey,
               int uploadAppId, const QString &uploadSignKey, const QString &serverListUrl);

    // "Velmora name/version QT/qt (product;kernel kernelVersion;cpu)".
    static QString makeUserAgent(const QString &name, const QString &version);
    // A new id at every call: hash of the first interface's hardware
    // address, the thread id and the current time.
    static QString makeDeviceId();

    QString platform;
    QString typeCode;
    QString installationId;
    QString deviceId;
    int logAppId = 0;
    int logLevel = 0;
    QString logAppKey;
    int uploadAppId = 0;
    QString uploadSignKey;
    QString serverListUrl;
    QString name;
    QString version;
    QString userAgent;
};
