// The editor panel on a real OpenGL canvas (X display): the style kept in
// the settings group "editor" (defaults, round trip, bad values), pages and
// their cap, switching and removing pages, clearing, pictures and the
// folder their dialog opens in, and the graphics far pages give back.

#include "EditorPanelFixture.h"

// Qt Test runs each private slot as one test case in the order declared, and a slot ending in
// _data supplies the rows for the slot of the same name without the suffix; the panel's pressure
// switch is read through a static of GraphicsPenItem, so its state carries from one case to the
// next.
class TestEditorPanel : public EditorPanelFixture
{
    Q_OBJECT

private slots:
    void defaultsWithoutSettings();
    void settingsRoundTrip();
    void badSettingsTakeDefaults_data();
    void badSettingsTakeDefaults();
    void nothingWrittenBeforeTheFirstPage();
    void pageCap();
    void switchingAndRemovingPagesKeepsTheTool();
    void clearKeepsBackgroundAndClearPagesLeavesOne();
    void pictures();
    void pictureDialogFolders();
    void chosenPictureFitsTheCanvas_data();
    void chosenPictureFitsTheCanvas();
    void farPagesGiveBackGraphics();
};

// With no stored "editor" settings, the first page comes from the built-in style: the 1024x576
// size, foreground 176,3,3, black background, width 2, dash 1, fill 0, the pen and pressure off.
void TestEditorPanel::defaultsWithoutSettings()
{
    EditorPanelForm panel;
    QSignalSpy changed(&panel, &EditorPanelForm::viewChanged);
    panel.setCanvasSize(QSize(0, 300)); // a zero side keeps the default size
    QCOMPARE(panel.canvasSize(), QSize(1024, 576));
    QCOMPARE(panel.pageCount(), 1);
    // The first setCanvasSize both creates the first page and announces it, so exactly one
    // viewChanged is seen.
    QCOMPARE(changed.count(), 1);
    OpenGLViewer *canvas = panel.currentCanvas();
    QVERIFY(canvas);
    QCOMPARE(canvas->size(), QSize(1024, 576));
    // The same 176,3,3 is the fallback that the rejected foreground rows of
    // badSettingsTakeDefaults expect.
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
    // The stacked widget takes the size of the latest call, 800x450, not the fallback size of the
    // first page.
    QCOMPARE(panel.findChild<QStackedWidget *>("viewStackedWidget")->size(), QSize(800, 450));
}

