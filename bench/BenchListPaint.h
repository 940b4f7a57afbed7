#pragma once

// The first-list span of the waiting-list benchmark (bench_questionlist):
// from a window just shown to it painted with its list, the paint events
// counted, and the span collected alone under callgrind.

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QWidget>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(name) Q_UNUSED(name)
#endif
#include <cstdio>
#include <functional>

namespace benchlist {

inline void settle(QWidget &window)
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.repaint();
}

// Paint events seen in the last first-list span, and how many of its
// settles painted nothing of themselves (the window then repainted).
inline int g_paints = 0;
inline int g_forced = 0;
inline int g_turns = 0;

// BENCH_PAINT_DEBUG: the paint events of each settle, printed.
inline bool paintDebug()
{
    static const bool debug = qEnvironmentVariableIsSet("BENCH_PAINT_DEBUG");
    return debug;
}

struct PaintCount : QObject
{
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (paintDebug())
                std::printf(">     paint %s %s\n", watched->metaObject()->className(), qPrintable(watched->objectName()));
        }
        return false;
    }
};

// Turns of the event loop until one of them has painted (a view set a
// model lays its items out in a turn, then asks for its paint: a second
// turn); the window repainted only if five turns painted nothing.
inline void settleOnce(QWidget &window)
{
    PaintCount count;
    qApp->installEventFilter(&count);
    for (int turn = 0; turn < 5 && count.paints == 0; ++turn) {
        if (turn > 0)
            ++g_turns;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qApp->removeEventFilter(&count);
    g_paints += count.paints;
    if (paintDebug())
        std::printf(">     -- settled: %d paints\n", count.paints);
    if (count.paints == 0) {
        ++g_forced;
        window.repaint();
    }
}

// BENCH_SPAN=painted: the reply handed over before the window's first
// paint, then the window painted twice (its first paint and a forced
// repaint), as the figures before 2026-12-14 17:00 were made.
// Otherwise (default), as the real program meets its first list: the
// window made, shown and painted with the list still empty (the poll on its
// way), then the list filled and painted as the view asks (no forced
// repaint of the whole window); the same for both sides.
inline bool spanPaintedTwice()
{
    static const bool twice = qgetenv("BENCH_SPAN") == "painted";
    return twice;
}

// From a window just shown to it painted with the list that fill() puts in.
inline void firstList(QWidget &window, const std::function<void()> &fill)
{
    g_paints = 0;
    g_forced = 0;
    g_turns = 0;
    if (spanPaintedTwice()) {
        fill();
        settle(window);
        return;
    }
    settleOnce(window);
    fill();
    settleOnce(window);
}

// Under callgrind (valgrind --tool=callgrind --collect-atstart=no
// --separate-threads=yes), each counted first-list span is collected alone
// and dumped under its side's name ("column" or "reference"): the span's
// instruction counts, which do not move with the machine's load. Outside
// valgrind these do nothing.
inline void callgrindSpanStart()
{
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
}

inline void callgrindSpanEnd(const char *side)
{
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(side);
}

} // namespace benchlist
