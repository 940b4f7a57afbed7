#pragma once

#include "EngineProcessApp.h"

#include <QString>
#include <QStringList>

// The browser process's application: adds this program's switches to the
// command line of the browser engine and, through it, of every child process.
class BrowserApp : public EngineProcessApp
{
public:
    // Appends the four switches, whatever the command line holds already.
    void onBeforeCommandLineProcessing(const QString &processType, QStringList &commandLine) const override;

    // The switches as "--name[=value]" arguments, in the order they are added.
    static QStringList switches();

    // Chromium reads its switches from QTWEBENGINE_CHROMIUM_FLAGS when the
    // engine starts; this appends ours (and any given extra ones) to it.
    void applyToEngine(const QStringList &extraSwitches = QStringList()) const;
};
