#ifndef RECORDINGCLOCK_H
#define RECORDINGCLOCK_H

#include <QtGlobal>

// The time a take has really recorded: monotonic time since it began, less
// its pauses. It is the recorder's own, whatever the encoder has made of the
// take so far (a busy machine leaves the encoder seconds behind).
class RecordingClock
{
public:
    // back to 0, held
    void reset();
    // runs on from where it was held; nothing when running
    void run();
    // holds at the time reached; nothing when held
    void hold();
    bool isRunning() const { return m_runningSince >= 0; }
    qint64 elapsedMs() const;

    // Tests only: every clock that runs moves on by ms at once, as if that
    // much time had passed (a take of minutes checked in seconds). A held
    // clock stays where it is.
    static void skipForTests(qint64 ms);

private:
    static qint64 nowMs();

    // recorded before the current run
    qint64 m_heldMs = 0;
    // nowMs() when the current run began; -1 held
    qint64 m_runningSince = -1;
};

#endif // RECORDINGCLOCK_H
