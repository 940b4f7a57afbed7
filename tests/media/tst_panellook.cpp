// The two panels that host the drawing editor (the answer panel "答疑面板"
// and the recording panel "录制面板") and the other frameless windows with
// controls in them, driven by real X input (xdotool) on a desktop with a
// window manager: drawing with the pen, the eraser or the select tool draws
// and never drags the window; the title bar still moves it; a new text box
// takes the typing at once. Screenshots go to build/screenshots.

#include "AVPlayerForm.h"
#include "CanvasInput.h"
#include "Application.h"
#include "EditorPanelForm.h"
#include "EditorPanelHost.h"
#include "GraphicsPenItem.h"
#include "GraphicsRectItem.h"
#include "GraphicsTextItem.h"
#include "KivTestApp.h"
#include "OpenGLScene.h"
#include "OpenGLViewer.h"
#include "QuestionAnswerAreaForm.h"
#include "SampleTextEdit.h"
#include "ThumbListForm.h"
#include "ThumbViewForm.h"
#include "ToolAnswerAreaForm.h"
#include "WindowManager.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTextEdit>
#include <QTimer>
#include <QEventLoop>
#include <QtTest>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>

#include <memory>

namespace {

const QColor Ink(176, 3, 3); // the editor's pen colour without settings

bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Runs xdotool with the arguments and waits for it with the event loop
// running, so the program sees the input as it comes.
bool xdotool(const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral("xdotool"), args);
    if (!process.waitForStarted(10000))
        return false;
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    return process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// A press at `from`, 30 moves to `to` and a release, all in global pixels.
bool drag(const QPoint &from, const QPoint &to)
{
    QStringList args{"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()),
                     "mousedown", "1"};
    const int steps = 30;
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        args << "mousemove" << QString::number(p.x()) << QString::number(p.y());
    }
    args << "mouseup" << "1";
    return xdotool(args);
}

// Where the X server has the window's top-left corner, on the root window.
QPoint serverPlace(QWidget *window)
{
    xcb_connection_t *c = QX11Info::connection();
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window->winId()), QX11Info::appRootWindow(), 0, 0), nullptr);
    const QPoint p = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
    std::free(reply);
    return p;
}

// A point of a widget on the screen, by where the X server has its window:
// under load Qt may be told late, or wrongly, where the window manager put
// a window, and the clicks must land where the teacher sees the widget.
QPoint onScreen(QWidget *widget, const QPoint &pos)
{
    QWidget *window = widget->window();
    return serverPlace(window) + widget->mapTo(window, pos);
}

// The colour on screen at a point of a widget.
QColor colourAt(QWidget *widget, const QPoint &pos)
{
    const QPoint p = onScreen(widget, pos);
    return QGuiApplication::primaryScreen()->grabWindow(0, p.x(), p.y(), 1, 1).toImage().pixelColor(0, 0);
}

// Waits until the window is shown, active and no longer being placed.
bool settle(QWidget *window)
{
    if (!QTest::qWaitForWindowActive(window, 20000)) {
        qWarning() << "settle: the window was not made active" << window;
        return false;
    }
    QPoint last = serverPlace(window);
    const bool still = QTest::qWaitFor(
        [&]() {
            QTest::qWait(150);
            const QPoint now = serverPlace(window);
            const bool same = now == last;
            last = now;
            return same;
        },
        20000);
    // Qt may have missed the window manager's last word on the place; the
    // title bar's drag goes from Qt's idea of it, so tell Qt again
    if (still && window->geometry().topLeft() != last) {
        window->move(last);
        if (!QTest::qWaitFor([&]() { return window->geometry().topLeft() == serverPlace(window); }, 5000))
            return false;
    }
    return still;
}

// One of the two editor panels, shown at a known place.
struct Panel
{
    // (the editor before the window: making the window sets it)
    EditorPanelForm *editor = nullptr;
    std::unique_ptr<QDialog> window;
    QWidget *title = nullptr;

    explicit Panel(const QString &host) : window(makeEditorPanel(host, &editor))
    {
        title = window->findChild<QWidget *>(QStringLiteral("labelTitle"));
        window->move(40, 40);
        window->show();
    }
    OpenGLViewer *canvas() const { return editor->currentCanvas(); }
    QPoint global(const QPoint &canvasWidgetPoint) const { return onScreen(canvas(), canvasWidgetPoint); }
    void tool(const char *name) const { editor->findChild<QPushButton *>(QLatin1String(name))->click(); }
};

} // namespace

class TestPanelLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawingKeepsThePanelInPlace_data();
    void drawingKeepsThePanelInPlace();
    void titleBarMovesThePanel_data();
    void titleBarMovesThePanel();
    void newTextTakesTypingAtOnce();
    void controlsKeepTheirWindowInPlace();
};

void TestPanelLook::initTestCase()
{
    QVERIFY(WindowManager::waitUntilRunning());
    qApp->setStyleSheet(Application::programStyleSheets());
    QVERIFY2(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) == 0,
             "xdotool is needed (scripts/setup installs it)");
}

void TestPanelLook::drawingKeepsThePanelInPlace_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("tool");
    for (const char *host : {"answer", "tool"}) {
        for (const char *tool : {"pen", "eraser", "select-item", "select-band", "rectangle"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(host, tool))) << host << tool;
    }
}

void TestPanelLook::drawingKeepsThePanelInPlace()
{
    QFETCH(QString, host);
    QFETCH(QString, tool);
    Panel panel(host);
    QVERIFY(settle(panel.window.get()));
    // on a screen with room the panel is whole: nothing of it scrolls
    auto *area = panel.window->findChild<QScrollArea *>();
    QVERIFY(area && !area->horizontalScrollBar()->isVisible() && !area->verticalScrollBar()->isVisible());
    OpenGLViewer *canvas = panel.canvas();
    QVERIFY(canvas);
    const QPoint serverBefore = serverPlace(panel.window.get());
    // a 300-pixel stroke across the middle of the canvas
    const QPoint from(300, 300), to(600, 300);
    GraphicsRectItem *rect = nullptr;

    if (tool == "pen") {
        panel.tool("editorPen");
    } else if (tool == "eraser") {
        // ink to rub out first, drawn by real input too
        panel.tool("editorPen");
        QVERIFY(drag(panel.global(from), panel.global(to)));
        QTRY_COMPARE(canvas->penItem()->doneStrokes().size(), 1);
        panel.tool("editorEraser");
    } else if (tool == "select-item") {
        // a rectangle around the press point (canvas y upwards), then the select tool
        panel.tool("editorRectangle");
        CanvasInput(canvas).drag(QPoint(280, 576 - 280), QPoint(320, 576 - 320));
        rect = qobject_cast<GraphicsRectItem *>(canvas->layer(OpenGLViewer::ItemLayer)->children().value(0));
        QVERIFY(rect);
        rect->setSelected(false);
        panel.tool("editorSelect");
    } else if (tool == "select-band") {
        panel.tool("editorSelect");
    } else {
        panel.tool("editorRectangle");
    }
    const int strokes = canvas->penItem()->doneStrokes().size();

    QVERIFY(drag(panel.global(from), panel.global(to)));
    // the release has arrived once the canvas has acted on it
    if (tool == "pen" || tool == "eraser")
        QTRY_COMPARE(canvas->penItem()->doneStrokes().size(), strokes + 1);
    else if (tool == "select-item")
        QTRY_COMPARE(rect->p2(), QPoint(620, 576 - 320)); // moved with the mouse, 300 to the right
    else if (tool == "select-band")
        QTRY_VERIFY(!canvas->rubberBandActive());
    else
        QTRY_COMPARE(canvas->layer(OpenGLViewer::ItemLayer)->childCount(), 1);
    QTest::qWait(300); // a stray window move would arrive with the last moves
    WindowManager::screenshot(QStringLiteral("panel-%1-%2").arg(host, tool));
    QCOMPARE(serverPlace(panel.window.get()), serverBefore);

    if (tool == "pen" || tool == "eraser") {
        // the stroke is on screen where the mouse went: red ink, or rubbed out
        canvas->update();
        for (int x = from.x() + 20; x <= to.x() - 20; x += 40) {
            const QPoint p(x, from.y());
            if (tool == "pen")
                QTRY_VERIFY2(near(colourAt(canvas, p), Ink),
                             qPrintable(colourAt(canvas, p).name()));
            else
                QTRY_VERIFY2(!near(colourAt(canvas, p), Ink, 60),
                             qPrintable(colourAt(canvas, p).name()));
        }
    }
}

void TestPanelLook::titleBarMovesThePanel_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("answer") << "answer";
    QTest::newRow("tool") << "tool";
}

