#include "EndOnSignal.h"

#include "Application.h"
#include "KvLog.h"
#include "QuitSignals.h"
#include "RecorderFormBase.h"

#include <unistd.h>

namespace {

bool ending = false;

} // namespace

EndOnSignal::EndOnSignal(QObject *parent)
    : QObject(parent)
    , m_signals(new QuitSignals(this))
{
    if (!m_signals->isInstalled())
        KV_WARN("The signals that end the session are not handled: the program ends at once on them.");
    connect(m_signals, &QuitSignals::quitRequested, this, &EndOnSignal::end, Qt::QueuedConnection);
}

bool EndOnSignal::isEnding()
{
    return ending;
}

void EndOnSignal::end(int signal)
{
    ending = true;
    KV_TRACE("Asked to end by signal %d: closing without asking.", signal);
    ::alarm(kMostSeconds);
    // a take being recorded ends complete; main waits for its file
    RecorderFormBase::endAllTakes();
    Application::closeAllWindows();
    // a question or dialog still open (its own event loop) gives up too
    QCoreApplication::exit(0);
}
