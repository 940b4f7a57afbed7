/*
 * Fills in the description of the running program at construction: the passed identifiers and
 * keys, a user-agent string and a platform string built from QSysInfo, and a fresh device id.
 */
#include "KivAppInfo.h"

#include "KivUtils.h"

#include <QDateTime>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QThread>

KivAppInfo::KivAppInfo(const QString &name, const QString &version, int logAppId,
                       const QString &logAppKey, int uploadAppId, const QString &uploadSignKey,
                       const QString &serverListUrl)
    : logAppId(logAppId)
    , logAppKey(logAppKey)
    , uploadAppId(uploadAppId)
    , uploadSignKey(uploadSignKey)
    , serverListUrl(serverListUrl)
    , name(name)
    , version(version)
{
    userAgent = makeUserAgent(name, version);
    typeCode = QStringLiteral("9");
    // Product name, build CPU architecture and running CPU architecture joined by underscores.
    platform = QSysInfo::prettyProductName() + QLatin1Char('_') + QSysInfo::buildCpuArchitecture()
        + QLatin1Char('_') + QSysInfo::currentCpuArchitecture();
    deviceId = makeDeviceId();
}

QString KivAppInfo::makeUserAgent(const QString &name, const QString &version)
{
    // Qt's version comes from qVersion(), the runtime library, not the headers built against.
    return QStringLiteral("Velmora %1/%2 QT/%3 (%4;%5 %6;%7)")
        .arg(name)
        .arg(version)
        .arg(QString::fromLatin1(qVersion()))
        .arg(QSysInfo::prettyProductName())
        .arg(QSysInfo::kernelType())
        .arg(QSysInfo::kernelVersion())
        .arg(QSysInfo::currentCpuArchitecture());
}

QString KivAppInfo::makeDeviceId()
{
    // Fallback when the system reports no network interface.
    QString address = QStringLiteral("00:11:22:33:44:55");
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    if (!interfaces.isEmpty())
        address = interfaces.first().hardwareAddress();
    // The thread id is truncated to int; with the millisecond time it makes successive calls
    // differ.
    const int threadId = int(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    return hashId(QStringLiteral("%1%2%3").arg(address).arg(threadId).arg(QDateTime::currentMSecsSinceEpoch()));
}