void TestPanelLook::titleBarMovesThePanel()
{
    // the title bar still carries the window: the drags above would have moved it
    QFETCH(QString, host);
    Panel panel(host);
    QVERIFY(settle(panel.window.get()));
    const QPoint before = serverPlace(panel.window.get());
    const QPoint grip = onScreen(panel.title, QPoint(panel.title->width() / 2, panel.title->height() / 2));
    QVERIFY(drag(grip, grip + QPoint(120, 90)));
    QTRY_COMPARE(serverPlace(panel.window.get()), before + QPoint(120, 90));
}

void TestPanelLook::newTextTakesTypingAtOnce()
{
    Panel panel(QStringLiteral("answer"));
    QVERIFY(settle(panel.window.get()));
    OpenGLViewer *canvas = panel.canvas();
    panel.tool("editorText");
    // a click places the box, and the keys typed right after it go in
    QVERIFY(xdotool({"mousemove", "--sync", QString::number(panel.global(QPoint(200, 200)).x()),
                     QString::number(panel.global(QPoint(200, 200)).y()), "click", "1", "type", "--delay", "20",
                     "x=2"}));
    QTRY_VERIFY(canvas->textBox());
    SampleTextEdit *box = canvas->textBox();
    // where the keys went when they did not reach the box
    const auto name = [](const QWidget *w) {
        return w ? QStringLiteral("%1 \"%2\"").arg(QLatin1String(w->metaObject()->className()), w->objectName())
                 : QStringLiteral("nothing");
    };
    const auto keyboard = [&]() {
        return QStringLiteral("box holds \"%1\"; focus on %2, active window %3")
            .arg(box->textEdit()->toPlainText(), name(QApplication::focusWidget()),
                 name(QApplication::activeWindow()));
    };
    QTRY_VERIFY2(box->textEdit()->toPlainText() == QStringLiteral("x=2"), qPrintable(keyboard()));
    QCOMPARE(QApplication::focusWidget(), box->textEdit());
    // and still after the second hand-over of the keyboard
    QTest::qWait(700);
    QVERIFY(xdotool({"type", "--delay", "20", "+1"}));
    QTRY_COMPARE(box->textEdit()->toPlainText(), QStringLiteral("x=2+1"));
    WindowManager::screenshot(QStringLiteral("panel-text-box"));
    // a second text box takes the keyboard from the first
    panel.tool("editorText");
    QVERIFY(xdotool({"mousemove", "--sync", QString::number(panel.global(QPoint(600, 400)).x()),
                     QString::number(panel.global(QPoint(600, 400)).y()), "click", "1", "type", "--delay", "20",
                     "y"}));
    QTRY_COMPARE(canvas->textBox()->textEdit()->toPlainText(), QStringLiteral("y"));
    const QList<GraphicsTextItem *> texts = canvas->layer(OpenGLViewer::ItemLayer)->findChildren<GraphicsTextItem *>();
    QCOMPARE(texts.size(), 2);
}

void TestPanelLook::controlsKeepTheirWindowInPlace()
{
    // a thumbnail of the editor's pages
    {
        Panel panel(QStringLiteral("tool"));
        QVERIFY(settle(panel.window.get()));
        const QPoint serverBefore = serverPlace(panel.window.get());
        ThumbViewForm *cell = panel.editor->thumbList()->findChild<ThumbViewForm *>();
        QVERIFY(cell);
        const QPoint c = onScreen(cell, cell->rect().center());
        QVERIFY(drag(c, c + QPoint(-150, 80)));
        QTest::qWait(300);
        QCOMPARE(serverPlace(panel.window.get()), serverBefore);
    }
    // the player's progress bar before the length is known
    {
        AVPlayerForm player;
        player.resize(640, 420);
        player.move(60, 60);
        player.show();
        QVERIFY(settle(&player));
        const QPoint serverBefore = serverPlace(&player);
        auto *slider = player.findChild<QSlider *>(QStringLiteral("sliderPlayProgress"));
        QVERIFY(slider && slider->isVisible());
        const QPoint c = onScreen(slider, slider->rect().center());
        QVERIFY(drag(c, c + QPoint(100, 60)));
        QTest::qWait(300);
        QCOMPARE(serverPlace(&player), serverBefore);
        // its title bar moves it
        auto *title = player.findChild<QWidget *>(QStringLiteral("labelStatus"));
        const QPoint t = onScreen(title, title->rect().center());
        QVERIFY(drag(t, t + QPoint(50, 40)));
        QTRY_COMPARE(serverPlace(&player), serverBefore + QPoint(50, 40));
    }
}

KIV_TEST_APP_MAIN(TestPanelLook)
#include "tst_panellook.moc"
