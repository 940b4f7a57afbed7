#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class EngineProcessApp;

// The entry of the browser engine's child-process program: picks the
// application of the process from its switch "type" and hands the process
// to the engine, whose result becomes the exit code.
class HelperProcess
{
public:
    enum Kind { Browser, Renderer, Other };

    // The value of the switch "type" in arguments (the program's name first);
    // a null string when the switch is absent.
    static QString processType(const QStringList &arguments);
    // Browser without "type", Renderer for exactly "renderer", else Other.
    static Kind kindOf(const QStringList &arguments);
    static std::unique_ptr<EngineProcessApp> createApp(Kind kind);

    // Runs the process; -1 at once when it is not a child process of the
    // engine (no "type").
    static int run(int argc, const char **argv);
};
