// Drawing editor benchmark, 5: building a canvas item after item.

#include "EditorBench.h"

#include "EditorPanelForm.h"
#include "GraphicsPenItem.h"
#include "OpenGLScene.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace editorbench {

// ---- 5. building a canvas -------------------------------------------------------

namespace {

// CPU time of this process so far, in ms (all its threads): on a busy
// machine it moves far less than the wall clock
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// the process's minor page faults so far: on this machine the first touch
// of a page of new heap costs 13-20 us
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A build's round is counted only when it did all its work: every item on
// the canvas, every text typed into its box, the window active and the last
// frame come (a round cut short by a wait's end would count as a fast one).
// A frame is waited for up to FrameWaitMs, far past any seen, so that a slow
// one is timed rather than cut.
const int FrameWaitMs = 30000;

// A rubber band drawn with the select tool from an empty corner of the
// canvas over all of it (the items lie below y 350), then a click on the
// empty corner; each up to its frame
void selectAllAndLetGo(OpenGLViewer *viewer, BuildTimes *times)
{
    const QPointF from(1023, 575), to(0, 0);
    QElapsedTimer clock;
    clock.start();
    sendMouse(viewer, QEvent::MouseButtonPress, from);
    for (int k = 1; k <= 10; ++k)
        sendMouse(viewer, QEvent::MouseMove, from + (to - from) * (k / 10.0));
    sendMouse(viewer, QEvent::MouseButtonRelease, to);
    if (!waitFrame(viewer, FrameWaitMs)) {
        std::fprintf(stderr, "no frame within %d s after the rubber band\n", FrameWaitMs / 1000);
        times->selectFailed = true;
    }
    times->selectMs = clock.nsecsElapsed() / 1e6;
    times->selected = viewer->layer(OpenGLViewer::ItemLayer)->selectedItems().size();
    clock.restart();
    click(viewer, from);
    if (!waitFrame(viewer, FrameWaitMs)) {
        std::fprintf(stderr, "no frame within %d s after letting go\n", FrameWaitMs / 1000);
        times->selectFailed = true;
    }
    times->letGoMs = clock.nsecsElapsed() / 1e6;
    if (!viewer->layer(OpenGLViewer::ItemLayer)->selectedItems().isEmpty()) {
        std::fprintf(stderr, "the click on an empty place left items selected\n");
        times->selectFailed = true;
    }
}

// With BENCH_EDITOR_KINDS set, the round also says the wall time and page
// faults of each kind of item (two more clock reads and getrusage calls per
// item, so the round's own figure is not one to compare then).
struct KindTimes
{
    double ms[4] = {0, 0, 0, 0};
    long faults[4] = {0, 0, 0, 0};
};

// The editor panel as the answer area shows it, its window active as a
// teacher's is (so the text box takes the keyboard focus it takes for a
// teacher), up to its canvas's first frame
std::unique_ptr<EditorPanelForm> newPanel(bool *active = nullptr)
{
    auto panel = std::make_unique<EditorPanelForm>();
    panel->setCanvasSize(CanvasSize);
    panel->move(0, 0);
    panel->show();
    panel->activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (!panel->isActiveWindow() && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!panel->isActiveWindow())
        std::fprintf(stderr, "the panel's window is not active: the text box gets no keyboard focus\n");
    if (active)
        *active = panel->isActiveWindow();
    waitFrame(panel->currentCanvas());
    return panel;
}

} // namespace

// A canvas of count items of the four kinds in turn, added one after the
// other with the tools as a teacher adds them, up to the first frame that
// shows them all. frameEvery > 0: a frame after every so many items, as the
// editor paints between a teacher's strokes; 0: none between them, as when
// the items come faster than the frames.
BuildTimes buildRound(int count, int frameEvery, bool select)
{
    writePictures(count);
    bool active = false;
    auto panel = newPanel(&active);
    OpenGLViewer *viewer = panel->currentCanvas();
    const bool byKind = qEnvironmentVariableIsSet("BENCH_EDITOR_KINDS");
    KindTimes kinds;
    bool allArrived = true;
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = processCpuMs();
    const long faultsStart = minorFaults();
    for (int i = 0; i < count; ++i) {
        if (byKind) {
            const qint64 at = clock.nsecsElapsed();
            const long faults = minorFaults();
            allArrived &= addItem(viewer, i, panel.get());
            kinds.ms[i % 4] += (clock.nsecsElapsed() - at) / 1e6;
            kinds.faults[i % 4] += minorFaults() - faults;
        } else {
            allArrived &= addItem(viewer, i, panel.get());
        }
        if (frameEvery > 0 && (i + 1) % frameEvery == 0 && !waitFrame(viewer, FrameWaitMs)) {
            std::fprintf(stderr, "no frame within %d s after item %d\n", FrameWaitMs / 1000, i);
            allArrived = false;
        }
    }
    const qint64 lastFrameAt = clock.nsecsElapsed();
    const long lastFrameFaults = minorFaults();
    chooseTool(viewer, panel.get(), OpenGLViewer::Select);
    for (Node *item : viewer->layer(OpenGLViewer::ItemLayer)->selectedItems())
        item->setSelected(false);
    const bool framed = waitFrame(viewer, FrameWaitMs);
    if (!framed)
        std::fprintf(stderr, "no frame within %d s after %d items\n", FrameWaitMs / 1000, count);
    const double ms = clock.nsecsElapsed() / 1e6;
    const double cpuMs = processCpuMs() - cpuStart;
    const long faults = minorFaults() - faultsStart;
    if (byKind && count > 100) {
        static const char *const names[] = {"pen strokes", "shapes", "pictures", "texts"};
        for (int k = 0; k < 4; ++k)
            std::fprintf(stderr, "  %-12s %8.0f ms %8ld page faults\n", names[k], kinds.ms[k], kinds.faults[k]);
        std::fprintf(stderr, "  %-12s %8.0f ms %8ld page faults\n", "last frame", (clock.nsecsElapsed() - lastFrameAt) / 1e6,
                     minorFaults() - lastFrameFaults);
        std::fprintf(stderr, "  %-12s %8.0f ms %8ld page faults\n", "round", ms, faults);
    }
    // every fourth item (from the first) is a pen stroke, kept by the
    // canvas's one pen item; the others are items of the item layer
    const int strokes = (count + 3) / 4;
    const int items = viewer->layer(OpenGLViewer::ItemLayer)->childCount();
    const int drawn = viewer->penItem() ? int(viewer->penItem()->doneStrokes().size()) : 0;
    if (items != count - strokes || drawn != strokes) {
        std::fprintf(stderr, "%d items and %d pen strokes on the canvas, not %d and %d\n", items, drawn,
                     count - strokes, strokes);
        allArrived = false;
    }
    BuildTimes times{ms, cpuMs, double(faults)};
    times.failed = !framed || !allArrived || !active;
    if (select)
        selectAllAndLetGo(viewer, &times);
    return times;
}

