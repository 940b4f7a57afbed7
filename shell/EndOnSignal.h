#pragma once

#include <QObject>

class QuitSignals;

// Ends the program the orderly way when the session asks it to end (see
// QuitSignals), without asking anything, since no one is there to answer: a
// take being recorded is finished so that its file plays (it stays in the
// takes' folder, unsent), every window closes and the event loop ends; main
// then waits for the takes' files and the log store writes what is queued.
// Should that hang, the process ends after kMostSeconds by the alarm's
// default action.
class EndOnSignal : public QObject
{
    Q_OBJECT

public:
    static constexpr unsigned kMostSeconds = 8;

    explicit EndOnSignal(QObject *parent = nullptr);

    // True once a signal asked the program to end: closing no longer asks.
    static bool isEnding();

private:
    void end(int signal);

    QuitSignals *m_signals;
};
