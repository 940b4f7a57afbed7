#pragma once

#include <QString>
#include <QStringList>

// What one process of the browser engine runs with: it may change the
// command line before the engine reads it. The default changes nothing.
class EngineProcessApp
{
public:
    virtual ~EngineProcessApp() = default;

    // processType is the value of the switch "type", empty for the browser
    // process; commandLine holds the arguments after the program's name.
    virtual void onBeforeCommandLineProcessing(const QString &processType, QStringList &commandLine) const
    {
        Q_UNUSED(processType)
        Q_UNUSED(commandLine)
    }
};
