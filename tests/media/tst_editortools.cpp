// The editor panel's tools on a real OpenGL canvas (X display): a walk
// through every tool and the text tool, each step with its screenshot, the
// tools by the keyboard, and the thumbnail through undo and redo.

#include "EditorPanelFixture.h"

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
}

class TestEditorTools : public EditorPanelFixture
{
    Q_OBJECT

private slots:
    void walkThroughEveryTool();
    void textTool();
    void toolsByKeyboard();
    void toolKeysActAtOnce_data();
    void toolKeysActAtOnce();
    void pickerOpenedByClickHasTheKeyboard_data();
    void pickerOpenedByClickHasTheKeyboard();
    void thumbnailFollowsUndoRedo();
};

void TestEditorTools::walkThroughEveryTool()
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

void TestEditorTools::textTool()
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
void TestEditorTools::toolsByKeyboard()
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

void TestEditorTools::pickerOpenedByClickHasTheKeyboard_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("picker");
    QTest::newRow("line style") << "dashStyleDisplay" << "dashPicker";
    QTest::newRow("fill") << "fillStyleDisplay" << "fillPicker";
    QTest::newRow("line width") << "lineWidthDisplay" << "lineWidthPicker";
}

// A picker opened by a click has the keyboard as well: an arrow moves in
// it, Esc closes it keeping the style, and goes no further (the answer
// panel would ask to close); Enter takes the style. The keyboard goes back
// to the canvas that had it.
void TestEditorTools::pickerOpenedByClickHasTheKeyboard()
{
    QFETCH(QString, display);
    QFETCH(QString, picker);
    EditorPanelForm panel;
    panel.setCanvasSize(QSize(640, 360));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    OpenGLViewer *canvas = panel.currentCanvas();
    auto *opener = panel.findChild<QPushButton *>(display);
    auto *popup = panel.findChild<WidgetBase *>(picker);
    QVERIFY(opener && popup);
    const auto style = [canvas] { return QList<int>{canvas->dashStyle(), canvas->lineWidth(), canvas->fillType()}; };
    const QList<int> before = style();
    canvas->setFocus(Qt::MouseFocusReason);
    KeysSeen seen(Qt::Key_Escape);
    panel.installEventFilter(&seen);

    QTest::mouseClick(opener, Qt::LeftButton);
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(QApplication::focusWidget(), popup);
    const QString first = popup->accessibleName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QVERIFY(popup->accessibleName() != first);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
    QCOMPARE(seen.count, 0);
    QCOMPARE(style(), before);
    QCOMPARE(QApplication::focusWidget(), canvas);

    QTest::mouseClick(opener, Qt::LeftButton);
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!popup->isVisible());
    QVERIFY(style() != before);
    QCOMPARE(QApplication::focusWidget(), canvas);
    panel.removeEventFilter(&seen);
}

void TestEditorTools::toolKeysActAtOnce_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mode");
    QTest::newRow("Alt+M") << int(Qt::Key_M) << int(OpenGLViewer::Select);
    QTest::newRow("Alt+Q") << int(Qt::Key_Q) << int(OpenGLViewer::Pen);
    QTest::newRow("Alt+H") << int(Qt::Key_H) << int(OpenGLViewer::Triangle);
    QTest::newRow("Alt+K") << int(Qt::Key_K) << int(OpenGLViewer::Line);
    QTest::newRow("Alt+T") << int(Qt::Key_T) << int(OpenGLViewer::Text);
    QTest::newRow("Alt+I") << int(Qt::Key_I) << int(OpenGLViewer::PolyLine);
    QTest::newRow("Alt+E") << int(Qt::Key_E) << int(OpenGLViewer::Eraser);
}

// A tool's key chooses the tool as it is pressed: the keys typed right
// after it, at full speed, meet the new tool (Alt+T, Enter and the text
// all land in the text box); pressed again at once, it still counts.
void TestEditorTools::toolKeysActAtOnce()
{
    QFETCH(int, key);
    QFETCH(int, mode);
    EditorPanelForm panel;
    panel.setCanvasSize(QSize(640, 360));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    OpenGLViewer *canvas = panel.currentCanvas();
    canvas->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), canvas);
    const int other = mode == OpenGLViewer::Pen ? Qt::Key_M : Qt::Key_Q;
    const int otherMode = mode == OpenGLViewer::Pen ? OpenGLViewer::Select : OpenGLViewer::Pen;
    QTest::keyClick(canvas, Qt::Key(other), Qt::AltModifier);
    QCOMPARE(int(canvas->mode()), otherMode);
    QTest::keyClick(canvas, Qt::Key(key), Qt::AltModifier);
    QCOMPARE(int(canvas->mode()), mode);
    QTest::keyClick(canvas, Qt::Key(other), Qt::AltModifier);
    QTest::keyClick(canvas, Qt::Key(key), Qt::AltModifier);
    QCOMPARE(int(canvas->mode()), mode);
    QCOMPARE(panel.toolGroup()->checkedId(), mode);
    if (mode != OpenGLViewer::Text)
        return;
    // Enter and the words at once, each key to whatever has the keyboard
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    for (const char c : QByteArray("x+1"))
        QTest::keyClick(QApplication::focusWidget(), c);
    auto *box = canvas->findChild<SampleTextEdit *>();
    QVERIFY2(box, "Enter right after Alt+T opens no text box");
    QCOMPARE(box->textEdit()->toPlainText(), QStringLiteral("x+1"));
}

void TestEditorTools::thumbnailFollowsUndoRedo()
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

    // keys pressed fast, one right after the other: each press is a step,
    // taken at once, and the thumbnail follows
    const std::pair<Qt::Key, int> presses[] = {{Qt::Key_Y, 2}, {Qt::Key_Y, 3}, {Qt::Key_Y, 4}, {Qt::Key_Y, 4},
                                               {Qt::Key_Z, 3}, {Qt::Key_Z, 2}, {Qt::Key_Z, 1}, {Qt::Key_Z, 0},
                                               {Qt::Key_Z, 0}, {Qt::Key_Y, 1}};
    for (const auto &press : presses) {
        QTest::keyClick(canvas, press.first, Qt::ControlModifier);
        QCOMPARE(canvas->penItem()->doneStrokes().size(), press.second);
        QCOMPARE(canvas->penItem()->undoneStrokes().size(), 4 - press.second);
    }
    QVERIFY(redPixels(thumb->image()) > 0);
    QVERIFY(redPixels(thumb->image()) < half);

    // a key held down: the keyboard repeats the press, and each repeat is a
    // step too, wherever the keyboard is in the panel
    for (QWidget *holder : {static_cast<QWidget *>(canvas), static_cast<QWidget *>(undo)}) {
        holder->setFocus();
        for (Qt::Key key : {Qt::Key_Y, Qt::Key_Z}) {
            for (int i = 0; i < 6; ++i) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, QString(), i > 0);
                QApplication::sendEvent(holder, &press);
            }
            QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
            QApplication::sendEvent(holder, &release);
            QCOMPARE(canvas->penItem()->doneStrokes().size(), key == Qt::Key_Y ? 4 : 0);
        }
    }
}

KIV_TEST_APP_MAIN(TestEditorTools)
#include "tst_editortools.moc"
