// The editor panel on a real OpenGL canvas (X display): the style kept in
// the settings group "editor" (defaults, round trip, bad values), pages and
// their cap, switching and removing pages, clearing, pictures, and a walk
// through every tool that writes a screenshot of each step into
// test-screenshots/editor/ of the build folder.

#include "EditorPanelForm.h"
#include "EditorStyleSettings.h"
#include "GraphicsGripItem.h"
#include "GraphicsHandgripItem.h"
#include "GraphicsImageItem.h"
#include "GraphicsPenItem.h"
#include "GraphicsTextItem.h"
#include "GraphicsTexture2DItem.h"
#include "KivConfig.h"
#include "KivTestApp.h"
#include "MessageBoxAnswer.h"
#include "Node.h"
#include "OpenGLScene.h"
#include "SampleTextEdit.h"
#include "ThumbListForm.h"
#include "ThumbViewForm.h"
#include "ToastForm.h"
#include "TwoColorIndicator.h"
#include "WidgetDashStyle.h"
#include "WidgetFillStyle.h"
#include "WidgetLineWidth.h"

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {
// counts the presses of one key that reach the object it watches
class KeysSeen : public QObject
{
public:
    explicit KeysSeen(int key) : m_key(key) {}
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == m_key)
            ++count;
        return QObject::eventFilter(watched, event);
    }

private:
    int m_key;
};

const QStringList kKeys{"editor.fgColor", "editor.bgColor", "editor.lineWidth",
                        "editor.dashStyle", "editor.fillStyle", "editor.ispressure"};

void clearEditorSettings()
{
    for (const QString &key : kKeys)
        kivTestSetting(key, QString());
}

QString setting(const QString &key)
{
    return KivApp::instance()->config()->read(key);
}

void mouse(QWidget *w, QEvent::Type type, const QPoint &p, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void drag(QWidget *w, const QPoint &from, const QPoint &to, int steps = 12)
{
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i)
        mouse(w, QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

void click(QWidget *w, const QPoint &p)
{
    mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
}

void doubleClick(QWidget *w, const QPoint &p)
{
    click(w, p);
    mouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
}

// answers the next colour dialog with the colour
void answerColourDialog(const QColor &color)
{
    QTimer::singleShot(0, [color] {
        QTRY_VERIFY(qobject_cast<QColorDialog *>(QApplication::activeModalWidget()));
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        dialog->setCurrentColor(color);
        dialog->accept();
    });
}

OpenGLScene *items(OpenGLViewer *canvas)
{
    return canvas->layer(OpenGLViewer::ItemLayer);
}
}

class TestEditorPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void defaultsWithoutSettings();
    void settingsRoundTrip();
    void badSettingsTakeDefaults_data();
    void badSettingsTakeDefaults();
    void nothingWrittenBeforeTheFirstPage();
    void pageCap();
    void switchingAndRemovingPagesKeepsTheTool();
    void clearKeepsBackgroundAndClearPagesLeavesOne();
    void pictures();
    void walkThroughEveryTool();
    void textTool();
    void toolsByKeyboard();
    void thumbnailFollowsUndoRedo();
    void pictureDialogFolders();
    void chosenPictureFitsTheCanvas_data();
    void chosenPictureFitsTheCanvas();
    void farPagesGiveBackGraphics();

private:
    QTemporaryDir m_dir;
    QString m_picture;
    QString m_screenshots;
    int m_shot = 0;
    void screenshot(EditorPanelForm *panel, const QString &name);
};

void TestEditorPanel::initTestCase()
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QImage picture(240, 160, QImage::Format_RGB32);
    picture.fill(QColor(20, 160, 60));
    for (int y = 40; y < 120; ++y)
        for (int x = 60; x < 180; ++x)
            picture.setPixelColor(x, y, QColor(250, 220, 40));
    m_picture = m_dir.filePath("question.png");
    QVERIFY(picture.save(m_picture));
    m_screenshots = QDir::current().absoluteFilePath("test-screenshots/editor");
    QDir(m_screenshots).removeRecursively();
    QVERIFY(QDir().mkpath(m_screenshots));
}

void TestEditorPanel::init()
{
    clearEditorSettings();
}

void TestEditorPanel::screenshot(EditorPanelForm *panel, const QString &name)
{
    panel->activateWindow();
    panel->onViewImageChanged(); // the current thumbnail as the timer would show it
    QApplication::processEvents();
    const QString file = QStringLiteral("%1/%2-%3.png").arg(m_screenshots).arg(++m_shot, 2, 10, QChar('0')).arg(name);
    // what the display shows, so the canvas is composed as on screen
    QImage shot = panel->screen()->grabWindow(panel->winId()).toImage();
    if (shot.isNull())
        shot = panel->grab().toImage();
    QVERIFY2(shot.save(file), qPrintable(file));
}

