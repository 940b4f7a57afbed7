#pragma once

// Helpers of the benchmarks that run each side in a fresh process of their
// own program: turning the event loop until something holds, the
// environment of a fresh HOME, and a child of this program started against
// the demo school with settings of its own.

#include "DemoServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <vector>

// Runs the event loop until done() holds or the time is up.
inline bool benchWaitFor(const std::function<bool()> &done, int msec)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > msec)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The system environment with HOME and the runtime folder moved to home.
inline QProcessEnvironment benchFreshHome(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    return env;
}

// Runs this program with args in a fresh HOME whose settings point at the
// demo school; its standard output, empty when it did not finish in time.
inline QByteArray benchRunChild(const QStringList &args, const DemoServer &server, int msec = 180000)
{
    QTemporaryDir home;
    QDir().mkpath(home.path() + QStringLiteral("/pavik"));
    const QString ini = home.path() + QStringLiteral("/pavik/pavik.ini");
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly))
        return QByteArray();
    file.write("[app]\napp.multi=0\n");
    file.close();
    server.writeSettings(ini);
    QProcess child;
    child.setProcessEnvironment(benchFreshHome(home.path()));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(msec)) {
        child.kill();
        child.waitForFinished(3000);
        return QByteArray();
    }
    return child.readAllStandardOutput();
}

inline double benchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
