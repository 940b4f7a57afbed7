/*
 * Times the GUI thread's work for each list poll and message poll. sent() stores the thread's CPU
 * time and starts a wall clock in the slot for that kind. answered() posts a PollEnd event, which
 * customEvent() hands to finish(); finish() prints the CPU and wall milliseconds on standard error
 * and emits finished(). Each kind has one slot, so a second sent() before the end restarts the
 * count. When the probe is off, sent() and answered() return at once.
 */
#include "QuestionListFormProbe.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstdio>
#include <ctime>

namespace {

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Seconds are scaled to nanoseconds before the nanoseconds are added, so 2 s and 500 ns give
    // 2000000500.
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Indexed by Kind: ListPoll is 0 and MessagePoll is 1, the same order as kCountNames.
const char *const kKindNames[] = {"list poll", "message poll"};

// The end of a poll, posted below the repaint's priority.
class PollEnd : public QEvent
{
public:
    static QEvent::Type kind()
    {
        // Registered once, on the first call, so every PollEnd carries the same type and
        // customEvent() can recognise it.
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    PollEnd(int poll, int count)
        : QEvent(kind())
        , poll(poll)
        , count(count)
    {
    }
    const int poll;
    const int count;
};
const char *const kCountNames[] = {"questions", "messages"};

} // namespace

QuestionListFormProbe::QuestionListFormProbe(QObject *parent)
    : QuestionListFormProbe(enabled(), parent)
{
}

QuestionListFormProbe::QuestionListFormProbe(bool enabled, QObject *parent)
    : QObject(parent)
    , m_enabled(enabled)
{
}

bool QuestionListFormProbe::enabled()
{
    // The environment is read once and cached; any non-empty value turns the probe on.
    static const bool on = !qEnvironmentVariableIsEmpty("PAVIK_GUI_PROBE");
    return on;
}

int QuestionListFormProbe::listInterval(int normal)
{
    const int value = qEnvironmentVariableIntValue("PAVIK_GUI_PROBE");
    // A value of 500 keeps the normal interval, while 1500 gives 1500 ms; an unset or non-numeric
    // value reads as 0 and also keeps the normal interval.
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
    // An answer with no sent() before it is ignored, so no end is posted.
    if (!m_enabled || !m_polls[kind].running)
        return;
    // Widgets ask for their repaint by an event posted to their window at
    // low priority; events posted lower still come after it, and after
    // whatever else the answer posted.
    QCoreApplication::postEvent(this, new PollEnd(kind, count), Qt::LowEventPriority - 1);
}

void QuestionListFormProbe::customEvent(QEvent *event)
{
    if (event->type() == PollEnd::kind()) {
        const auto *end = static_cast<PollEnd *>(event);
        finish(Kind(end->poll), end->count);
        return;
    }
    QObject::customEvent(event);
}

void QuestionListFormProbe::finish(Kind kind, int count)
{
    Poll &poll = m_polls[kind];
    // A second PollEnd of the same kind, after answered() ran twice, finds the slot stopped and is
    // dropped.
    if (!poll.running)
        return;
    poll.running = false;
    // Nanoseconds become milliseconds: 12340000 ns prints as 12.34.
    const double guiMs = (threadCpuNs() - poll.cpuNs) / 1e6;
    const double wallMs = poll.wall.nsecsElapsed() / 1e6;
    std::fprintf(stderr, "gui probe: %s: %d %s, gui %.2f ms, wall %.2f ms\n", kKindNames[kind], count,
                 kCountNames[kind], guiMs, wallMs);
    std::fflush(stderr);
    emit finished(kind, count, guiMs, wallMs);
}