void TestEditorPanel::defaultsWithoutSettings()
{
    EditorPanelForm panel;
    QSignalSpy changed(&panel, &EditorPanelForm::viewChanged);
    panel.setCanvasSize(QSize(0, 300)); // a zero side keeps the default size
    QCOMPARE(panel.canvasSize(), QSize(1024, 576));
    QCOMPARE(panel.pageCount(), 1);
    QCOMPARE(changed.count(), 1);
    OpenGLViewer *canvas = panel.currentCanvas();
    QVERIFY(canvas);
    QCOMPARE(canvas->size(), QSize(1024, 576));
    QCOMPARE(canvas->currentColor(), QColor(176, 3, 3));
    QCOMPARE(canvas->backColor(), QColor(0, 0, 0));
    QCOMPARE(canvas->lineWidth(), 2);
    QCOMPARE(canvas->dashStyle(), 1);
    QCOMPARE(canvas->fillType(), 0);
    QCOMPARE(canvas->mode(), OpenGLViewer::Pen);
    QVERIFY(!panel.findChild<QCheckBox *>("checkBoxPressure")->isChecked());
    QVERIFY(!GraphicsPenItem::isPressureEnabled());
    QVERIFY(panel.findChild<QPushButton *>("editorPen")->isChecked());
    // a second call adds a page
    panel.setCanvasSize(QSize(800, 450));
    QCOMPARE(panel.pageCount(), 2);
    QCOMPARE(panel.findChild<QStackedWidget *>("viewStackedWidget")->size(), QSize(800, 450));
}

void TestEditorPanel::settingsRoundTrip()
{
    {
        EditorPanelForm panel;
        panel.setCanvasSize(QSize(640, 360));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto *indicator = panel.findChild<TwoColorIndicator *>("qwwTwoColorIndicator");
        answerColourDialog(QColor(10, 120, 230));
        indicator->findChild<QToolButton *>("fgButton")->click();
        answerColourDialog(QColor(250, 240, 0, 128));
        indicator->findChild<QToolButton *>("bgButton")->click();
        QCOMPARE(panel.currentCanvas()->currentColor(), QColor(10, 120, 230));

        // the pickers open under their buttons and close on a choice
        panel.findChild<QPushButton *>("lineWidthDisplay")->click();
        QVERIFY(panel.lineWidthPicker()->isVisible());
        click(panel.lineWidthPicker(), panel.lineWidthPicker()->optionRect(4, 0).center());
        QVERIFY(!panel.lineWidthPicker()->isVisible());
        panel.findChild<QPushButton *>("dashStyleDisplay")->click();
        click(panel.dashPicker(), panel.dashPicker()->optionRect(1, 0).center());
        panel.findChild<QPushButton *>("fillStyleDisplay")->click();
        click(panel.fillPicker(), panel.fillPicker()->optionRect(1, 0).center());
        panel.findChild<QCheckBox *>("checkBoxPressure")->click();
        QVERIFY(GraphicsPenItem::isPressureEnabled());
        QCOMPARE(panel.currentCanvas()->lineWidth(), 6);
        QCOMPARE(panel.currentCanvas()->dashStyle(), 2);
        QCOMPARE(panel.currentCanvas()->fillType(), 1);
        panel.close();
    }
    QCOMPARE(setting("editor.fgColor"), QString("rgb(10,120,230)"));
    QCOMPARE(setting("editor.bgColor"), QString("rgba(250,240,0,128)"));
    QCOMPARE(setting("editor.lineWidth"), QString("6"));
    QCOMPARE(setting("editor.dashStyle"), QString("2"));
    QCOMPARE(setting("editor.fillStyle"), QString("1"));
    QCOMPARE(setting("editor.ispressure"), QString("1"));

    EditorPanelForm again;
    again.setCanvasSize(QSize(640, 360));
    OpenGLViewer *canvas = again.currentCanvas();
    QCOMPARE(canvas->currentColor(), QColor(10, 120, 230));
    QCOMPARE(canvas->backColor(), QColor(250, 240, 0, 128));
    QCOMPARE(canvas->lineWidth(), 6);
    QCOMPARE(canvas->dashStyle(), 2);
    QCOMPARE(canvas->fillType(), 1);
    QVERIFY(again.findChild<QCheckBox *>("checkBoxPressure")->isChecked());
    QVERIFY(GraphicsPenItem::isPressureEnabled());
    again.findChild<QCheckBox *>("checkBoxPressure")->click();
    QVERIFY(!GraphicsPenItem::isPressureEnabled());
}

