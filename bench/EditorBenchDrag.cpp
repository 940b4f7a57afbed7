// Drawing editor benchmark, 1: dragging an item among others.

#include "EditorBench.h"

#include "GraphicsRectItem.h"
#include "OpenGLScene.h"

#include <QElapsedTimer>

#include <cmath>
#include <cstdio>

namespace editorbench {

// ---- 1. dragging ------------------------------------------------------------

// Items are laid out in the lower part of the canvas (y up to about 350),
// so the three drag targets above it can be pressed on; they then move over
// the others.
const QPoint TargetCentres[3] = {QPoint(200, 470), QPoint(512, 470), QPoint(824, 470)};

namespace {

// count items, one after the other; nothing is left selected
void fill(OpenGLViewer *viewer, int count, int first)
{
    viewer->setBackColor(QColor(0, 128, 255));
    viewer->setFillType(1);
    for (int i = first; i < first + count; ++i)
        addItem(viewer, i);
    viewer->setMode(OpenGLViewer::Select);
    for (Node *item : viewer->layer(OpenGLViewer::ItemLayer)->selectedItems())
        item->setSelected(false);
}

GraphicsRectItem *addTarget(OpenGLViewer *viewer, const QPoint &centre)
{
    auto *rect = new GraphicsRectItem(viewer);
    rect->setBackColor(Qt::red);
    rect->setFillStyle(2);
    viewer->addToLayer(rect, OpenGLViewer::ItemLayer);
    viewer->setMode(OpenGLViewer::Select);
    sendMouse(viewer, QEvent::MouseButtonPress, centre - QPoint(50, -25));
    sendMouse(viewer, QEvent::MouseMove, centre + QPoint(50, -25));
    sendMouse(viewer, QEvent::MouseButtonRelease, centre + QPoint(50, -25));
    rect->setSelected(false);
    return rect;
}

// repaints per second while the rectangle follows the mouse around a circle
double dragRound(OpenGLViewer *viewer, GraphicsRectItem *target)
{
    const QPoint p1 = target->p1(), p2 = target->p2();
    viewer->setMode(OpenGLViewer::Select);
    const QPointF centre = QPointF(target->position());
    sendMouse(viewer, QEvent::MouseButtonPress, centre);
    if (!target->isSelected())
        std::fprintf(stderr, "the press did not reach the dragged item\n");
    QElapsedTimer clock;
    clock.start();
    int frames = 0;
    double t = 0;
    while (clock.elapsed() < 1500) {
        t += 0.05;
        const QPointF p = centre + QPointF(150 * std::cos(t) - 150, 150 * std::sin(t));
        sendMouse(viewer, QEvent::MouseMove, p);
        if (waitFrame(viewer))
            ++frames;
    }
    const double rate = frames * 1000.0 / clock.elapsed();
    sendMouse(viewer, QEvent::MouseButtonRelease, centre);
    target->setSelected(false);
    target->setCorners(p1, p2); // back where it can be pressed again
    return rate;
}

} // namespace

void benchDrag()
{
    std::printf("\n== dragging an item among others (1024x576, repaints/s, min/median/max of 3) ==\n");
    auto empty = newCanvas();
    GraphicsRectItem *alone = addTarget(empty.get(), TargetCentres[1]);
    std::vector<double> emptyRates;
    for (int round = 0; round < 3; ++round)
        emptyRates.push_back(dragRound(empty.get(), alone));
    const Figures e = stats(emptyRates);
    std::printf("%-24s %6.1f / %6.1f / %6.1f\n", "empty canvas", e.min, e.median, e.max);
    empty.reset();

    std::printf("%-8s %-8s %26s %10s %9s\n", "items", "dragged", "min / median / max", "x empty", "set-up");
    for (int count : {100, 1000, 10000}) {
        writePictures(count);
        auto viewer = newCanvas();
        QElapsedTimer setup;
        setup.start();
        // bottom, middle and top of the item layer
        GraphicsRectItem *bottom = addTarget(viewer.get(), TargetCentres[0]);
        fill(viewer.get(), count / 2, 0);
        GraphicsRectItem *middle = addTarget(viewer.get(), TargetCentres[1]);
        fill(viewer.get(), count - count / 2, count / 2);
        GraphicsRectItem *top = addTarget(viewer.get(), TargetCentres[2]);
        const qint64 setupMs = setup.elapsed();
        waitFrame(viewer.get());
        const struct {
            const char *name;
            GraphicsRectItem *item;
        } targets[] = {{"top", top}, {"middle", middle}, {"bottom", bottom}};
        for (const auto &target : targets) {
            std::vector<double> rates;
            for (int round = 0; round < 3; ++round)
                rates.push_back(dragRound(viewer.get(), target.item));
            const Figures f = stats(rates);
            std::printf("%-8d %-8s %8.1f / %6.1f / %6.1f %9.2fx %7lld ms\n", count, target.name, f.min,
                        f.median, f.max, f.median / e.median, setupMs);
        }
    }
}

} // namespace editorbench
