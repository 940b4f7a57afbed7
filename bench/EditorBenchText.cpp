// Drawing editor benchmark, 2: text items added as a teacher adds them.

#include "EditorBench.h"

#include "SampleTextEdit.h"

#include <QElapsedTimer>
#include <QTextEdit>

#include <cstdio>

namespace editorbench {

// ---- 2. text items ----------------------------------------------------------

namespace {

// The figures of one addItems run: milliseconds elapsed and growth of resident memory in MB.
struct AddFigures
{
    double ms;
    double mb;
};

AddFigures addItems(int count, bool text)
{
    // Each run gets a new canvas, and the memory baseline is read after the canvas is made, so
    // neither earlier items nor the canvas itself are counted.
    auto viewer = newCanvas();
    const double before = residentMB();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        // Positions spread over a 900 by 500 area instead of stacking; for example, i = 11 gives x
        // = 20 + 979 % 900 = 99 and y = 60 + 319 = 379.
        const QPoint at(20 + (i * 89) % 900, 60 + (i * 29) % 500);
        if (text) {
            // the text tool, a click, the words typed
            viewer->setMode(OpenGLViewer::Text);
            click(viewer.get(), at);
            // Each text carries the item number i + 1 and the value i % 7, so no two neighbouring
            // items read alike.
            viewer->textBox()->textEdit()->setPlainText(QString("第%1题 x = %2").arg(i + 1).arg(i % 7));
        } else {
            viewer->setMode(OpenGLViewer::Rectangle);
            sendMouse(viewer.get(), QEvent::MouseButtonPress, at);
            // The rectangle is dragged 60 pixels right and 30 up from the click point.
            sendMouse(viewer.get(), QEvent::MouseMove, at + QPoint(60, -30));
            sendMouse(viewer.get(), QEvent::MouseButtonRelease, at + QPoint(60, -30));
        }
    }
    // a click on the empty top edge ends the last one
    viewer->setMode(OpenGLViewer::Select);
    click(viewer.get(), QPoint(1010, 570));
    waitFrame(viewer.get()); // the pictures are uploaded with the frame
    // The time includes the closing click and the frame wait.
    const double ms = clock.nsecsElapsed() / 1e6;
    // The memory figure can be negative if resident memory shrank during the run.
    return {ms, residentMB() - before};
}

} // namespace

void benchText(const QList<int> &counts, int rounds)
{
    std::printf("\n== adding text items (time, resident growth), against as many rectangles ==\n");
    std::printf("%-7s %22s %22s %8s\n", "items", "text: ms / MB", "rectangles: ms / MB", "x time");
    for (int count : counts) {
        std::vector<double> textMs, textMb, rectMs, rectMb;
        // Text and rectangle runs alternate within each round, so a change in machine load touches
        // both.
        for (int round = 0; round < rounds; ++round) {
            const AddFigures t = addItems(count, true);
            const AddFigures r = addItems(count, false);
            textMs.push_back(t.ms);
            textMb.push_back(t.mb);
            rectMs.push_back(r.ms);
            rectMb.push_back(r.mb);
        }
        const Figures tm = stats(textMs), tb = stats(textMb), rm = stats(rectMs), rb = stats(rectMb);
        // The x time column is the median text time over the median rectangle time; 600 ms against
        // 200 ms prints 3.00x.
        std::printf("%-7d %12.0f / %7.1f %12.0f / %7.1f %7.2fx   (text ms %.0f..%.0f, MB %.1f..%.1f)\n", count,
                    tm.median, tb.median, rm.median, rb.median, tm.median / rm.median, tm.min, tm.max, tb.min,
                    tb.max);
    }
}

} // namespace editorbench