void TestEditorPanel::badSettingsTakeDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("colour with two parts") << "editor.fgColor" << "rgb(12,34)" << QVariant(QColor(176, 3, 3));
    QTest::newRow("colour word") << "editor.fgColor" << "red" << QVariant(QColor(176, 3, 3));
    QTest::newRow("colour not numbers") << "editor.fgColor" << "rgb(a,b,c)" << QVariant(QColor(176, 3, 3));
    QTest::newRow("colour unclosed") << "editor.fgColor" << "rgb(1,2,3" << QVariant(QColor(176, 3, 3));
    QTest::newRow("colour clamped") << "editor.fgColor" << "rgb(300,-5,20)" << QVariant(QColor(255, 0, 20));
    QTest::newRow("alpha clamped") << "editor.bgColor" << "rgba(1,2,3,999)" << QVariant(QColor(1, 2, 3, 255));
    QTest::newRow("background five parts") << "editor.bgColor" << "rgba(1,2,3,4,5)" << QVariant(QColor(0, 0, 0));
    QTest::newRow("blanks and case") << "editor.bgColor" << " RGB( 7 , 8 , 9 ) " << QVariant(QColor(7, 8, 9));
    QTest::newRow("width not offered") << "editor.lineWidth" << "4" << QVariant(2);
    QTest::newRow("width text") << "editor.lineWidth" << "thick" << QVariant(2);
    QTest::newRow("width huge") << "editor.lineWidth" << "99999999999" << QVariant(2);
    QTest::newRow("width offered") << "editor.lineWidth" << "5" << QVariant(5);
    QTest::newRow("dash 3") << "editor.dashStyle" << "3" << QVariant(1);
    QTest::newRow("dash 0") << "editor.dashStyle" << "0" << QVariant(1);
    QTest::newRow("fill 7") << "editor.fillStyle" << "7" << QVariant(0);
    QTest::newRow("fill negative") << "editor.fillStyle" << "-1" << QVariant(0);
    QTest::newRow("fill 2") << "editor.fillStyle" << "2" << QVariant(2);
    QTest::newRow("pressure 2") << "editor.ispressure" << "2" << QVariant(false);
    QTest::newRow("pressure yes") << "editor.ispressure" << "yes" << QVariant(false);
    QTest::newRow("pressure 1") << "editor.ispressure" << "1" << QVariant(true);
}

void TestEditorPanel::badSettingsTakeDefaults()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QVariant, expected);
    kivTestSetting(key, value);
    EditorPanelForm panel;
    panel.setCanvasSize(QSize(320, 180));
    OpenGLViewer *canvas = panel.currentCanvas();
    QVariant actual;
    if (key == "editor.fgColor")
        actual = canvas->currentColor();
    else if (key == "editor.bgColor")
        actual = canvas->backColor();
    else if (key == "editor.lineWidth")
        actual = canvas->lineWidth();
    else if (key == "editor.dashStyle")
        actual = canvas->dashStyle();
    else if (key == "editor.fillStyle")
        actual = canvas->fillType();
    else
        actual = panel.findChild<QCheckBox *>("checkBoxPressure")->isChecked();
    QCOMPARE(actual, expected);
}

void TestEditorPanel::nothingWrittenBeforeTheFirstPage()
{
    kivTestSetting("editor.fgColor", "rgb(1,2,3)");
    delete new EditorPanelForm; // never given a canvas
    QCOMPARE(setting("editor.fgColor"), QString("rgb(1,2,3)"));
    QVERIFY(setting("editor.lineWidth").isEmpty());
}

void TestEditorPanel::pageCap()
{
    EditorPanelForm panel;
    auto *newPage = panel.findChild<QPushButton *>("btnNewPage");
    newPage->click(); // no page yet: nothing to copy the tool from
    QCOMPARE(panel.pageCount(), 0);
    panel.setCanvasSize(QSize(96, 54));
    for (int i = 0; i < EditorPanelForm::MaxPages + 5; ++i)
        newPage->click();
    QCOMPARE(panel.pageCount(), EditorPanelForm::MaxPages);
    QCOMPARE(panel.thumbList()->count(), EditorPanelForm::MaxPages);
    QCOMPARE(panel.currentPageIndex(), EditorPanelForm::MaxPages - 1);
    QCOMPARE(panel.currentCanvas(), panel.page(EditorPanelForm::MaxPages - 1));
}

void TestEditorPanel::switchingAndRemovingPagesKeepsTheTool()
{
    EditorPanelForm panel;
    panel.setCanvasSize(QSize(320, 180));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.findChild<QPushButton *>("editorEraser")->click();
    QCOMPARE(panel.currentCanvas()->mode(), OpenGLViewer::Eraser);
    panel.findChild<QPushButton *>("btnNewPage")->click();
    panel.findChild<QPushButton *>("btnNewPage")->click();
    QCOMPARE(panel.currentCanvas()->mode(), OpenGLViewer::Eraser); // a new page takes the tool

    panel.findChild<QPushButton *>("editorLine")->click();
    QSignalSpy changed(&panel, &EditorPanelForm::viewChanged);
    QTest::mouseClick(panel.thumbList()->cell(0), Qt::LeftButton);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().value<QWidget *>(), panel.page(0));
    QCOMPARE(panel.currentCanvas(), panel.page(0));
    QCOMPARE(panel.currentPageIndex(), 0);
    QCOMPARE(panel.currentCanvas()->mode(), OpenGLViewer::Line);
    QVERIFY(panel.findChild<QPushButton *>("editorLine")->isChecked());

    // Delete on the first thumbnail: the page that moved into its place shows
    OpenGLViewer *second = panel.page(1);
    QTest::keyClick(panel.thumbList()->cell(0), Qt::Key_Delete);
    QCOMPARE(panel.pageCount(), 2);
    QCOMPARE(panel.currentCanvas(), second);
    QCOMPARE(panel.currentPageIndex(), 0);
    QCOMPARE(panel.currentCanvas()->mode(), OpenGLViewer::Line);
    QCOMPARE(changed.last().first().value<QWidget *>(), second);

    // the last page removed: the one before it shows
    panel.thumbList()->setCurrent(1);
    panel.onViewSelected(1);
    OpenGLViewer *first = panel.page(0);
    panel.thumbList()->removeCurrent();
    QCOMPARE(panel.pageCount(), 1);
    QCOMPARE(panel.currentCanvas(), first);
    QCOMPARE(panel.currentCanvas()->mode(), OpenGLViewer::Line);
    // the tool follows the canvas when it changes by itself
    panel.currentCanvas()->setMode(OpenGLViewer::Select);
    QVERIFY(panel.findChild<QPushButton *>("editorSelect")->isChecked());
}

