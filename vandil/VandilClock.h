#ifndef VANDILCLOCK_H
#define VANDILCLOCK_H

#include <chrono>

// The player's presentation clock: media seconds that run on with the
// monotonic clock from where they were started, and stand still while
// paused. Not locked: the player guards it with its mutex.
class VandilClock
{
public:
    bool started() const { return m_started; }
    bool paused() const { return m_paused; }
    void reset() { m_started = false; }
    void start(double position);
    // NaN until started
    double now() const;
    void setPaused(bool paused);

private:
    using Time = std::chrono::steady_clock::time_point;
    bool m_started = false;
    bool m_paused = false;
    double m_base = 0;
    Time m_baseTime;
};

#endif // VANDILCLOCK_H
