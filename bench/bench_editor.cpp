// Drawing canvas benchmark. Needs an X display (xvfb-run -a).
//
//   bench_editor
//
// 1. Drag: one rectangle dragged in a circle over a 1024x576 canvas, one
//    mouse move per frame, frames counted from the window's frameSwapped:
//    repaints per second with 1,000 items of mixed kinds (pen strokes,
//    shapes, pictures, text) against the same drag on an empty canvas.
// 2. Pen stroke: one 2,000-point stroke; time per mouse move (the handler:
//    segment drawn into the stroke image, dirty rectangle marked) against the
//    same stroke with the whole stroke image drawn again and uploaded whole on
//    every move; and per move with its frame (300 points, one frame each).
// Each figure is min / median / max of three rounds.

#include "GraphicsArrowItem.h"
#include "GraphicsEllipse.h"
#include "GraphicsImageItem.h"
#include "GraphicsLineItem.h"
#include "GraphicsPenItem.h"
#include "GraphicsPolygonItem.h"
#include "GraphicsRectItem.h"
#include "GraphicsTextItem.h"
#include "GraphicsTriangle.h"
#include "OpenGLScene.h"
#include "OpenGLViewer.h"
#include "SampleTextEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const QSize CanvasSize(1024, 576);

void sendMouse(OpenGLViewer *viewer, QEvent::Type type, const QPointF &canvas)
{
    const QPointF pos(canvas.x(), viewer->height() - canvas.y());
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, viewer->mapToGlobal(pos.toPoint()), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewer, &event);
}

