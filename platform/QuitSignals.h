#pragma once

#include <QObject>

class QSocketNotifier;

// The signals that ask the program to end (SIGTERM: the desktop session
// ending, a shutdown; SIGINT: Ctrl+C in a terminal; SIGHUP: the terminal
// gone) turned into a queued notification on the thread that made the object
// (the main thread). The handler only writes a byte into a socket pair; a
// socket notifier reads it in the event loop. Only the first of them is
// reported: the handler gives the three their default action back, so a
// second one ends the process at once.
//
// One object at a time; its end gives the three their default action back.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // False when the socket pair or a handler could not be set up.
    bool isInstalled() const { return m_notifier != nullptr; }
    // The signal that asked the program to end; 0 until one came.
    static int received();

signals:
    void quitRequested(int signal);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
};
