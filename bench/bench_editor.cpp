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

#include "EditorPanelForm.h"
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

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <sys/resource.h>
#include <memory>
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

void click(OpenGLViewer *viewer, const QPointF &canvas)
{
    sendMouse(viewer, QEvent::MouseButtonPress, canvas);
    sendMouse(viewer, QEvent::MouseButtonRelease, canvas);
}

// words typed into a widget key by key, as the window hands a key to the
// focused widget: the shortcut check first, then the press and release
void type(QWidget *target, const QString &words)
{
    for (const QChar ch : words) {
        // a key of the keyboard (a space, a digit) has its code; a character
        // no key has comes without one
        const int key = ch.unicode() < 0x80 ? int(ch.toUpper().unicode()) : 0;
        QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &override);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
    }
}

// Chinese words as a teacher types them: the keys go to the input method,
// which shows the pinyin typed so far in the text (a preedit, underlined,
// the cursor at its end) after every key and then commits the characters
// chosen; the text box sees only these input method events
void typePinyin(QWidget *target, const QStringList &preedits, const QString &chosen)
{
    for (const QString &preedit : preedits) {
        QTextCharFormat underlined;
        underlined.setFontUnderline(true);
        const QList<QInputMethodEvent::Attribute> attributes = {
            {QInputMethodEvent::TextFormat, 0, int(preedit.size()), underlined},
            {QInputMethodEvent::Cursor, int(preedit.size()), 1, QVariant()},
        };
        QInputMethodEvent event(preedit, attributes);
        QApplication::sendEvent(target, &event);
    }
    QInputMethodEvent commit;
    commit.setCommitString(chosen);
    QApplication::sendEvent(target, &commit);
}