void TestEditorPanel::clearKeepsBackgroundAndClearPagesLeavesOne()
{
    EditorPanelForm panel;
    panel.setCanvasSize(QSize(640, 360));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(panel.insertImage(m_picture, 1.0f, 1.0f, true));
    QCOMPARE(panel.currentCanvas()->mode(), OpenGLViewer::Select);
    QVERIFY(panel.findChild<QPushButton *>("editorSelect")->isChecked());
    panel.findChild<QPushButton *>("editorRight")->click();
    QCOMPARE(items(panel.currentCanvas())->childCount(), 2);

    {
        MessageBoxAnswer cancel("取消");
        panel.findChild<QPushButton *>("editorClear")->click();
        QVERIFY(cancel.answered);
        QCOMPARE(cancel.text, QString("确定删除全部痕迹？"));
        QCOMPARE(cancel.title, QString("提示"));
        QCOMPARE(items(panel.currentCanvas())->childCount(), 2);
    }
    {
        MessageBoxAnswer ok("确定");
        panel.findChild<QPushButton *>("editorClear")->click();
        QVERIFY(ok.answered);
        QCOMPARE(items(panel.currentCanvas())->childCount(), 1); // the background picture stays
    }

    panel.findChild<QPushButton *>("btnNewPage")->click();
    panel.findChild<QPushButton *>("editorRight")->click();
    panel.findChild<QPushButton *>("btnNewPage")->click();
    QCOMPARE(panel.pageCount(), 3);
    panel.clearPages();
    QCOMPARE(panel.pageCount(), 1);
    QCOMPARE(panel.thumbList()->count(), 1);
    QCOMPARE(items(panel.currentCanvas())->childCount(), 0);
    QVERIFY(panel.currentCanvas()->penItem()->doneStrokes().isEmpty());
}

