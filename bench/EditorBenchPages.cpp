// Drawing editor benchmark, 3: the editor panel's pages.

#include "EditorBench.h"

#include "EditorPanelForm.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace editorbench {

// ---- 3. pages ---------------------------------------------------------------

namespace {

// a photo-like picture, as a student's question arrives: gradients, shapes
// and writing, a little grain
QString makePhoto(const QString &dir)
{
    // The picture is built in memory first: a diagonal gradient, twelve lines of writing and an
    // ellipse drawn by the painter, then grain added pixel by pixel, then saved as a JPEG.
    QImage image(1280, 960, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 1280, 960);
    sky.setColorAt(0, QColor(236, 232, 220));
    sky.setColorAt(1, QColor(198, 190, 172));
    painter.fillRect(image.rect(), sky);
    painter.setPen(QPen(QColor(40, 40, 60), 3));
    QFont font(QStringLiteral("Noto Sans CJK SC"), 36);
    painter.setFont(font);
    for (int line = 0; line < 12; ++line)
        painter.drawText(60, 100 + line * 70, QStringLiteral("已知二次函数 y = x² + %1x + 1，求顶点坐标。").arg(line));
    painter.drawEllipse(QPoint(900, 600), 200, 150);
    // The painter is ended before scanLine writes pixels directly, so its drawing is done before
    // they are changed.
    painter.end();
    // A fixed seed gives the same grain on every run, so the photo file, and the size it prints,
    // stay the same from run to run.
    QRandomGenerator grain(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // bounded(9) gives 0 to 8, so d runs from -4 to 4; qBound keeps each channel in 0 to
            // 255, e.g. a red of 2 with d -4 gives 0.
            const int d = int(grain.bounded(9)) - 4;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + d, 255), qBound(0, qGreen(c) + d, 255), qBound(0, qBlue(c) + d, 255));
        }
    }
    const QString path = dir + QStringLiteral("/question.jpg");
    image.save(path, "JPG", 85);
    return path;
}

void drawPage(EditorPanelForm *panel, const QString &photo)
{
    OpenGLViewer *canvas = panel->currentCanvas();
    panel->insertFittedImage(photo, true); // as the answer panel does
    canvas->setMode(OpenGLViewer::Pen);
    QPointF p(100, 300);
    sendMouse(canvas, QEvent::MouseButtonPress, p);
    // Sixty moves 12 px apart take the pen from x 112 to x 820, with y swinging up to 80 px either
    // side of 300.
    for (int i = 1; i <= 60; ++i) {
        p = QPointF(100 + i * 12, 300 + 80 * std::sin(i * 0.2));
        sendMouse(canvas, QEvent::MouseMove, p);
    }
    sendMouse(canvas, QEvent::MouseButtonRelease, p);
    // The page is painted before the next page is made, so each page has drawn its stroke and
    // photo.
    waitFrame(canvas);
}

double showPage(EditorPanelForm *panel, int index)
{
    QElapsedTimer clock;
    clock.start();
    // The time covers the switch and the frame that shows the page.
    panel->onViewSelected(index);
    waitFrame(panel->currentCanvas());
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

void benchPages()
{
    std::printf("\n== editor pages: 100 pages with a pen stroke and a 1280x960 photo each ==\n");
    QTemporaryDir dir;
    const QString photo = makePhoto(dir.path());
    std::printf("photo file: %lld KB\n", QFile(photo).size() / 1024);

    EditorPanelForm panel;
    panel.setCanvasSize(CanvasSize);
    panel.show();
    waitFrame(panel.currentCanvas());
    const double bare = residentMB();
    drawPage(&panel, photo);
    const double one = residentMB();
    // The loop starts at 1 because the first page is already drawn above.
    for (int i = 1; i < EditorPanelForm::MaxPages; ++i) {
        panel.on_btnNewPage_clicked();
        drawPage(&panel, photo);
    }
    const double hundred = residentMB();
    int holding = 0;
    for (int i = 0; i < panel.pageCount(); ++i)
        holding += panel.page(i)->holdsGraphics();

    // switching: to the page next to the shown one, and to a far one
    std::vector<double> nearMs, farMs;
    for (int round = 0; round < 3; ++round) {
        // If showing a page makes it the current one, then with 100 pages and page 99 shown, the
        // rounds go 98, 48, 47, 97, 96, 46.
        nearMs.push_back(showPage(&panel, panel.currentPageIndex() - 1));
        farMs.push_back(showPage(&panel, (panel.currentPageIndex() + 50) % panel.pageCount()));
    }

    // the reference: every page holding its GL resources, as when no page
    // gave them back (each page drawn once more)
    for (int i = 0; i < panel.pageCount(); ++i)
        panel.page(i)->grabFramebuffer();
    // grabFramebuffer draws each page, so every page holds its GL resources when memory is read.
    const double everyPage = residentMB();

    std::printf("panel with an empty page:                 %7.1f MB\n", bare);
    std::printf("one page with stroke and photo:           %7.1f MB\n", one);
    std::printf("100 pages, %d holding GL (shown and near): %7.1f MB   (%.2f MB a page beyond the first)\n",
                holding, hundred, (hundred - one) / 99);
    std::printf("100 pages, every page holding GL:         %7.1f MB   (%.2f MB a page beyond the first)\n",
                everyPage, (everyPage - one) / 99);
    // A ratio below 1 means the pages that gave back their GL resources use less memory than pages
    // that all hold them.
    std::printf("ratio:                                    %7.2fx\n", hundred / everyPage);
    const Figures n = stats(nearMs), f = stats(farMs);
    std::printf("show the page next to the shown one:       %.1f / %.1f / %.1f ms\n", n.min, n.median, n.max);
    std::printf("show a page far from it:                  %.1f / %.1f / %.1f ms\n", f.min, f.median, f.max);
}

} // namespace editorbench