// One round in a process of its own ("build-round count frameEvery"): the
// same small canvas built first, unclocked, pays the process's first-use
// costs (plugins, fonts, GL); the round then grows its heap as the first
// canvas of that size in a teacher's program does, not into pages a canvas
// just like it grew and gave back.
void buildRoundAlone(int count, int frameEvery)
{
    buildRound(100, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const BuildTimes t = buildRound(count, frameEvery, true);
    // a failed round says nothing of its time; a failed selection is left
    // out of the selection's figures only
    if (!t.failed)
        std::printf("round %.3f %.3f %.0f %.3f %.3f %d\n", t.ms, t.cpuMs, t.faults, t.selectFailed ? -1.0 : t.selectMs,
                    t.selectFailed ? -1.0 : t.letGoMs, t.selected);
}

namespace {

bool roundInChild(int count, int frameEvery, BuildTimes *times)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("build-round"), QString::number(count), QString::number(frameEvery)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return false;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 7 && words.at(0) == "round") {
            times->ms = words.at(1).toDouble();
            times->cpuMs = words.at(2).toDouble();
            times->faults = words.at(3).toDouble();
            times->selectMs = words.at(4).toDouble();
            times->letGoMs = words.at(5).toDouble();
            times->selected = words.at(6).toInt();
            return true;
        }
    }
    return false;
}

} // namespace

void benchBuild(const QList<int> &counts, int frameEvery)
{
    if (frameEvery > 0)
        std::printf("\n== building a canvas item after item, a frame every %d items (ms, min/median/max) ==\n", frameEvery);
    else
        std::printf("\n== building a canvas item after item, no frame between them (ms, min/median/max) ==\n");
    std::printf("%-7s %7s %30s %12s %14s %26s %13s\n", "items", "rounds", "min / median / max ms", "us per item",
                "x per item", "CPU ms min / median / max", "page faults");
    double firstPerItem = 0;
    QStringList selections;
    for (int count : counts) {
        // rounds alternate with nothing else; fewer of the long ones
        const int rounds = count >= 10000 ? 3 : 5;
        std::vector<double> ms, cpuMs, faults, selectMs, letGoMs;
        int selected = 0;
        int failed = 0;
        for (int round = 0; round < rounds; ++round) {
            BuildTimes t{};
            if (!roundInChild(count, frameEvery, &t)) {
                std::fprintf(stderr, "a round of %d items failed: not counted\n", count);
                ++failed;
                continue;
            }
            ms.push_back(t.ms);
            cpuMs.push_back(t.cpuMs);
            faults.push_back(t.faults);
            if (t.selectMs >= 0) {
                selectMs.push_back(t.selectMs);
                letGoMs.push_back(t.letGoMs);
            }
            selected = t.selected;
        }
        if (failed > 0)
            std::printf("%-7d %d of %d rounds failed, left out\n", count, failed, rounds);
        if (ms.empty())
            continue;
        const Figures f = stats(ms), c = stats(cpuMs), pf = stats(faults);
        const double perItem = f.median * 1000.0 / count;
        if (firstPerItem == 0)
            firstPerItem = perItem;
        std::printf("%-7d %7d %10.0f / %7.0f / %7.0f %12.1f %13.2fx %8.0f / %7.0f / %7.0f %13.0f\n", count,
                    int(ms.size()), f.min, f.median, f.max, perItem, perItem / firstPerItem, c.min, c.median, c.max,
                    pf.median);
        if (selectMs.empty()) { // every selection failed: shown as zeros
            selectMs.push_back(0);
            letGoMs.push_back(0);
        }
        selections.append(QString::asprintf("%-7d %9d %10.0f / %7.0f / %7.0f %10.0f / %7.0f / %7.0f", count, selected,
                                            stats(selectMs).min, stats(selectMs).median, stats(selectMs).max,
                                            stats(letGoMs).min, stats(letGoMs).median, stats(letGoMs).max));
        std::fflush(stdout);
    }
    std::printf("then, on the built canvas: a rubber band over it all and a click letting go, each up to its frame (ms)\n");
    std::printf("%-7s %9s %30s %28s\n", "items", "selected", "rubber band min / median / max", "let go min / median / max");
    for (const QString &line : qAsConst(selections))
        std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace editorbench
