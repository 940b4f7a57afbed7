#pragma once

// Figures of the benchmarks that print a side's values with their
// min/median/max (bench_questionlist, bench_questionpictures): the two
// sides' figures round by round, the clocks (wall, the GUI thread's and the
// process's CPU time, the GUI thread's page faults), the process's memory
// and the load average.

#include <QElapsedTimer>
#include <QFile>
#include <QPair>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace bench {

// How a figure line looks: what leads it, the width of its label, the
// decimals of its values.
struct LineStyle
{
    const char *lead;
    int width;
    int decimals;
};
// "> " and two decimals: the lines a reader picks out of a run's output.
constexpr LineStyle marked{"> ", 46, 2};

struct Stats
{
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() const
    {
        std::vector<double> s = values;
        std::sort(s.begin(), s.end());
        return s.empty() ? 0 : s[s.size() / 2];
    }
    void print(const char *what, const char *unit = "ms", const LineStyle &style = marked) const
    {
        std::vector<double> s = values;
        std::sort(s.begin(), s.end());
        if (s.empty())
            return;
        const int w = style.decimals + 7;
        const int d = style.decimals;
        std::printf("%s%-*s min %*.*f  median %*.*f  max %*.*f %s  (n=%zu)\n", style.lead, style.width, what, w, d,
                    s.front(), w, d, s[s.size() / 2], w, d, s.back(), unit, s.size());
    }
};

inline void ratio(const char *what, const Stats &measure, const Stats &reference, const LineStyle &style = marked)
{
    std::printf("%s%-*s %.2fx\n", style.lead, style.width, what,
                reference.median() > 0 ? measure.median() / reference.median() : 0.0);
}

// The two sides' figures of each round divided, the first by the second:
// the sides of one round run next to each other, while the rounds' medians
// may come from minutes apart. When the machine changes pace within a run
// (other programs starting or ending on the shared CPUs), the medians of
// the two sides can fall on either side of the change and their ratio then
// moves by half or more in either direction; the rounds' own ratios do not.
struct Pairs
{
    Stats ratios;
    void add(double measure, double reference)
    {
        if (reference > 0)
            ratios.add(measure / reference);
    }
    void print(const char *what) const { ratios.print(what, "x"); }
};

inline double msSince(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// CPU time of the calling thread (the GUI thread here), in ms: what a side
// costs the GUI thread itself, less moved by other programs than wall time.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// CPU time of the whole process (every thread), in ms.
inline double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Page faults the calling thread has taken so far (minor: memory first
// touched; major: read from the disk).
inline QPair<long, long> threadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return qMakePair(usage.ru_minflt, usage.ru_majflt);
}

inline long kbOf(const char *file, const char *field)
{
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

struct Memory
{
    long rss = kbOf("/proc/self/status", "VmRSS:");
    long pss = kbOf("/proc/self/smaps_rollup", "Pss:");
};

inline QString mb(const Memory &after, const Memory &before)
{
    return QStringLiteral("RSS %1 MB, PSS %2 MB")
        .arg((after.rss - before.rss) / 1024.0, 0, 'f', 1)
        .arg((after.pss - before.pss) / 1024.0, 0, 'f', 1);
}

inline QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

} // namespace bench