bool waitFrame(OpenGLViewer *viewer, int timeoutMs = 2000)
{
    QEventLoop loop;
    QObject::connect(viewer, &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, [&loop]() { loop.exit(1); });
    viewer->update();
    return loop.exec() == 0;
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

// resident memory of this process in MB, after giving freed heap back
double residentMB()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// An item's number as its text and picture show it: always four digits, so
// that an item of the 10,000th is no more work than one of the 100th (typed
// as it grew, "文本 7" took two keys fewer than "文本 2407")
QString itemNumber(int n)
{
    return QString("%1").arg(n, 4, 10, QLatin1Char('0'));
}

QImage picture(int i)
{
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
    QPainter painter(&image);
    painter.drawText(image.rect(), Qt::AlignCenter, itemNumber(i));
    return image;
}

// The pictures of the canvases as PNG files, as a teacher's pictures come:
// written once, before any clock starts, and decoded by the canvas itself.
QString pictureFile(int n)
{
    static QTemporaryDir folder;
    static QVector<QString> written;
    while (written.size() <= n) {
        const QString path = folder.filePath(QString("picture%1.png").arg(written.size()));
        picture(written.size()).save(path);
        if (qEnvironmentVariableIsSet("BENCH_EDITOR_COLD")) {
            // as a file the teacher has not opened for a while: written to
            // the disk and its pages dropped from the page cache (its name
            // and size stay cached, as the file dialog has just listed them)
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            if (fd >= 0) {
                ::fdatasync(fd);
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                ::close(fd);
            }
        }
        written.append(path);
    }
    return written.at(n);
}

// the pictures of count items written ahead (a quarter of them are pictures)
void writePictures(int count)
{
    if (count > 0)
        pictureFile((count - 1) / 4);
}

// ---- 1. dragging ------------------------------------------------------------

// Items are laid out in the lower part of the canvas (y up to about 350),
// so the three drag targets above it can be pressed on; they then move over
// the others.
const QPoint TargetCentres[3] = {QPoint(200, 470), QPoint(512, 470), QPoint(824, 470)};

// A tool chosen as a teacher chooses it: with a panel, a click on its button
// (the button group tells the canvas); a bare canvas is told directly.
void chooseTool(OpenGLViewer *viewer, EditorPanelForm *panel, OpenGLViewer::ViewToolMode tool)
{
    QAbstractButton *button = panel ? panel->toolGroup()->button(int(tool)) : nullptr;
    if (button)
        button->click();
    else
        viewer->setMode(tool);
}

// One item of a canvas as a teacher adds it, of four kinds in turn: a pen
// stroke, a shape drawn with its tool (rectangle, ellipse, triangle, line,
// arrow, polygon), a picture and a text typed into the canvas's text box.
// With a panel, the tools are its buttons and a picture comes in as the
// panel's 图像 brings it once its dialog has given the file.
bool addItem(OpenGLViewer *viewer, int i, EditorPanelForm *panel = nullptr)
{
    const int kind = i % 4;
    const int n = i / 4;
    if (kind == 0) {
        chooseTool(viewer, panel, OpenGLViewer::Pen);
        const QPointF start(20 + (n * 53) % 980, 20 + (n * 31) % 300);
        sendMouse(viewer, QEvent::MouseButtonPress, start);
        for (int k = 1; k <= 8; ++k)
            sendMouse(viewer, QEvent::MouseMove, start + QPointF(k * 4, std::sin(k) * 10));
        sendMouse(viewer, QEvent::MouseButtonRelease, start + QPointF(32, 0));
    } else if (kind == 1) {
        static const OpenGLViewer::ViewToolMode tools[] = {
            OpenGLViewer::Rectangle, OpenGLViewer::Ellipse, OpenGLViewer::Triangle,
            OpenGLViewer::Line,      OpenGLViewer::Arrow,   OpenGLViewer::Polygon};
        const OpenGLViewer::ViewToolMode tool = tools[n % 6];
        const QPoint at(30 + (n * 41) % 960, 40 + (n * 67) % 290);
        chooseTool(viewer, panel, tool);
        if (tool == OpenGLViewer::Polygon) {
            // three clicks, then the next press elsewhere ends it
            for (const QPoint &p : {at, at + QPoint(40, 0), at + QPoint(20, 30)})
                click(viewer, p);
        } else {
            sendMouse(viewer, QEvent::MouseButtonPress, at);
            sendMouse(viewer, QEvent::MouseMove, at + QPoint(30, -25));
            sendMouse(viewer, QEvent::MouseButtonRelease, at + QPoint(30, -25));
        }
    } else if (kind == 2) {
        // as 图像 inserts a picture: its file read and decoded (fitted to
        // the canvas by the size read from the same bytes), then the select
        // tool; the teacher's drag to its place is left out
        const QString path = pictureFile(n);
        const bool inserted = panel ? panel->insertFittedImage(path, false) : viewer->insertFittedImage(path, false);
        if (inserted) {
            if (!panel)
                viewer->setMode(OpenGLViewer::Select);
            if (auto *image = qobject_cast<GraphicsImageItem *>(viewer->layer(OpenGLViewer::ItemLayer)->children().last()))
                image->setLocation(10 + (n * 71) % 950, 10 + (n * 43) % 280);
        }
    } else {
        // the text tool, a click, the words typed key by key into the
        // canvas's text box (at the box's own size), which hands over the
        // text's picture when the next item begins
        chooseTool(viewer, panel, OpenGLViewer::Text);
        click(viewer, QPoint(20 + (n * 89) % 880, 60 + (n * 29) % 270));
        const QString words = QString("文本 %1").arg(itemNumber(n));
        QWidget *edit = viewer->textBox()->textEdit();
        if (qEnvironmentVariableIsSet("BENCH_EDITOR_KEYS")) {
            type(edit, words); // every character as a key, the way of earlier figures
        } else {
            typePinyin(edit, {"w", "we", "wen", "wen'b", "wen'be", "wen'ben"}, QStringLiteral("文本"));
            type(edit, QString(" %1").arg(itemNumber(n)));
        }
        if (viewer->textBox()->textEdit()->toPlainText() != words) {
            std::fprintf(stderr, "typed text %d did not arrive\n", n);
            return false;
        }
    }
    return true;
}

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

std::unique_ptr<OpenGLViewer> newCanvas()
{
    auto viewer = std::make_unique<OpenGLViewer>();
    viewer->resize(CanvasSize);
    viewer->move(0, 0);
    viewer->show();
    waitFrame(viewer.get());
    return viewer;
}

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

// ---- 2. text items ----------------------------------------------------------

struct AddFigures
{
    double ms;
    double mb;
};

AddFigures addItems(int count, bool text)
{
    auto viewer = newCanvas();
    const double before = residentMB();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        const QPoint at(20 + (i * 89) % 900, 60 + (i * 29) % 500);
        if (text) {
            // the text tool, a click, the words typed
            viewer->setMode(OpenGLViewer::Text);
            click(viewer.get(), at);
            viewer->textBox()->textEdit()->setPlainText(QString("第%1题 x = %2").arg(i + 1).arg(i % 7));
        } else {
            viewer->setMode(OpenGLViewer::Rectangle);
            sendMouse(viewer.get(), QEvent::MouseButtonPress, at);
            sendMouse(viewer.get(), QEvent::MouseMove, at + QPoint(60, -30));
            sendMouse(viewer.get(), QEvent::MouseButtonRelease, at + QPoint(60, -30));
        }
    }
    // a click on the empty top edge ends the last one
    viewer->setMode(OpenGLViewer::Select);
    click(viewer.get(), QPoint(1010, 570));
    waitFrame(viewer.get()); // the pictures are uploaded with the frame
    const double ms = clock.nsecsElapsed() / 1e6;
    return {ms, residentMB() - before};
}

