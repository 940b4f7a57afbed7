// The drawing editor benchmark's shared harness (EditorBench.h).

#include "EditorBench.h"

#include "EditorPanelForm.h"
#include "GraphicsImageItem.h"
#include "OpenGLScene.h"
#include "SampleTextEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QEventLoop>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace editorbench {

namespace {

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

QImage picture(int i)
{
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
    QPainter painter(&image);
    painter.drawText(image.rect(), Qt::AlignCenter, itemNumber(i));
    return image;
}

} // namespace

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

bool waitFrame(OpenGLViewer *viewer, int timeoutMs)
{
    QEventLoop loop;
    QObject::connect(viewer, &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, [&loop]() { loop.exit(1); });
    viewer->update();
    return loop.exec() == 0;
}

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
bool addItem(OpenGLViewer *viewer, int i, EditorPanelForm *panel)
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

std::unique_ptr<OpenGLViewer> newCanvas()
{
    auto viewer = std::make_unique<OpenGLViewer>();
    viewer->resize(CanvasSize);
    viewer->move(0, 0);
    viewer->show();
    waitFrame(viewer.get());
    return viewer;
}

void printLoad()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s", load.readAll().constData());
    std::fflush(stdout);
}

} // namespace editorbench