// The first panel lives in its own scope, so its settings are read back only after it has closed
// and gone, and a second panel must then start from them.
void TestEditorPanel::settingsRoundTrip()
{
    {
        EditorPanelForm panel;
        panel.setCanvasSize(QSize(640, 360));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto *indicator = panel.findChild<TwoColorIndicator *>("qwwTwoColorIndicator");
        // The colour dialog is modal and the click blocks in it, so the answer has to be queued
        // before the button is pressed.
        answerColourDialog(QColor(10, 120, 230));
        indicator->findChild<QToolButton *>("fgButton")->click();
        answerColourDialog(QColor(250, 240, 0, 128));
        indicator->findChild<QToolButton *>("bgButton")->click();
        QCOMPARE(panel.currentCanvas()->currentColor(), QColor(10, 120, 230));

        // the pickers open under their buttons and close on a choice
        panel.findChild<QPushButton *>("lineWidthDisplay")->click();
        QVERIFY(panel.lineWidthPicker()->isVisible());
        // Picker cells are chosen by their position: option 4 of the width picker gives width 6,
        // option 1 of the dash picker gives dash style 2, and option 1 of the fill picker gives
        // fill 1, as checked below.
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
    // An opaque colour is stored as rgb(r,g,b), while one with alpha below 255 is stored as
    // rgba(r,g,b,a), here with alpha 128.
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
    // Turning pressure off again resets the static switch, so later cases do not start with it on.
    again.findChild<QCheckBox *>("checkBoxPressure")->click();
    QVERIFY(!GraphicsPenItem::isPressureEnabled());
}

// Each row writes one raw text under one key; the expected value is either the built-in default
// (the value was rejected) or the value as read, clamped where that applies.
void TestEditorPanel::badSettingsTakeDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("colour with two parts") << "editor.fgColor" << "rgb(12,34)" << QVariant(QColor(176, 3, 3));
    QTest::newRow("colour word") << "editor.fgColor" << "red" << QVariant(QColor(176, 3, 3));
    QTest::newRow("colour not numbers") << "editor.fgColor" << "rgb(a,b,c)" << QVariant(QColor(176, 3, 3));
    QTest::newRow("colour unclosed") << "editor.fgColor" << "rgb(1,2,3" << QVariant(QColor(176, 3, 3));
    // Out-of-range channels are clamped rather than rejected: 300 becomes 255 and -5 becomes 0,
    // while 20 is kept.
    QTest::newRow("colour clamped") << "editor.fgColor" << "rgb(300,-5,20)" << QVariant(QColor(255, 0, 20));
    QTest::newRow("alpha clamped") << "editor.bgColor" << "rgba(1,2,3,999)" << QVariant(QColor(1, 2, 3, 255));
    // Five parts are too many for a colour, so the background falls back to black.
    QTest::newRow("background five parts") << "editor.bgColor" << "rgba(1,2,3,4,5)" << QVariant(QColor(0, 0, 0));
    // Blanks around and inside the text, and an upper-case RGB, are still accepted.
    QTest::newRow("blanks and case") << "editor.bgColor" << " RGB( 7 , 8 , 9 ) " << QVariant(QColor(7, 8, 9));
    // Only widths the picker offers are taken: 5 is one of them, but 4 is not, so it gives the
    // default 2. A text, or a number beyond the 32-bit int range, also gives 2.
    QTest::newRow("width not offered") << "editor.lineWidth" << "4" << QVariant(2);
    QTest::newRow("width text") << "editor.lineWidth" << "thick" << QVariant(2);
    QTest::newRow("width huge") << "editor.lineWidth" << "99999999999" << QVariant(2);
    QTest::newRow("width offered") << "editor.lineWidth" << "5" << QVariant(5);
    // Dash styles 0 and 3 are rejected for the default 1, and fills 7 and -1 for the default 0,
    // while fill 2 is kept.
    QTest::newRow("dash 3") << "editor.dashStyle" << "3" << QVariant(1);
    QTest::newRow("dash 0") << "editor.dashStyle" << "0" << QVariant(1);
    QTest::newRow("fill 7") << "editor.fillStyle" << "7" << QVariant(0);
    QTest::newRow("fill negative") << "editor.fillStyle" << "-1" << QVariant(0);
    QTest::newRow("fill 2") << "editor.fillStyle" << "2" << QVariant(2);
    // Only the exact text "1" turns pressure on; "2" and "yes" leave it off.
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
    // The getter that matches the key is picked; any key not listed falls to the last branch,
    // which reads the pressure checkbox as a bool.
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
    // The expected column is built with the types these getters return: QColor for colours, int
    // for width, dash and fill, and bool for pressure.
    QCOMPARE(actual, expected);
}