void benchText(const QList<int> &counts, int rounds)
{
    std::printf("\n== adding text items (time, resident growth), against as many rectangles ==\n");
    std::printf("%-7s %22s %22s %8s\n", "items", "text: ms / MB", "rectangles: ms / MB", "x time");
    for (int count : counts) {
        std::vector<double> textMs, textMb, rectMs, rectMb;
        for (int round = 0; round < rounds; ++round) {
            const AddFigures t = addItems(count, true);
            const AddFigures r = addItems(count, false);
            textMs.push_back(t.ms);
            textMb.push_back(t.mb);
            rectMs.push_back(r.ms);
            rectMb.push_back(r.mb);
        }
        const Figures tm = stats(textMs), tb = stats(textMb), rm = stats(rectMs), rb = stats(rectMb);
        std::printf("%-7d %12.0f / %7.1f %12.0f / %7.1f %7.2fx   (text ms %.0f..%.0f, MB %.1f..%.1f)\n", count,
                    tm.median, tb.median, rm.median, rb.median, tm.median / rm.median, tm.min, tm.max, tb.min,
                    tb.max);
    }
}

// ---- 3. pages ---------------------------------------------------------------

// a photo-like picture, as a student's question arrives: gradients, shapes
// and writing, a little grain
QString makePhoto(const QString &dir)
{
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
    painter.end();
    QRandomGenerator grain(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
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
    for (int i = 1; i <= 60; ++i) {
        p = QPointF(100 + i * 12, 300 + 80 * std::sin(i * 0.2));
        sendMouse(canvas, QEvent::MouseMove, p);
    }
    sendMouse(canvas, QEvent::MouseButtonRelease, p);
    waitFrame(canvas);
}

double showPage(EditorPanelForm *panel, int index)
{
    QElapsedTimer clock;
    clock.start();
    panel->onViewSelected(index);
    waitFrame(panel->currentCanvas());
    return clock.nsecsElapsed() / 1e6;
}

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
        nearMs.push_back(showPage(&panel, panel.currentPageIndex() - 1));
        farMs.push_back(showPage(&panel, (panel.currentPageIndex() + 50) % panel.pageCount()));
    }

    // the reference: every page holding its GL resources, as when no page
    // gave them back (each page drawn once more)
    for (int i = 0; i < panel.pageCount(); ++i)
        panel.page(i)->grabFramebuffer();
    const double everyPage = residentMB();

    std::printf("panel with an empty page:                 %7.1f MB\n", bare);
    std::printf("one page with stroke and photo:           %7.1f MB\n", one);
    std::printf("100 pages, %d holding GL (shown and near): %7.1f MB   (%.2f MB a page beyond the first)\n",
                holding, hundred, (hundred - one) / 99);
    std::printf("100 pages, every page holding GL:         %7.1f MB   (%.2f MB a page beyond the first)\n",
                everyPage, (everyPage - one) / 99);
    std::printf("ratio:                                    %7.2fx\n", hundred / everyPage);
    const Figures n = stats(nearMs), f = stats(farMs);
    std::printf("show the page next to the shown one:       %.1f / %.1f / %.1f ms\n", n.min, n.median, n.max);
    std::printf("show a page far from it:                  %.1f / %.1f / %.1f ms\n", f.min, f.median, f.max);
}

// ---- 4. pen -----------------------------------------------------------------

void benchPen()
{
    std::printf("\n== pen stroke (ms per mouse move, min/median/max of 3) ==\n");
    auto canvas = newCanvas();
    OpenGLViewer *empty = canvas.get();
    // 2,000 points in one stroke, drawn segment by segment, against the same
    // stroke with the whole stroke image drawn again on every move
    auto stroke = [&](bool whole, bool frames, int points) {
        empty->clearAll();
        empty->setMode(OpenGLViewer::Pen);
        QPointF p(100, 300);
        sendMouse(empty, QEvent::MouseButtonPress, p);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < points; ++i) {
            p = QPointF(100 + (i % 800), 300 + 200 * std::sin(i * 0.02));
            sendMouse(empty, QEvent::MouseMove, p);
            if (whole)
                empty->penItem()->onWidgetShow(true);
            if (frames)
                waitFrame(empty);
        }
        const double perMove = clock.nsecsElapsed() / 1e6 / points;
        sendMouse(empty, QEvent::MouseButtonRelease, p);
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
    line("2,000 points, per move, segment drawn:          ", handler);
    line("2,000 points, per move, whole image redrawn:    ", handlerWhole);
    line("300 points, per move with its frame, segment:   ", framed);
    line("300 points, per move with its frame, whole:     ", framedWhole);
}

// ---- 5. building a canvas -------------------------------------------------------

// A canvas of count items of the four kinds in turn, added one after the
// other with the tools as a teacher adds them, up to the first frame that
// shows them all. frameEvery > 0: a frame after every so many items, as the
// editor paints between a teacher's strokes; 0: none between them, as when
// the items come faster than the frames.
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

struct BuildTimes
{
    double ms;
    double cpuMs;
    double faults;
    bool failed = false;
    // after the build, unclocked in it: a rubber band over the whole canvas
    // up to the frame showing its items selected, and a click on an empty
    // place letting them go up to its frame (an item's grips are made as it
    // is selected, so the work of selecting many items is timed here)
    double selectMs = 0;
    double letGoMs = 0;
    int selected = 0;
    bool selectFailed = false;
};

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

BuildTimes buildRound(int count, int frameEvery, bool select = false)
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

void printLoad()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s", load.readAll().constData());
    std::fflush(stdout);
}

} // namespace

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
