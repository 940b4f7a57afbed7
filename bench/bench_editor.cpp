// Drawing editor benchmark. Needs an X display (xvfb-run -a).
//
//   bench_editor [build [count|frames]] [drag] [text [count]] [pages] [pen]
//   (no argument: all five)
//
// 1. drag: one rectangle dragged in a circle over a 1024x576 canvas, one
//    mouse move per frame, frames counted from the canvas's frameSwapped:
//    repaints per second dragging the top, the middle and the bottom item of
//    100, 1,000 and 10,000 items of mixed kinds (pen strokes, shapes,
//    pictures, text; a quarter each), against the same drag on an empty
//    canvas.
// 2. text: 250, 1,000 and 2,500 text items added one after the other as a
//    teacher adds them (text tool, a click, the text typed, the next click
//    ends it), time and resident memory growth, against the same number of
//    rectangles drawn with the rectangle tool.
// 3. pages: resident memory of the editor panel with 100 pages holding a
//    pen stroke and a 1280x960 photo each, against the same panel with one
//    such page and against the 100 pages with every page holding its GL
//    resources (each page drawn once more); and the time to show a page
//    next to the shown one and one far from it.
// 4. pen: one 2,000-point stroke; time per mouse move (the handler) against
//    the same stroke with the whole stroke image drawn again and uploaded
//    whole on every move; and per move with its frame.
// 5. build: a canvas of 100, 1,000 and 10,000 items of the same four kinds
//    added one after the other in the editor panel, its window active, each
//    tool chosen by its button, up to the first frame showing them all; the
//    time per item shows whether the cost grows with the count ("frames":
//    also with a frame every ten items, as the editor paints
//    between strokes); a picture comes as 图像 brings it, from a PNG file
//    (written before the clock) read and decoded by the canvas; beside the wall clock the process's CPU time over
//    the same span, which a busy machine moves far less. Each round runs in
//    a process of its own after the same small unclocked canvas, so no round
//    builds on heap that a canvas just like it grew and gave back. A text's
//    Chinese comes through the input method (the pinyin shown as it is
//    typed, then the characters committed), its space and digits as keys
//    (BENCH_EDITOR_KEYS: every character as a key, as before). After the
//    clock, on the built canvas, a rubber band over all of it and a click
//    letting go, each up to its frame: a figure of its own, since an item's
//    grips are made as it is selected. BENCH_EDITOR_COLD: the pictures'
//    files are read from the disk, not from the page cache.
// Each figure is min / median / max of three rounds (five for the smaller
// canvases built); the load average is printed first and last. A build's
// round that did not do all its work (an item or pen stroke missing from the
// canvas, a typed text not arrived, its window not active, its last frame
// not come within 30 s) is left out and the table says so.
//
// The harness the scenarios share is in EditorBench.cpp, each scenario in a
// file of its own (EditorBenchDrag.cpp ... EditorBenchBuild.cpp).

#include "EditorBench.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <cstdio>

using namespace editorbench;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QStringList parts = app.arguments().mid(1);
    if (parts.value(0) == QLatin1String("build-round")) {
        buildRoundAlone(parts.value(1).toInt(), parts.value(2).toInt());
        return 0;
    }
    if (parts.isEmpty())
        parts = QStringList{"build", "drag", "text", "pages", "pen"};

    printLoad();
    if (parts.contains("drag"))
        benchDrag();
    if (parts.contains("text")) {
        // "text 1000": that many only, one round (for a profiler)
        const int at = parts.indexOf("text");
        const int only = parts.value(at + 1).toInt();
        if (only > 0)
            benchText({only}, 1);
        else
            benchText({250, 1000, 2500}, 3);
    }
    if (parts.contains("pages"))
        benchPages();
    if (parts.contains("pen"))
        benchPen();
    if (parts.contains("build")) {
        // "build 1000": that many only, one round (for a profiler);
        // "build frames": a frame after every ten items as well
        const int at = parts.indexOf("build");
        const int only = parts.value(at + 1).toInt();
        if (only > 0) {
            const BuildTimes t = buildRound(only, 0);
            std::printf("%d items: %.0f ms, CPU %.0f ms, %.0f page faults%s\n", only, t.ms, t.cpuMs, t.faults,
                        t.failed ? " (failed: not a figure)" : "");
        } else {
            benchBuild({100, 1000, 10000}, 0);
            if (parts.contains("frames"))
                benchBuild({100, 1000, 10000}, 10);
        }
    }
    printLoad();
    return 0;
}