void TestEditorPanel::pictures()
{
    EditorPanelForm panel;
    panel.setCanvasSize(QSize(640, 360));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // through the file dialog
    QTimer::singleShot(0, [this] {
        QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QCOMPARE(dialog->windowTitle(), QString("选择图像"));
        QCOMPARE(dialog->nameFilters(), QStringList({"图像(*.png *.jpeg *.jpg *.gif *.bmp)"}));
        dialog->selectFile(m_picture);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    panel.findChild<QPushButton *>("editorImage")->click();
    QCOMPARE(items(panel.currentCanvas())->childCount(), 1);
    QCOMPARE(panel.currentCanvas()->mode(), OpenGLViewer::Select);
    // its pixels at the top-left corner of the canvas
    const QImage frame = panel.currentCanvas()->grabFramebuffer();
    QCOMPARE(frame.pixelColor(100, 60).rgb(), QColor(250, 220, 40).rgb());
    QCOMPARE(frame.pixelColor(10, 10).rgb(), QColor(20, 160, 60).rgb());

    // a picture that cannot be read adds nothing and says so
    const QString broken = m_dir.filePath("broken.png");
    QFile f(broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\x89PNG\r\n\x1a\n not really a picture");
    f.close();
    panel.findChild<QPushButton *>("editorPen")->click();
    QVERIFY(!panel.insertImage(broken, 1.0f, 1.0f, false));
    QCOMPARE(items(panel.currentCanvas())->childCount(), 1);
    QCOMPARE(panel.currentCanvas()->mode(), OpenGLViewer::Pen);
    QVERIFY(panel.currentCanvas()->findChild<ToastForm *>());
}

void TestEditorPanel::walkThroughEveryTool()
{
    EditorPanelForm panel;
    panel.setWindowTitle("画板");
    panel.setCanvasSize(QSize(1024, 576));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    OpenGLViewer *canvas = panel.currentCanvas();
    screenshot(&panel, "empty");
    auto tool = [&panel](const char *name) { panel.findChild<QPushButton *>(name)->click(); };

    // pen: the default colour along the stroke
    tool("editorPen");
    drag(canvas, QPoint(60, 80), QPoint(300, 140), 30);
    QCOMPARE(canvas->grabFramebuffer().pixelColor(180, 110).rgb(), QColor(176, 3, 3).rgb());
    screenshot(&panel, "pen");

    tool("editorEraser");
    drag(canvas, QPoint(170, 60), QPoint(190, 160), 10);
    screenshot(&panel, "eraser");
    panel.findChild<QPushButton *>("editorUndo")->click();
    QCOMPARE(canvas->penItem()->undoneStrokes().size(), 1);
    screenshot(&panel, "undo-eraser");
    panel.findChild<QPushButton *>("editorRedo")->click();
    panel.findChild<QPushButton *>("editorUndo")->click();

    // the shapes, each from one drag; the tool falls back to select (line stays)
    struct Shape { const char *button; const char *name; QPoint from, to; };
    const Shape shapes[] = {
        {"editorRectangle", "rectangle", {360, 60}, {480, 150}},
        {"editorTriangle", "triangle", {520, 60}, {620, 160}},
        {"editorEllipse", "ellipse", {660, 60}, {800, 150}},
        {"editorParallelogram", "parallelogram", {840, 60}, {980, 150}},
        {"editorLine", "line", {60, 220}, {220, 300}},
        {"editorArrow", "arrow", {260, 300}, {400, 220}},
    };
    // fill shapes with the background colour, half transparent, from here on
    panel.findChild<QPushButton *>("fillStyleDisplay")->click();
    screenshot(&panel, "fill-picker");
    click(panel.fillPicker(), panel.fillPicker()->optionRect(1, 0).center());
    auto *indicator = panel.findChild<TwoColorIndicator *>("qwwTwoColorIndicator");
    answerColourDialog(QColor(40, 140, 230));
    indicator->findChild<QToolButton *>("bgButton")->click();
    for (const Shape &s : shapes) {
        const int before = items(canvas)->childCount();
        tool(s.button);
        drag(canvas, s.from, s.to);
        QCOMPARE(items(canvas)->childCount(), before + 1);
        screenshot(&panel, s.name);
    }
    QCOMPARE(canvas->mode(), OpenGLViewer::Select); // the arrow fell back to select

    // polygon and polyline, click by click, finished by a double click
    auto clickShape = [&](const char *button, const QVector<QPoint> &points) {
        tool(button);
        for (const QPoint &p : points) {
            mouse(canvas, QEvent::MouseMove, p, Qt::NoButton);
            click(canvas, p);
        }
        doubleClick(canvas, points.last());
    };
    clickShape("editorPolygon", {{480, 220}, {600, 240}, {580, 320}, {470, 310}});
    screenshot(&panel, "polygon");
    clickShape("editorPolyLine", {{660, 220}, {720, 320}, {780, 230}, {860, 310}});
    screenshot(&panel, "polyline");

    // the line width and dash pickers, then a dashed, wide rectangle
    panel.findChild<QPushButton *>("lineWidthDisplay")->click();
    screenshot(&panel, "line-width-picker");
    click(panel.lineWidthPicker(), panel.lineWidthPicker()->optionRect(4, 0).center());
    panel.findChild<QPushButton *>("dashStyleDisplay")->click();
    screenshot(&panel, "dash-picker");
    click(panel.dashPicker(), panel.dashPicker()->optionRect(1, 0).center());
    tool("editorRectangle");
    drag(canvas, QPoint(60, 360), QPoint(220, 460));
    screenshot(&panel, "dashed-wide-rectangle");

    // grips: select the rectangle and pull its first grip outwards
    tool("editorSelect");
    click(canvas, QPoint(140, 360));
    QList<Node *> selected = items(canvas)->selectedItems();
    QCOMPARE(selected.size(), 1);
    auto *shape = qobject_cast<GraphicsGripItem *>(selected.first());
    QVERIFY(shape && !shape->grips().isEmpty());
    const QPoint grip = shape->grips().first()->point(); // not rotated: canvas coordinates
    const QPoint gripWidget(grip.x(), canvas->height() - grip.y());
    drag(canvas, gripWidget, gripWidget + QPoint(-30, -30));
    QCOMPARE(shape->grips().first()->point(), grip + QPoint(-30, 30)); // the corner followed, y upwards
    screenshot(&panel, "grips");

    // a picture and the tick
    QVERIFY(panel.insertImage(m_picture, 0.5f, 0.5f, false));
    panel.findChild<QPushButton *>("editorRight")->click();
    screenshot(&panel, "picture-and-tick");

    // pages: four of them, the list scrolled to the last
    for (int i = 0; i < 3; ++i)
        panel.findChild<QPushButton *>("btnNewPage")->click();
    QCOMPARE(panel.pageCount(), 4);
    tool("editorPen");
    drag(panel.currentCanvas(), QPoint(100, 100), QPoint(400, 300), 20);
    panel.onViewImageChanged();
    screenshot(&panel, "pages");
    QTest::mouseClick(panel.thumbList()->cell(1), Qt::LeftButton);
    panel.thumbList()->on_btnUp_clicked();
    QTRY_VERIFY(!panel.thumbList()->isAnimating());
    QTest::mouseClick(panel.thumbList()->cell(0), Qt::LeftButton);
    // the first page again: out of sight it went on in a canvas of its own
    // without GL resources, with all its items
    QCOMPARE(panel.currentPageIndex(), 0);
    canvas = panel.currentCanvas();
    QCOMPARE(canvas, panel.page(0));
    QVERIFY(items(canvas)->childCount() > 5);
    panel.onViewImageChanged();
    screenshot(&panel, "first-page-again");

    // delete the selected items, then clear everything but the background
    tool("editorSelect");
    mouse(canvas, QEvent::MouseButtonPress, QPoint(1015, 570), Qt::LeftButton); // empty canvas: a rubber band
    for (int i = 1; i <= 10; ++i)
        mouse(canvas, QEvent::MouseMove, QPoint(1015, 570) + (QPoint(3, 3) - QPoint(1015, 570)) * i / 10, Qt::LeftButton);
    QVERIFY(canvas->rubberBandActive());
    screenshot(&panel, "rubber-band");
    mouse(canvas, QEvent::MouseButtonRelease, QPoint(3, 3), Qt::NoButton);
    QVERIFY(items(canvas)->selectedItems().size() > 5);
    panel.findChild<QPushButton *>("editorDelete")->click();
    screenshot(&panel, "deleted");
    QCOMPARE(items(canvas)->selectedItems().size(), 0);
}

void TestEditorPanel::textTool()
{
    EditorPanelForm panel;
    panel.setCanvasSize(QSize(1024, 576));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    OpenGLViewer *canvas = panel.currentCanvas();
    QVERIFY(panel.insertImage(m_picture, 1.0f, 1.0f, true));
    auto tool = [&panel](const char *name) { panel.findChild<QPushButton *>(name)->click(); };
    tool("editorPen");
    drag(canvas, QPoint(600, 100), QPoint(900, 200), 20);
    QCOMPARE(canvas->penItem()->doneStrokes().size(), 1);
    // the box over the canvas, then its picture on the canvas
    tool("editorText");
    click(canvas, QPoint(300, 400));
    auto *box = canvas->findChild<SampleTextEdit *>();
    QVERIFY2(box, "the text tool opens the text box");
    QTRY_VERIFY(box->isVisible());
    box->textEdit()->setFocus();
    box->textEdit()->insertPlainText(QString("二次函数 ")); // as an input method commits it
    QTest::keyClicks(box->textEdit(), "y = x^2 + 1");
    // Ctrl+Z inside the box undoes typing, not the canvas's strokes
    QTest::keyClicks(box->textEdit(), "Q");
    QTest::keyClick(box->textEdit(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!box->textEdit()->toPlainText().endsWith("Q"));
    QCOMPARE(canvas->penItem()->doneStrokes().size(), 1);
    box->textEdit()->setPlainText(QString("二次函数 y = x^2 + 1"));
    screenshot(&panel, "text-box");
    tool("editorSelect");
    click(canvas, QPoint(900, 520)); // elsewhere: editing ends
    QTRY_VERIFY(!box->isVisible());
    screenshot(&panel, "text");
    // with the box closed, Ctrl+Z reaches the canvas's undo button
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(canvas->penItem()->doneStrokes().size(), 0);
}

// The tools are one Tab stop, the chosen one; arrows choose the next or
// the one before. Every other control of the bar is a Tab stop of its own.
// Enter on the canvas places the text box, which takes the typing; a style
// picker opened by Space takes the keyboard.
void TestEditorPanel::toolsByKeyboard()
{
    EditorPanelForm panel;
    panel.setCanvasSize(QSize(1024, 576));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    OpenGLViewer *canvas = panel.currentCanvas();
    auto *group = panel.findChild<QButtonGroup *>("btnGroupTool");
    QVERIFY(group);
    auto stops = [group] {
        QStringList names;
        for (QAbstractButton *b : group->buttons())
            if (b->focusPolicy() & Qt::TabFocus)
                names << b->objectName();
        return names;
    };
    QCOMPARE(stops(), QStringList{"editorPen"});
    for (const char *name : {"editorRight", "editorImage", "editorDelete", "editorClear", "editorUndo", "editorRedo",
                             "dashStyleDisplay", "fillStyleDisplay", "lineWidthDisplay", "btnNewPage"})
        QVERIFY2(panel.findChild<QPushButton *>(name)->focusPolicy() == Qt::TabFocus, name);
    QCOMPARE(panel.findChild<QCheckBox *>("checkBoxPressure")->focusPolicy(), Qt::TabFocus);

    auto *pen = panel.findChild<QPushButton *>("editorPen");
    pen->setFocus(Qt::TabFocusReason);
    const QStringList walk{"editorRectangle", "editorTriangle", "editorEllipse", "editorParallelogram", "editorLine",
                           "editorText"};
    for (const QString &name : walk) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
        QVERIFY(group->checkedButton()->objectName() == name);
        QCOMPARE(stops(), QStringList{name});
    }
    QCOMPARE(canvas->mode(), OpenGLViewer::Text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QCOMPARE(canvas->mode(), OpenGLViewer::Line);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);

    canvas->setFocus(Qt::TabFocusReason);
    QTest::keyClick(canvas, Qt::Key_Return);
    auto *box = canvas->findChild<SampleTextEdit *>();
    QVERIFY2(box, "Enter on the canvas opens the text box");
    QTRY_VERIFY(box->isVisible());
    QVERIFY(canvas->rect().contains(box->geometry().center()));
    QTRY_COMPARE(QApplication::focusWidget(), box->textEdit());
    QTest::keyClicks(QApplication::focusWidget(), "x+1");
    QCOMPARE(box->textEdit()->toPlainText(), QStringLiteral("x+1"));
    // a screen reader reads the typing in the box
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
    QVERIFY(read && read->textInterface());
    QCOMPARE(read->text(QAccessible::Name), QStringLiteral("文本框"));
    QCOMPARE(read->textInterface()->text(0, read->textInterface()->characterCount()), QStringLiteral("x+1"));
    screenshot(&panel, "text-box-by-keys");

    // Esc ends the text's editing, keeping it, and hands the canvas the
    // keyboard; it goes no further (the answer panel would ask to close)
    KeysSeen seen(Qt::Key_Escape);
    panel.installEventFilter(&seen);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!box->isVisible());
    QCOMPARE(QApplication::focusWidget(), canvas);
    QCOMPARE(seen.count, 0);
    QCOMPARE(canvas->findChild<GraphicsTextItem *>()->document()->toPlainText(), QStringLiteral("x+1"));
    // with no text being edited, Esc goes on to the panel as before
    QTest::keyClick(canvas, Qt::Key_Escape);
    QCOMPARE(seen.count, 1);
    panel.removeEventFilter(&seen);

    // the line style by Space, an arrow and Enter
    auto *dash = panel.findChild<QPushButton *>("dashStyleDisplay");
    auto *picker = panel.findChild<WidgetDashStyle *>("dashPicker");
    const int before = canvas->dashStyle();
    dash->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dash, Qt::Key_Space);
    QTRY_VERIFY(picker->isVisible());
    QCOMPARE(QApplication::focusWidget(), picker);
    QTest::keyClick(picker, Qt::Key_Down);
    QTest::keyClick(picker, Qt::Key_Return);
    QVERIFY(!picker->isVisible());
    QVERIFY(canvas->dashStyle() != before);
    QCOMPARE(QApplication::focusWidget(), dash);
}

namespace {
// how many pixels of the thumbnail show the pen's red
int redPixels(const QPixmap &thumbnail)
{
    const QImage image = thumbnail.toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 120 && c.green() < 80 && c.blue() < 80;
        }
    return red;
}

// answers the next picture dialog: reports the folder it opened in and
// chooses the file (or cancels with an empty path)
void answerPictureDialog(QString *folder, const QString &file)
{
    QTimer::singleShot(0, [folder, file] {
        QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        *folder = dialog->directory().absolutePath();
        if (file.isEmpty()) {
            QMetaObject::invokeMethod(dialog, "reject");
            return;
        }
        dialog->selectFile(file);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}
}

void TestEditorPanel::chosenPictureFitsTheCanvas_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");
    // on a canvas of 640×360
    QTest::newRow("photo 2048x1152") << QSize(2048, 1152) << QSize(640, 360);
    QTest::newRow("wide 3000x300") << QSize(3000, 300) << QSize(640, 64);
    QTest::newRow("tall 500x1800") << QSize(500, 1800) << QSize(100, 360);
    QTest::newRow("wider only 800x200") << QSize(800, 200) << QSize(640, 160);
    QTest::newRow("smaller 240x160 keeps its size") << QSize(240, 160) << QSize(240, 160);
    QTest::newRow("exactly the canvas") << QSize(640, 360) << QSize(640, 360);
}

void TestEditorPanel::chosenPictureFitsTheCanvas()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    QImage image(picture, QImage::Format_RGB32);
    image.fill(QColor(20, 160, 60));
    const QString path = m_dir.filePath(QStringLiteral("picture-%1x%2.png").arg(picture.width()).arg(picture.height()));
    QVERIFY(image.save(path));
    EditorPanelForm panel;
    panel.setCanvasSize(QSize(640, 360));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QString folder;
    answerPictureDialog(&folder, path);
    panel.findChild<QPushButton *>("editorImage")->click();
    QCOMPARE(items(panel.currentCanvas())->childCount(), 1);
    auto *item = dynamic_cast<GraphicsImageItem *>(items(panel.currentCanvas())->children().value(0));
    QVERIFY(item);
    QCOMPARE(item->naturalSize(), picture);
    // the whole picture on the canvas, at its top-left corner, its aspect kept
    const QRect box = QRect(item->p1(), item->p2()).normalized();
    QCOMPARE(QSize(qAbs(item->p1().x() - item->p2().x()), qAbs(item->p1().y() - item->p2().y())), shown);
    QVERIFY2(QRect(QPoint(0, 0), QSize(641, 361)).contains(box),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    QCOMPARE(qMin(item->p1().x(), item->p2().x()), 0);
    QCOMPARE(qMax(item->p1().y(), item->p2().y()), 360);
    screenshot(&panel, QStringLiteral("picture-%1x%2").arg(picture.width()).arg(picture.height()));
}

void TestEditorPanel::thumbnailFollowsUndoRedo()
{
    // the page's thumbnail shows the drawing as it is right after undo and redo
    EditorPanelForm panel;
    panel.setCanvasSize(QSize(640, 360));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    OpenGLViewer *canvas = panel.currentCanvas();
    canvas->setLineWidth(8);
    panel.findChild<QPushButton *>("editorPen")->click();
    for (int row = 0; row < 4; ++row)
        drag(canvas, QPoint(40, 60 + row * 80), QPoint(600, 60 + row * 80), 20);
    QCOMPARE(canvas->penItem()->doneStrokes().size(), 4);
    ThumbViewForm *thumb = panel.thumbList()->cell(0);
    QTRY_VERIFY(redPixels(thumb->image()) > 100);
    const int drawn = redPixels(thumb->image());

    auto *undo = panel.findChild<QPushButton *>("editorUndo");
    auto *redo = panel.findChild<QPushButton *>("editorRedo");
    for (int i = 0; i < 4; ++i)
        undo->click();
    QCOMPARE(redPixels(thumb->image()), 0); // at once, not on the next refresh
    redo->click();
    redo->click();
    const int half = redPixels(thumb->image());
    QVERIFY2(half > drawn / 4 && half < drawn * 3 / 4, qPrintable(QString("%1 of %2").arg(half).arg(drawn)));
    // the keyboard's Ctrl+Z goes the same way
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(canvas->penItem()->doneStrokes().size(), 1);
    QVERIFY(redPixels(thumb->image()) < half);
    screenshot(&panel, "thumbnail-after-undo");
}

void TestEditorPanel::pictureDialogFolders()
{
    kivTestSetting("editor.pictureFolder", QString());
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QVERIFY(!pictures.isEmpty());
    QDir(pictures).removeRecursively();
    EditorPanelForm panel;
    panel.setCanvasSize(QSize(320, 180));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto *button = panel.findChild<QPushButton *>("editorImage");

    // no pictures folder: home
    QString folder;
    answerPictureDialog(&folder, QString());
    button->click();
    QCOMPARE(folder, QDir::homePath());
    // the user's pictures folder
    QVERIFY(QDir().mkpath(pictures));
    answerPictureDialog(&folder, QString());
    button->click();
    QCOMPARE(folder, QDir(pictures).absolutePath());
    QCOMPARE(items(panel.currentCanvas())->childCount(), 0);

    // a picture chosen elsewhere: the next dialog opens there, also in a new panel
    answerPictureDialog(&folder, m_picture);
    button->click();
    QCOMPARE(items(panel.currentCanvas())->childCount(), 1);
    answerPictureDialog(&folder, QString());
    button->click();
    QCOMPARE(folder, QFileInfo(m_picture).absolutePath());
    QCOMPARE(EditorPanelForm::pictureFolder(), QFileInfo(m_picture).absolutePath());
    // a remembered folder that is gone: the pictures folder again
    kivTestSetting("editor.pictureFolder", m_dir.filePath("gone"));
    QCOMPARE(EditorPanelForm::pictureFolder(), QDir(pictures).absolutePath());
    kivTestSetting("editor.pictureFolder", QString());
}

void TestEditorPanel::farPagesGiveBackGraphics()
{
    // only the shown page and its neighbours keep GL resources; the others
    // keep their drawing and show it again when chosen
    EditorPanelForm panel;
    panel.setCanvasSize(QSize(320, 180));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QColor ink(176, 3, 3);
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            panel.findChild<QPushButton *>("btnNewPage")->click();
        OpenGLViewer *canvas = panel.currentCanvas();
        QVERIFY(panel.insertImage(m_picture, 1.0f, 1.0f, true));
        canvas->setLineWidth(4);
        panel.findChild<QPushButton *>("editorPen")->click();
        drag(canvas, QPoint(20, 170), QPoint(300, 170), 10);
        QCOMPARE(canvas->grabFramebuffer().pixelColor(150, 170), ink);
    }
    QCOMPARE(panel.currentPageIndex(), 4);
    auto holding = [&panel]() {
        QList<bool> held;
        for (int i = 0; i < panel.pageCount(); ++i)
            held << panel.page(i)->holdsGraphics();
        return held;
    };
    QCOMPARE(holding(), QList<bool>({false, false, false, true, true}));
    // a far page keeps its picture as the file it came from
    auto *picture = qobject_cast<GraphicsImageItem *>(items(panel.page(0))->children().first());
    QVERIFY(picture);
    QVERIFY(picture->textureItem()->isCompact());

    // back to the first page: drawn as it was
    QTest::mouseClick(panel.thumbList()->cell(0), Qt::LeftButton);
    QCOMPARE(panel.currentPageIndex(), 0);
    OpenGLViewer *first = panel.page(0);
    QTRY_VERIFY(first->holdsGraphics());
    const QImage frame = first->grabFramebuffer();
    QCOMPARE(frame.pixelColor(100, 60).rgb(), QColor(250, 220, 40).rgb());
    QCOMPARE(frame.pixelColor(10, 10).rgb(), QColor(20, 160, 60).rgb());
    QCOMPARE(frame.pixelColor(150, 170), ink);
    QVERIFY(!picture->textureItem()->isCompact());
    // the old neighbours are far now; the new ones are made when shown
    QCOMPARE(holding(), QList<bool>({true, false, false, false, false}));
    screenshot(&panel, "far-page-again");
    // its history came along: undo takes the stroke away
    panel.findChild<QPushButton *>("editorUndo")->click();
    QCOMPARE(first->grabFramebuffer().pixelColor(150, 170).rgb(), QColor(Qt::white).rgb());
}

KIV_TEST_APP_MAIN(TestEditorPanel)
#include "tst_editorpanel.moc"
