// Drawing editor benchmark, 4: one long pen stroke.

#include "EditorBench.h"

#include "GraphicsPenItem.h"

#include <QElapsedTimer>

#include <cmath>
#include <cstdio>

namespace editorbench {

// ---- 4. pen -----------------------------------------------------------------

void benchPen()
{
    std::printf("\n== pen stroke (ms per mouse move, min/median/max of 3) ==\n");
    auto canvas = newCanvas();
    // The raw pointer stays usable because canvas holds the viewer until the function returns.
    OpenGLViewer *empty = canvas.get();
    // 2,000 points in one stroke, drawn segment by segment, against the same
    // stroke with the whole stroke image drawn again on every move
    auto stroke = [&](bool whole, bool frames, int points) {
        // Each stroke starts on a cleared canvas in pen mode, so the points of earlier strokes add
        // no work to this one.
        empty->clearAll();
        empty->setMode(OpenGLViewer::Pen);
        QPointF p(100, 300);
        sendMouse(empty, QEvent::MouseButtonPress, p);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < points; ++i) {
            // x runs from 100 to 899 and wraps every 800 points (i = 800 gives x = 100 again); y
            // is a sine wave 200 above and below 300, one period about every 314 points.
            p = QPointF(100 + (i % 800), 300 + 200 * std::sin(i * 0.02));
            sendMouse(empty, QEvent::MouseMove, p);
            if (whole)
                empty->penItem()->onWidgetShow(true);
            if (frames)
                waitFrame(empty);
        }
        // The press and release lie outside the clock; for example, 2,000 moves in 500 ms give
        // 0.25 ms per move.
        const double perMove = clock.nsecsElapsed() / 1e6 / points;
        sendMouse(empty, QEvent::MouseButtonRelease, p);
        return perMove;
    };
    std::vector<double> handler, handlerWhole, framed, framedWhole;
    // Each round runs the four kinds of stroke once each, so slow spells spread over all four.
    for (int round = 0; round < 3; ++round) {
        handler.push_back(stroke(false, false, 2000));
        handlerWhole.push_back(stroke(true, false, 2000));
        framed.push_back(stroke(false, true, 300));
        framedWhole.push_back(stroke(true, true, 300));
    }
    auto line = [](const char *what, const std::vector<double> &v) {
        const Figures f = stats(v);
        std::printf("%s %.3f / %.3f / %.3f ms\n", what, f.min, f.median, f.max);
    };
    line("2,000 points, per move, segment drawn:          ", handler);
    line("2,000 points, per move, whole image redrawn:    ", handlerWhole);
    line("300 points, per move with its frame, segment:   ", framed);
    line("300 points, per move with its frame, whole:     ", framedWhole);
}

} // namespace editorbench
