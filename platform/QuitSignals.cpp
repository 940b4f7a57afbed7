/*
 * Turns SIGTERM, SIGINT and SIGHUP into a quitRequested signal on the event loop, through a socket
 * pair kept in file-scope state. The constructor creates the pair and installs onQuitSignal. The
 * handler records the signal, restores the default actions and writes one byte. onReadable reads
 * that byte on the loop's thread and emits it.
 */
#include "QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t receivedSignal = 0;

void setDefaultActions()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        sigaction(sig, &action, nullptr);
}

// Async-signal-safe calls only.
void onQuitSignal(int sig)
{
    const int savedErrno = errno;
    // Restored first, so a second quit signal, held back by sa_mask until the handler returns,
    // then takes the default action.
    setDefaultActions();
    receivedSignal = sig;
    const char byte = char(sig);
    if (::write(signalPipe[1], &byte, 1) < 0) {
        // the pipe is full only when a byte is already waiting
    }
    errno = savedErrno;
}

void closePipe()
{
    for (int &fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        // Reset to -1 even when already closed, so a later object can create a fresh pair.
        fd = -1;
    }
}

} // namespace

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
    // An open read end means another object owns the pair: this one stays uninstalled, and its
    // destructor then leaves the pair alone.
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    ::fcntl(signalPipe[1], F_SETFL, ::fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);
    receivedSignal = 0;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::onReadable);

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // one handler runs at a time: the second signal meets the default action
    for (int sig : kSignals)
        sigaddset(&action.sa_mask, sig);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (int sig : kSignals)
        ok = sigaction(sig, &action, nullptr) == 0 && ok;
    if (!ok) {
        setDefaultActions();
        delete m_notifier;
        m_notifier = nullptr;
        closePipe();
    }
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    setDefaultActions();
    delete m_notifier;
    m_notifier = nullptr;
    closePipe();
}

int QuitSignals::received()
{
    return receivedSignal;
}

void QuitSignals::onReadable()
{
    char byte = 0;
    if (::read(signalPipe[0], &byte, 1) != 1)
        return;
    // only one signal is handled; a second one ends the process by itself
    m_notifier->setEnabled(false);
    // The byte the handler wrote is the signal number, turned back into an int here.
    emit quitRequested(int(byte));
}
