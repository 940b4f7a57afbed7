#include "BrowserApp.h"

#include <QByteArray>

QStringList BrowserApp::switches()
{
    // No Flash plug-in ships: the switches are passed for compatibility and
    // simply find no plug-in file.
    return {
        QStringLiteral("--ppapi-flash-version=32_0_0_114"),
        QStringLiteral("--ppapi-flash-path=pepflashplayer32_32_0_0_114.dll"),
        QStringLiteral("--no-proxy-server"),
        QStringLiteral("--allow-running-insecure-content"),
    };
}

void BrowserApp::onBeforeCommandLineProcessing(const QString &processType, QStringList &commandLine) const
{
    Q_UNUSED(processType) // every process type gets the same switches
    commandLine.append(switches());
}

void BrowserApp::applyToEngine(const QStringList &extraSwitches) const
{
    const QString current = QString::fromLocal8Bit(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")).trimmed();
    QStringList flags;
    if (!current.isEmpty())
        flags.append(current);
    onBeforeCommandLineProcessing(QString(), flags);
    flags.append(extraSwitches);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(QLatin1Char(' ')).toLocal8Bit());
}
