#include "QuestionListFormProbe.h"

#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

const char *const kKindNames[] = {"list poll", "message poll"};
const char *const kCountNames[] = {"questions", "messages"};

} // namespace

QuestionListFormProbe::QuestionListFormProbe(QObject *parent)
    : QObject(parent)
    , m_enabled(enabled())
{
}

bool QuestionListFormProbe::enabled()
{
    static const bool on = !qEnvironmentVariableIsEmpty("PAVIK_GUI_PROBE");
    return on;
}

int QuestionListFormProbe::listInterval(int normal)
{
    const int value = qEnvironmentVariableIntValue("PAVIK_GUI_PROBE");
    return value >= 1000 ? value : normal;
}

void QuestionListFormProbe::sent(Kind kind)
{
    if (!m_enabled)
        return;
    Poll &poll = m_polls[kind];
    poll.running = true;
    poll.cpuNs = threadCpuNs();
    poll.wall.start();
}

void QuestionListFormProbe::answered(Kind kind, int count)
{
    if (!m_enabled || !m_polls[kind].running)
        return;
    // After what the answer posted (the list's repaint among it).
    QTimer::singleShot(0, this, [this, kind, count] { finish(kind, count); });
}

void QuestionListFormProbe::finish(Kind kind, int count)
{
    Poll &poll = m_polls[kind];
    if (!poll.running)
        return;
    poll.running = false;
    std::fprintf(stderr, "gui probe: %s: %d %s, gui %.2f ms, wall %.2f ms\n", kKindNames[kind], count,
                 kCountNames[kind], (threadCpuNs() - poll.cpuNs) / 1e6, poll.wall.nsecsElapsed() / 1e6);
    std::fflush(stderr);
}