// A panel that never had a page writes nothing: the stored foreground keeps its value, and the
// line width, never stored, reads back empty.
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
    // Five clicks more than the cap allows are made, and the extra ones add nothing.
    for (int i = 0; i < EditorPanelForm::MaxPages + 5; ++i)
        newPage->click();
    QCOMPARE(panel.pageCount(), EditorPanelForm::MaxPages);
    QCOMPARE(panel.thumbList()->count(), EditorPanelForm::MaxPages);
    // Each added page becomes the shown one, so at the cap the last index, MaxPages - 1, is
    // current.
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
    // Clicking a thumbnail cell shows its page and emits viewChanged once, with that page widget
    // as the first argument.
    QTest::mouseClick(panel.thumbList()->cell(0), Qt::LeftButton);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().value<QWidget *>(), panel.page(0));
    QCOMPARE(panel.currentCanvas(), panel.page(0));
    QCOMPARE(panel.currentPageIndex(), 0);
    QCOMPARE(panel.currentCanvas()->mode(), OpenGLViewer::Line);
    // The new tool, the line, is kept on the page that is switched to, and its button stays
    // checked.
    QVERIFY(panel.findChild<QPushButton *>("editorLine")->isChecked());

    // Delete on the first thumbnail: the page that moved into its place shows
    OpenGLViewer *second = panel.page(1);
    // With three pages, Delete on cell 0 removes page 0; the old page 1 moves to index 0 and is
    // shown.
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
    // Removing index 1 out of two pages leaves page 0, which then shows with the same tool.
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
    // Inserting a picture switches the tool to Select and checks its button.
    QVERIFY(panel.insertImage(m_picture, 1.0f, 1.0f, true));
    QCOMPARE(panel.currentCanvas()->mode(), OpenGLViewer::Select);
    QVERIFY(panel.findChild<QPushButton *>("editorSelect")->isChecked());
    // editorRight adds a second item next to the picture, so the canvas holds two.
    panel.findChild<QPushButton *>("editorRight")->click();
    QCOMPARE(items(panel.currentCanvas())->childCount(), 2);

    {
        // The next message box is answered with the button of this text, and its text and title
        // are recorded; on cancel, both items are kept.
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

    // Three pages result, and only the second gets an extra item, so clearPages has to drop pages
    // that are not shown too.
    panel.findChild<QPushButton *>("btnNewPage")->click();
    panel.findChild<QPushButton *>("editorRight")->click();
    panel.findChild<QPushButton *>("btnNewPage")->click();
    QCOMPARE(panel.pageCount(), 3);
    // clearPages leaves one page with no items and no strokes kept for undo.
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
    // QTRY_COMPARE is needed because the picture may arrive only after the click has returned.
    QTRY_COMPARE(items(panel.currentCanvas())->childCount(), 1);
    QCOMPARE(panel.currentCanvas()->mode(), OpenGLViewer::Select);
    // its pixels at the top-left corner of the canvas
    const QImage frame = panel.currentCanvas()->grabFramebuffer();
    // The two points are checked against two colours of the fixture's picture, showing it is drawn
    // from the canvas's top-left corner at its own scale.
    QCOMPARE(frame.pixelColor(100, 60).rgb(), QColor(250, 220, 40).rgb());
    QCOMPARE(frame.pixelColor(10, 10).rgb(), QColor(20, 160, 60).rgb());

    // a picture that cannot be read adds nothing and says so
    const QString broken = m_dir.filePath("broken.png");
    QFile f(broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file starts with the PNG signature but has no picture data after it, so the reading
    // fails.
    f.write("\x89PNG\r\n\x1a\n not really a picture");
    f.close();
    panel.findChild<QPushButton *>("editorPen")->click();
    // A failed insert returns false, leaves the item count at 1 and the pen chosen, and puts a
    // ToastForm on the canvas.
    QVERIFY(!panel.insertImage(broken, 1.0f, 1.0f, false));
    QCOMPARE(items(panel.currentCanvas())->childCount(), 1);
    QCOMPARE(panel.currentCanvas()->mode(), OpenGLViewer::Pen);
    QVERIFY(panel.currentCanvas()->findChild<ToastForm *>());
}

namespace {
// answers the next picture dialog: reports the folder it opened in and
// chooses the file (or cancels with an empty path)
void answerPictureDialog(QString *folder, const QString &file)
{
    // The folder pointer is written from inside the timer; the caller's QString outlives it
    // because the click blocks until the dialog closes.
    QTimer::singleShot(0, [folder, file] {
        QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        *folder = dialog->directory().absolutePath();
        // An empty file name rejects the dialog, so nothing is inserted.
        if (file.isEmpty()) {
            QMetaObject::invokeMethod(dialog, "reject");
            return;
        }
        dialog->selectFile(file);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}
}

// The scale is the smaller of canvas/picture for each side, capped at 1. For 3000x300 that is
// min(640/3000, 360/300) = 0.213, giving 640x64; for 500x1800 it is min(1.28, 0.2) = 0.2, giving
// 100x360; for 800x200 it is 0.8, giving 640x160; for 2048x1152 it is 0.3125, giving 640x360. The
// 240x160 picture keeps its size.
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
    // Each row writes a solid picture to its own file, named after its size.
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
    QTRY_COMPARE(items(panel.currentCanvas())->childCount(), 1);
    auto *item = dynamic_cast<GraphicsImageItem *>(items(panel.currentCanvas())->children().value(0));
    QVERIFY(item);
    // a larger picture comes shrunk to the canvas: its pixels are no more
    // than the canvas shows
    QCOMPARE(item->naturalSize(), shown);
    // the whole picture on the canvas, at its top-left corner, its aspect kept
    const QRect box = QRect(item->p1(), item->p2()).normalized();
    // p1 and p2 may come in either order, so the size is taken as the absolute differences of
    // their coordinates.
    QCOMPARE(QSize(qAbs(item->p1().x() - item->p2().x()), qAbs(item->p1().y() - item->p2().y())), shown);
    // QRect(p1, p2) counts both end points, so a picture spanning 0 to 640 gives a width of 641;
    // hence the 641x361 bound.
    QVERIFY2(QRect(QPoint(0, 0), QSize(641, 361)).contains(box),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    // In every row the smaller x is 0 and the larger y is 360, so even the 64-high picture sits
    // against the edge at y 360.
    QCOMPARE(qMin(item->p1().x(), item->p2().x()), 0);
    QCOMPARE(qMax(item->p1().y(), item->p2().y()), 360);
    screenshot(&panel, QStringLiteral("picture-%1x%2").arg(picture.width()).arg(picture.height()));
}

void TestEditorPanel::pictureDialogFolders()
{
    // An empty remembered folder makes the dialog fall back to the pictures folder, and then to
    // home.
    kivTestSetting("editor.pictureFolder", QString());
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QVERIFY(!pictures.isEmpty());
    // With the pictures folder removed, the first dialog has to open in the home folder.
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
    // Dialogs that were cancelled insert nothing.
    QCOMPARE(items(panel.currentCanvas())->childCount(), 0);

    // a picture chosen elsewhere: the next dialog opens there, also in a new panel
    answerPictureDialog(&folder, m_picture);
    button->click();
    QTRY_COMPARE(items(panel.currentCanvas())->childCount(), 1);
    answerPictureDialog(&folder, QString());
    button->click();
    QCOMPARE(folder, QFileInfo(m_picture).absolutePath());
    // pictureFolder is static, so any panel reads the same remembered folder.
    QCOMPARE(EditorPanelForm::pictureFolder(), QFileInfo(m_picture).absolutePath());
    // a remembered folder that is gone: the pictures folder again
    kivTestSetting("editor.pictureFolder", m_dir.filePath("gone"));
    QCOMPARE(EditorPanelForm::pictureFolder(), QDir(pictures).absolutePath());
    // The remembered folder is emptied so that later cases start without it.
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
    // Five pages are made, each with the picture and one stroke; every new page becomes current,
    // so page 4 is shown at the end.
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            panel.findChild<QPushButton *>("btnNewPage")->click();
        OpenGLViewer *canvas = panel.currentCanvas();
        QVERIFY(panel.insertImage(m_picture, 1.0f, 1.0f, true));
        // Width 4 is set on the canvas itself, so the 10-step drag along y 170 from x 20 to 300
        // covers (150,170) in the default ink 176,3,3.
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
    // Page 4 is shown and page 3 is its only neighbour, so just those two hold graphics.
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
    // (150,170) lies outside the picture, so with the stroke undone it shows the canvas's white.
    QCOMPARE(first->grabFramebuffer().pixelColor(150, 170).rgb(), QColor(Qt::white).rgb());
}

KIV_TEST_APP_MAIN(TestEditorPanel)
#include "tst_editorpanel.moc"
