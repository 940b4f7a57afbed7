#include "HelperProcess.h"

#include "BrowserApp.h"
#include "OtherApp.h"
#include "RenderApp.h"

#include <QCoreApplication>

#include <string>
#include <vector>

namespace {
const int kNotAChildProcess = -1;
}

namespace QtWebEngineCore {
// The engine's child-process entry, exported by the engine's core library.
int processMain(int argc, const char **argv);
}

QString HelperProcess::processType(const QStringList &arguments)
{
    // The engine's switches start with "--" (or "-"); "--" alone ends them,
    // and a switch given twice takes its last value.
    QString type;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--"))
            break;
        QString name = arg;
        if (name.startsWith(QLatin1String("--")))
            name.remove(0, 2);
        else if (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        else
            continue;
        const int eq = name.indexOf(QLatin1Char('='));
        if (name.left(eq) == QLatin1String("type"))
            type = eq < 0 ? QString(QLatin1String("")) : name.mid(eq + 1);
    }
    return type;
}

HelperProcess::Kind HelperProcess::kindOf(const QStringList &arguments)
{
    const QString type = processType(arguments);
    if (type.isNull())
        return Browser;
    return type == QLatin1String("renderer") ? Renderer : Other;
}

std::unique_ptr<EngineProcessApp> HelperProcess::createApp(Kind kind)
{
    switch (kind) {
    case Browser:
        return std::make_unique<BrowserApp>();
    case Renderer:
        return std::make_unique<RenderApp>();
    case Other:
        break;
    }
    return std::make_unique<OtherApp>();
}

int HelperProcess::run(int argc, const char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString type = processType(arguments);
    const std::unique_ptr<EngineProcessApp> app = createApp(kindOf(arguments));

    QStringList switches = arguments.mid(1);
    app->onBeforeCommandLineProcessing(type.isNull() ? QString() : type, switches);
    // The engine's child-process entry serves child processes only: given no
    // process type it would start a whole browser. A start without a type is
    // not a child process, and ends at once with -1.
    if (type.isNull())
        return kNotAChildProcess;

    // The engine gets the arguments as they came unless the application
    // changed them; the application object gets a copy, since the engine
    // writes its process title over the arguments it is given.
    std::vector<std::string> changed;
    std::vector<const char *> engineArgv(argv, argv + argc);
    if (switches != arguments.mid(1)) {
        changed.push_back(argc > 0 ? std::string(argv[0]) : std::string());
        for (const QString &s : qAsConst(switches))
            changed.push_back(s.toLocal8Bit().toStdString());
        engineArgv.clear();
        for (const std::string &s : changed)
            engineArgv.push_back(s.c_str());
    }
    std::vector<std::string> copies(engineArgv.begin(), engineArgv.end());
    std::vector<char *> appArgv;
    for (std::string &s : copies)
        appArgv.push_back(&s[0]);
    appArgv.push_back(nullptr);
    const int engineArgc = int(engineArgv.size());
    engineArgv.push_back(nullptr);

    // The engine finds its resources through the application object.
    int appArgc = int(copies.size());
    QCoreApplication application(appArgc, appArgv.data());
    return QtWebEngineCore::processMain(engineArgc, engineArgv.data());
}