bool waitFrame(OpenGLViewer *viewer)
{
    QEventLoop loop;
    QObject::connect(viewer, &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(2000, &loop, [&loop]() { loop.exit(1); });
    return loop.exec() == 0;
}

QImage picture(int i)
{
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
    QPainter painter(&image);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
    return image;
}

// 1,000 items: 250 pen strokes, 250 shapes, 250 pictures, 250 texts
void fill(OpenGLViewer *viewer)
{
    const QByteArray kinds = qgetenv("BENCH_KINDS").isEmpty() ? QByteArray("psit") : qgetenv("BENCH_KINDS");
    viewer->setMode(OpenGLViewer::Pen);
    for (int i = 0; i < (kinds.contains('p') ? 250 : 0); ++i) {
        const QPointF start(20 + (i * 53) % 980, 20 + (i * 31) % 530);
        sendMouse(viewer, QEvent::MouseButtonPress, start);
        for (int k = 1; k <= 8; ++k)
            sendMouse(viewer, QEvent::MouseMove, start + QPointF(k * 4, std::sin(k) * 10));
        sendMouse(viewer, QEvent::MouseButtonRelease, start + QPointF(32, 0));
    }
    for (int i = 0; i < (kinds.contains('s') ? 250 : 0); ++i) {
        const QPoint at(30 + (i * 41) % 960, 30 + (i * 67) % 500);
        Node *item = nullptr;
        switch (i % 6) {
        case 0: item = new GraphicsRectItem(viewer); break;
        case 1: item = new GraphicsEllipse(viewer); break;
        case 2: item = new GraphicsTriangle(viewer); break;
        case 3: item = new GraphicsLineItem(viewer); break;
        case 4: item = new GraphicsArrowItem(viewer); break;
        default: item = new GraphicsPolygonItem(viewer); break;
        }
        item->setForeColor(QColor::fromHsv((i * 23) % 360, 255, 200));
        item->setBackColor(QColor(0, 128, 255));
        item->setFillStyle(i % 3);
        viewer->addToLayer(item, OpenGLViewer::ItemLayer);
        viewer->setMode(OpenGLViewer::Select);
        if (i % 6 == 5) {
            for (const QPoint &p : {at, at + QPoint(40, 0), at + QPoint(20, 30)}) {
                sendMouse(viewer, QEvent::MouseButtonPress, p);
                sendMouse(viewer, QEvent::MouseButtonRelease, p);
            }
            static_cast<GraphicsPolygonItem *>(item)->setSelected(false);
        } else {
            sendMouse(viewer, QEvent::MouseButtonPress, at);
            sendMouse(viewer, QEvent::MouseMove, at + QPoint(30, -25));
            sendMouse(viewer, QEvent::MouseButtonRelease, at + QPoint(30, -25));
        }
        item->setSelected(false);
    }
    for (int i = 0; i < (kinds.contains('i') ? 250 : 0); ++i) {
        auto *image = new GraphicsImageItem(viewer);
        image->setLocation(10 + (i * 71) % 950, 10 + (i * 43) % 520);
        image->setImage(picture(i));
        viewer->addToLayer(image, OpenGLViewer::ItemLayer);
        image->setSelected(false);
    }
    for (int i = 0; i < (kinds.contains('t') ? 250 : 0); ++i) {
        // typed into its box, which reports its area and picture as it hides
        auto *text = new GraphicsTextItem(viewer);
        viewer->addToLayer(text, OpenGLViewer::ItemLayer);
        SampleTextEdit *box = text->textBox();
        box->setEditSize(120, 30);
        box->moveTextTo(QPoint(20 + (i * 89) % 880, 20 + (i * 29) % 520));
        box->textEdit()->setPlainText(QString("文本 %1").arg(i));
        text->setSelected(false);
    }
}

struct Figures
{
    double min, median, max;
};

Figures stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

// repaints per second while one rectangle follows the mouse around a circle
double dragRound(OpenGLViewer *viewer, GraphicsRectItem *target)
{
    viewer->setMode(OpenGLViewer::Select);
    const QPointF centre = QPointF(target->position());
    sendMouse(viewer, QEvent::MouseButtonPress, centre);
    QElapsedTimer clock;
    clock.start();
    int frames = 0;
    double t = 0;
    while (clock.elapsed() < 2000) {
        t += 0.05;
        const QPointF p = centre + QPointF(150 * std::cos(t) - 150, 150 * std::sin(t));
        sendMouse(viewer, QEvent::MouseMove, p);
        if (waitFrame(viewer))
            ++frames;
    }
    const double rate = frames * 1000.0 / clock.elapsed();
    sendMouse(viewer, QEvent::MouseButtonRelease, centre);
    return rate;
}

GraphicsRectItem *dragTarget(OpenGLViewer *viewer)
{
    auto *rect = new GraphicsRectItem(viewer);
    rect->setBackColor(Qt::red);
    rect->setFillStyle(2);
    viewer->addToLayer(rect, OpenGLViewer::ItemLayer);
    viewer->setMode(OpenGLViewer::Select);
    sendMouse(viewer, QEvent::MouseButtonPress, QPointF(462, 338));
    sendMouse(viewer, QEvent::MouseMove, QPointF(562, 238));
    sendMouse(viewer, QEvent::MouseButtonRelease, QPointF(562, 238));
    return rect;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);

    OpenGLViewer empty;
    empty.resize(CanvasSize);
    empty.show();
    GraphicsRectItem *emptyTarget = dragTarget(&empty);

    OpenGLViewer full;
    full.resize(CanvasSize);
    full.move(0, 0);
    full.show();
    QElapsedTimer setup;
    setup.start();
    fill(&full);
    GraphicsRectItem *fullTarget = dragTarget(&full);
    waitFrame(&full);
    waitFrame(&empty);
    std::printf("canvas %dx%d, %d items (set up in %lld ms)\n", CanvasSize.width(),
                CanvasSize.height(), full.layer(OpenGLViewer::ItemLayer)->childCount() - 1 + 250,
                setup.elapsed());

    std::vector<double> emptyRates, fullRates;
    for (int round = 0; round < 3; ++round) {
        emptyRates.push_back(dragRound(&empty, emptyTarget));
        fullRates.push_back(dragRound(&full, fullTarget));
    }
    const Figures e = stats(emptyRates), f = stats(fullRates);
    std::printf("drag, empty canvas:  %.1f / %.1f / %.1f repaints/s (min/median/max)\n", e.min,
                e.median, e.max);
    std::printf("drag, 1,000 items:   %.1f / %.1f / %.1f repaints/s (min/median/max)\n", f.min,
                f.median, f.max);
    std::printf("ratio (median):      %.2fx of the empty canvas\n", f.median / e.median);

    // pen: 2,000 points in one stroke, drawn segment by segment, against the
    // same stroke with the whole stroke image drawn again on every move
    auto stroke = [&](bool whole, bool frames, int points) {
        empty.clearAll();
        empty.setMode(OpenGLViewer::Pen);
        QPointF p(100, 300);
        sendMouse(&empty, QEvent::MouseButtonPress, p);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < points; ++i) {
            p = QPointF(100 + (i % 800), 300 + 200 * std::sin(i * 0.02));
            sendMouse(&empty, QEvent::MouseMove, p);
            if (whole)
                empty.penItem()->onWidgetShow(true);
            if (frames)
                waitFrame(&empty);
        }
        const double perMove = clock.nsecsElapsed() / 1e6 / points;
        sendMouse(&empty, QEvent::MouseButtonRelease, p);
        return perMove;
    };
    std::vector<double> handler, handlerWhole, framed, framedWhole;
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
    line("pen, 2,000 points, per move, segment drawn:          ", handler);
    line("pen, 2,000 points, per move, whole image redrawn:    ", handlerWhole);
    line("pen, 300 points, per move with its frame, segment:   ", framed);
    line("pen, 300 points, per move with its frame, whole:     ", framedWhole);
    return 0;
}
