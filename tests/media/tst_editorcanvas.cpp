// The drawing canvas on a real display: pixels read back from the OpenGL
// framebuffer for pen strokes, the eraser with undo and redo, filled shapes,
// inserted pictures (also given before the first paint), stamps, the still
// items' picture and every tool. Screenshots go to the build folder's
// screenshots/. (tst_editortexts: text from the text box.)

#include "EditorCanvasFixture.h"

class TestEditorCanvas : public EditorCanvasFixture
{
    Q_OBJECT

private slots:
    void penEraserUndoRedo();
    void filledShapes_data();
    void filledShapes();
    void pictures();
    void stamp();
    void stillItemsPicture();
    void itemsAboveTheDraggedOne();
    void itemsAddedOnTopOfThePicture();
    void pressBesideTheItemsKeepsThePicture();
    void everyTool();
    void newWindowKeepsTheDrawing();
};

void TestEditorCanvas::penEraserUndoRedo()
{
    m_viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
    const QColor red(176, 3, 3);
    m_viewer->setCurrentColorQuiet(red);
    m_viewer->setLineWidth(4);
    m_in->drag(QPoint(50, 150), QPoint(350, 150), 30);
    QImage image = grab("pen");
    for (int x = 60; x <= 340; x += 20)
        QCOMPARE_COLOR(at(image, QPoint(x, 150)), red);
    QCOMPARE_COLOR(at(image, QPoint(200, 100)), Qt::white);

    m_viewer->setMode(OpenGLViewer::Eraser);
    m_viewer->setLineWidth(2);
    m_in->drag(QPoint(150, 150), QPoint(250, 150), 10);
    image = grab("eraser");
    for (int x = 160; x <= 240; x += 20)
        QCOMPARE_COLOR(at(image, QPoint(x, 150)), Qt::white);
    QCOMPARE_COLOR(at(image, QPoint(80, 150)), red);

    m_viewer->undo();
    image = grab("eraser-undone");
    QCOMPARE_COLOR(at(image, QPoint(200, 150)), red);
    m_viewer->redo();
    image = grab("eraser-redone");
    QCOMPARE_COLOR(at(image, QPoint(200, 150)), Qt::white);

    // a stroke at the very edge uploads a region clipped to the canvas
    m_viewer->setMode(OpenGLViewer::Pen);
    m_in->drag(QPoint(395, 295), QPoint(399, 299), 2);
    m_in->drag(QPoint(0, 2), QPoint(30, 2), 3);
    image = grab("pen-edges");
    QCOMPARE_COLOR(at(image, QPoint(15, 2)), red);
}

void TestEditorCanvas::filledShapes_data()
{
    QTest::addColumn<int>("fill");
    QTest::addColumn<QColor>("inside");
    QTest::newRow("no fill") << 0 << QColor(Qt::white);
    QTest::newRow("half fill") << 1 << QColor(127, 255, 127);
    QTest::newRow("full fill") << 2 << QColor(Qt::green);
}

void TestEditorCanvas::filledShapes()
{
    QFETCH(int, fill);
    QFETCH(QColor, inside);
    m_viewer->setCurrentColor(Qt::blue);
    m_viewer->setBackColor(Qt::green);
    m_viewer->setFillType(fill);
    m_viewer->setLineWidth(3);
    m_viewer->setMode(OpenGLViewer::Rectangle);
    m_in->drag(QPoint(100, 200), QPoint(300, 100));
    QImage image = grab(QString("rectangle-fill%1-selected").arg(fill));
    // selected: grips on the corners, white squares with a red border
    QCOMPARE_COLOR(at(image, QPoint(300, 100)), Qt::white);
    const QColor border = at(image, QPoint(305, 100));
    QVERIFY2(border.red() > 240 && border.green() < 160, qPrintable(border.name()));
    lastOf<GraphicsRectItem>()->setSelected(false);
    image = grab(QString("rectangle-fill%1").arg(fill));
    QVERIFY(near(at(image, QPoint(200, 150)), inside, 4));
    QCOMPARE_COLOR(at(image, QPoint(100, 150)), Qt::blue);
    QCOMPARE_COLOR(at(image, QPoint(200, 200)), Qt::blue);
    QCOMPARE_COLOR(at(image, QPoint(50, 50)), Qt::white);
}

void TestEditorCanvas::pictures()
{
    // red left of column 20, blue from it on; rows of 41 × 3 bytes are padded
    QImage stripes(41, 30, QImage::Format_RGB888);
    for (int y = 0; y < stripes.height(); ++y) {
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixelColor(x, y, x < 20 ? Qt::red : Qt::blue);
    }
    const QString path = m_dir.filePath("stripes.png");
    QVERIFY(stripes.save(path));

    // inserted before the canvas was ever painted, then a raw RGB888 picture
    QVERIFY(m_viewer->insertImage(path, 2.0f, 2.0f, false));
    auto *raw = new GraphicsImageItem(m_viewer.get());
    raw->setLocation(200, 100);
    raw->setImage(stripes);
    m_viewer->addToLayer(raw, OpenGLViewer::ItemLayer);
    raw->setSelected(false);
    for (Node *item : m_viewer->layer(OpenGLViewer::ItemLayer)->children())
        item->setSelected(false);

    QImage image = grab("pictures");
    // inserted: 82 × 60 at the top-left corner
    QCOMPARE_COLOR(at(image, QPoint(2, 298)), Qt::red);
    QCOMPARE_COLOR(at(image, QPoint(37, 241)), Qt::red);
    QCOMPARE_COLOR(at(image, QPoint(43, 241)), Qt::blue);
    QCOMPARE_COLOR(at(image, QPoint(80, 298)), Qt::blue);
    // raw: every row keeps its split at column 20, down to the last one
    for (int row = 1; row < 30; row += 7) {
        QCOMPARE_COLOR(at(image, QPoint(218, 100 + row)), Qt::red);
        QCOMPARE_COLOR(at(image, QPoint(222, 100 + row)), Qt::blue);
    }

    // the same size reuses the texture, another size makes a new one
    GraphicsTexture2DItem *texture = raw->textureItem();
    QCOMPARE(texture->textureCreations(), 1);
    raw->setImage(stripes.mirrored(true, false));
    grab("pictures-mirrored");
    QCOMPARE(texture->textureCreations(), 1);
    raw->setImage(stripes.scaled(20, 20));
    grab("pictures-rescaled");
    QCOMPARE(texture->textureCreations(), 2);
    // an indexed picture is shown in its own colours
    raw->setImage(stripes.convertToFormat(QImage::Format_Indexed8));
    image = grab("pictures-indexed");
    QCOMPARE_COLOR(at(image, QPoint(210, 115)), Qt::red);
    QCOMPARE_COLOR(at(image, QPoint(230, 115)), Qt::blue);

    // turned by its rotation grip, the picture turns with it
    raw->setImage(stripes);
    m_viewer->setMode(OpenGLViewer::Select);
    raw->setSelected(true);
    const QPoint stick = raw->gripPoint(8);
    m_in->drag(stick, raw->position() + QPoint(-80, 0), 1);
    QCOMPARE(raw->rotation(), 90.0f);
    QCOMPARE(texture->rotation(), 90.0f);
    raw->setSelected(false);
    image = grab("pictures-rotated");
    // turned a quarter left: the red half is now at the bottom
    QCOMPARE_COLOR(at(image, raw->position() + QPoint(0, -12)), Qt::red);
    QCOMPARE_COLOR(at(image, raw->position() + QPoint(0, 12)), Qt::blue);
}

void TestEditorCanvas::stamp()
{
    const QString path = m_dir.filePath("stamp.svg");
    QFile svg(path);
    QVERIFY(svg.open(QIODevice::WriteOnly));
    svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
              "<rect x='0' y='0' width='20' height='10' fill='#00ff00'/></svg>");
    svg.close();
    m_viewer->setProperty("svg_path", path);
    m_viewer->setMode(OpenGLViewer::SvgStamp);
    m_in->drag(QPoint(100, 200), QPoint(200, 100));
    auto *stamp = lastOf<GraphicsSvgItem>();
    QVERIFY(stamp);
    QCOMPARE(stamp->textureItem()->imageSize(), QSize(100, 100));
    QCOMPARE(stamp->ratio(), 1.0f); // released square: its own ratio now
    stamp->setSelected(false);
    QImage image = grab("stamp");
    QCOMPARE_COLOR(at(image, QPoint(150, 150)), Qt::green);
    // every resize renders the drawing again at the new size
    stamp->setSelected(true);
    m_in->drag(QPoint(200, 100), QPoint(300, 50), 1);
    QCOMPARE(stamp->textureItem()->imageSize(), QSize(200, 150));
    // dragged to no width it still renders one pixel wide
    m_in->drag(QPoint(300, 50), QPoint(100, 50), 1);
    QCOMPARE(stamp->textureItem()->imageSize().width(), 1);
}

void TestEditorCanvas::stillItemsPicture()
{
    // many items beneath a selected one come from one picture; every change
    // to them must show at once
    m_viewer->setBackColor(Qt::green);
    m_viewer->setFillType(2);
    QList<GraphicsRectItem *> rects;
    for (int i = 0; i < 20; ++i) {
        m_viewer->setMode(OpenGLViewer::Rectangle);
        const QPoint corner(10 + (i % 10) * 38, 290 - (i / 10) * 40);
        m_in->drag(corner, corner + QPoint(30, -30), 2);
        rects.append(lastOf<GraphicsRectItem>());
    }
    m_viewer->setMode(OpenGLViewer::Rectangle);
    m_in->drag(QPoint(100, 100), QPoint(200, 50), 2);
    auto *moving = lastOf<GraphicsRectItem>();
    QVERIFY(moving->isSelected());
    QImage image = grab("still-items");
    QCOMPARE(m_viewer->cachedItemCount(), 20);
    QCOMPARE_COLOR(at(image, QPoint(25, 275)), Qt::green);

    // a still item changes colour, moves and disappears: each shows
    rects.first()->setBackColor(Qt::blue);
    image = grab("still-items-recoloured");
    QCOMPARE_COLOR(at(image, QPoint(25, 275)), Qt::blue);
    rects.at(1)->setVisible(false);
    image = grab("still-items-hidden");
    QCOMPARE_COLOR(at(image, QPoint(63, 275)), Qt::white);
    m_viewer->layer(OpenGLViewer::ItemLayer)->removeChild(rects.at(2));
    image = grab("still-items-removed");
    QCOMPARE_COLOR(at(image, QPoint(101, 275)), Qt::white);

    // the selected item moves over the picture
    m_viewer->setMode(OpenGLViewer::Select);
    m_in->drag(QPoint(150, 75), QPoint(150, 175), 4);
    image = grab("still-items-dragged");
    QVERIFY(m_viewer->cachedItemCount() > 0);
    QCOMPARE_COLOR(at(image, QPoint(150, 175)), Qt::green);
    QCOMPARE_COLOR(at(image, QPoint(150, 75)), Qt::white);
}

void TestEditorCanvas::itemsAboveTheDraggedOne()
{
    // a dragged item under many others: those above it come from a picture
    // too, laid over it with their own transparency
    auto draw = [this](const QColor &fill, int style, const QPoint &corner, const QSize &size) {
        m_viewer->setBackColor(fill);
        m_viewer->setFillType(style);
        m_viewer->setMode(OpenGLViewer::Rectangle);
        m_in->drag(corner, corner + QPoint(size.width(), -size.height()), 2);
        auto *rect = lastOf<GraphicsRectItem>();
        rect->setSelected(false);
        return rect;
    };
    for (int i = 0; i < 20; ++i) // beneath: solid green squares along the top
        draw(Qt::green, 2, QPoint(10 + (i % 10) * 38, 290 - (i / 10) * 40), QSize(30, 30));
    GraphicsRectItem *target = draw(Qt::blue, 2, QPoint(20, 120), QSize(60, 60));
    QList<GraphicsRectItem *> above;
    for (int i = 0; i < 20; ++i) // above: half-transparent red tiles side by side
        above << draw(Qt::red, 1, QPoint(200 + (i % 5) * 38, 200 - (i / 5) * 38), QSize(36, 36));
    QImage expected = grab("above-plain");
    QCOMPARE(m_viewer->cachedItemCount(), 41); // nothing selected: one picture of all

    // the blue square goes under the bars
    m_viewer->setMode(OpenGLViewer::Select);
    m_in->press(QPoint(50, 90));
    QVERIFY(target->isSelected());
    for (int i = 1; i <= 10; ++i)
        m_in->move(QPoint(50, 90) + QPoint(220, 20) * i / 10);
    QImage dragged = grab("above-dragged");
    QCOMPARE(m_viewer->cachedItemCount(), 40); // 20 beneath, 20 above
    m_in->release(QPoint(270, 110));
    // under a tile the blue shows through the half red: half and half
    const QColor underBars = at(dragged, QPoint(270, 110));
    QVERIFY2(std::abs(underBars.red() - 128) <= 4 && underBars.green() <= 4 && std::abs(underBars.blue() - 127) <= 4,
             qPrintable(underBars.name()));
    // and beside it a tile over white, as without pictures
    QCOMPARE_COLOR(at(expected, QPoint(355, 110)), QColor(255, 128, 128));
    QCOMPARE_COLOR(at(dragged, QPoint(355, 110)), at(expected, QPoint(355, 110)));
    target->setSelected(false);
    const QImage settled = grab("above-settled");
    QCOMPARE_COLOR(at(dragged, QPoint(270, 110)), at(settled, QPoint(270, 110)));
    QCOMPARE_COLOR(at(dragged, QPoint(50, 275)), Qt::green);
    QCOMPARE_COLOR(at(dragged, QPoint(150, 60)), Qt::white);

    // a change to an item above shows at once: the tile over the blue goes
    target->setSelected(true);
    QCOMPARE_COLOR(at(grab("above-selected"), QPoint(270, 110)), underBars);
    for (GraphicsRectItem *tile : above) {
        if (tile->contains(QPoint(270, 110)))
            tile->setVisible(false);
    }
    const QImage fewer = grab("above-fewer");
    QVERIFY(m_viewer->cachedItemCount() >= 35);
    QCOMPARE_COLOR(at(fewer, QPoint(270, 110)), Qt::blue);
}

void TestEditorCanvas::itemsAddedOnTopOfThePicture()
{
    // a canvas built item after item, a frame after each: the picture of
    // the items already there takes the new ones on top, it is not drawn
    // again whole for every item
    m_viewer->setBackColor(Qt::green);
    m_viewer->setFillType(2);
    auto square = [this](int i) {
        m_viewer->setMode(OpenGLViewer::Rectangle);
        const QPoint corner(10 + (i % 10) * 38, 290 - (i / 10) * 40);
        m_in->drag(corner, corner + QPoint(30, -30), 2);
    };
    for (int i = 0; i < 20; ++i)
        square(i);
    grab("built-20");
    const int renders = m_viewer->stillPictureRenders();
    for (int i = 20; i < 30; ++i) {
        square(i);
        QImage image = grab(QString("built-%1").arg(i + 1));
        QCOMPARE(m_viewer->cachedItemCount(), i); // all but the new, selected one
        // the one before it, now in the picture, shows there
        const int before = i - 1;
        QCOMPARE_COLOR(at(image, QPoint(25 + (before % 10) * 38, 275 - (before / 10) * 40)), Qt::green);
    }
    QVERIFY2(m_viewer->stillPictureRenders() <= renders + 1,
             qPrintable(QString("%1 renders for 10 items").arg(m_viewer->stillPictureRenders() - renders)));

    // a change to an item in the picture still shows at once
    auto *first = m_viewer->layer(OpenGLViewer::ItemLayer)->children().first();
    first->setBackColor(Qt::blue);
    QCOMPARE_COLOR(at(grab("built-recoloured"), QPoint(25, 275)), Qt::blue);
    // and so does one selected, changed and let go between two frames
    auto *second = m_viewer->layer(OpenGLViewer::ItemLayer)->children().at(1);
    second->setSelected(true);
    second->setBackColor(Qt::blue);
    second->setSelected(false);
    QCOMPARE_COLOR(at(grab("built-second-recoloured"), QPoint(63, 275)), Qt::blue);
}

void TestEditorCanvas::pressBesideTheItemsKeepsThePicture()
{
    // a press with the select tool where no item is, or on the lowest of
    // them, passes over the items above it: those neither selected nor hit
    // give nothing up and change nothing, so the picture of the still
    // items is not drawn again for the next frame
    m_viewer->setBackColor(Qt::green);
    m_viewer->setFillType(2);
    for (int i = 0; i < 20; ++i) {
        m_viewer->setMode(OpenGLViewer::Rectangle);
        const QPoint corner(10 + (i % 10) * 38, 290 - (i / 10) * 40);
        m_in->drag(corner, corner + QPoint(30, -30), 2);
    }
    m_viewer->setMode(OpenGLViewer::Select);
    // the first presses let go of the last square and hide its grips
    m_in->click(QPoint(500, 60));
    grab("beside-let-go");
    m_in->click(QPoint(500, 60));
    grab("beside-settled");
    QCOMPARE(m_viewer->cachedItemCount(), 20);
    const int renders = m_viewer->stillPictureRenders();
    for (const QPoint &empty : {QPoint(500, 60), QPoint(600, 200), QPoint(420, 150)}) {
        m_in->click(empty);
        const QImage image = grab("beside-pressed");
        QCOMPARE(m_viewer->cachedItemCount(), 20);
        QCOMPARE_COLOR(at(image, QPoint(25, 275)), Qt::green);
    }
    QCOMPARE(m_viewer->stillPictureRenders(), renders);

    // a press on the first square still selects it, above the other 19
    Node *first = m_viewer->layer(OpenGLViewer::ItemLayer)->children().first();
    m_in->click(QPoint(25, 275));
    QVERIFY(first->isSelected());
    grab("beside-first");
    QCOMPARE(m_viewer->cachedItemCount(), 19);
    m_in->click(QPoint(500, 60));
    QVERIFY(!first->isSelected());
    grab("beside-first-let-go");
    QCOMPARE(m_viewer->cachedItemCount(), 20);
}

void TestEditorCanvas::everyTool()
{
    // one shape of every tool, a screenshot after each; each adds ink
    const QString stampPath = m_dir.filePath("tick.svg");
    QFile svg(stampPath);
    QVERIFY(svg.open(QIODevice::WriteOnly));
    svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
              "<path d='M1 5 L4 8 L9 1' stroke='#c00' stroke-width='2' fill='none'/></svg>");
    svg.close();
    m_viewer->setProperty("svg_path", stampPath);
    m_viewer->setCurrentColor(QColor(176, 3, 3));
    m_viewer->setBackColor(QColor(0, 120, 200));
    m_viewer->setFillType(1);
    m_viewer->setLineWidth(3);
    auto ink = [](const QImage &image) {
        int n = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2)
                n += image.pixelColor(x, y) != QColor(Qt::white);
        }
        return n;
    };
    int before = ink(grab("tool-none"));
    struct Step
    {
        OpenGLViewer::ViewToolMode mode;
        const char *name;
        QPoint from, to;
    };
    const QList<Step> steps = {
        {OpenGLViewer::Pen, "pen", {20, 280}, {90, 230}},
        {OpenGLViewer::Rectangle, "rectangle", {110, 280}, {180, 230}},
        {OpenGLViewer::Triangle, "triangle", {235, 280}, {270, 230}},
        {OpenGLViewer::Ellipse, "ellipse", {330, 255}, {365, 235}},
        {OpenGLViewer::Parallelogram, "parallelogram", {120, 200}, {140, 150}},
        {OpenGLViewer::Line, "line", {290, 200}, {380, 150}},
        {OpenGLViewer::Arrow, "arrow", {20, 130}, {90, 80}},
        {OpenGLViewer::SvgStamp, "stamp", {110, 130}, {170, 70}},
        {OpenGLViewer::Eraser, "eraser", {20, 255}, {90, 255}},
    };
    for (const Step &step : steps) {
        m_viewer->setMode(step.mode);
        m_in->drag(step.from, step.to);
        const int now = ink(grab(QString("tool-%1").arg(step.name)));
        QVERIFY2(step.mode == OpenGLViewer::Eraser ? now < before : now > before, step.name);
        before = now;
    }
    for (OpenGLViewer::ViewToolMode mode : {OpenGLViewer::Polygon, OpenGLViewer::PolyLine}) {
        const int dx = mode == OpenGLViewer::Polygon ? 0 : 100;
        m_viewer->setMode(mode);
        m_in->click(QPoint(200 + dx, 120));
        m_in->click(QPoint(260 + dx, 120));
        m_in->click(QPoint(230 + dx, 60));
        m_in->click(QPoint(390, 10), Qt::RightButton);
        const int now = ink(grab(mode == OpenGLViewer::Polygon ? "tool-polygon" : "tool-polyline"));
        QVERIFY(now > before);
        before = now;
    }
    m_viewer->setMode(OpenGLViewer::Text);
    m_in->click(QPoint(20, 50));
    auto *text = lastOf<GraphicsTextItem>();
    QSignalSpy grabs(text->textBox(), &SampleTextEdit::grabChanged);
    text->textBox()->textEdit()->setPlainText(QStringLiteral("答案：x = 2"));
    QVERIFY(grabs.wait(5000));
    QDir().mkpath("screenshots");
    m_viewer->grab().save("screenshots/editor-tool-text-box.png");
    m_in->click(QPoint(390, 290));
    const int now = ink(grab("tool-text"));
    QVERIFY(now > before);
}

void TestEditorCanvas::newWindowKeepsTheDrawing()
{
    // moved into another window, or given a new GL context, the canvas keeps
    // its pictures and strokes: the textures come back from the kept images
    QImage green(40, 30, QImage::Format_RGB32);
    green.fill(Qt::green);
    const QString path = m_dir.filePath("green.png");
    QVERIFY(green.save(path));
    QVERIFY(m_viewer->insertImage(path, 1, 1, false));
    m_viewer->layer(OpenGLViewer::ItemLayer)->children().first()->setSelected(false);
    m_viewer->setCurrentColorQuiet(QColor(176, 3, 3));
    m_viewer->setLineWidth(4);
    m_viewer->setMode(OpenGLViewer::Pen);
    m_viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
    m_in->drag(QPoint(100, 100), QPoint(300, 100), 10);
    QImage image = grab("before-new-window");
    QCOMPARE_COLOR(at(image, QPoint(20, 285)), Qt::green);
    QCOMPARE_COLOR(at(image, QPoint(200, 100)), QColor(176, 3, 3));

    QSignalSpy contextGone(m_viewer->context(), &QOpenGLContext::aboutToBeDestroyed);
    QWidget window;
    window.resize(500, 400);
    m_viewer->setParent(&window);
    m_viewer->move(10, 10);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    m_viewer->show();
    image = grab("after-new-window");
    const int gone = contextGone.count();
    m_viewer->setParent(nullptr);
    QCOMPARE_COLOR(at(image, QPoint(20, 285)), Qt::green);
    QCOMPARE_COLOR(at(image, QPoint(200, 100)), QColor(176, 3, 3));

    // a context that goes (as when a platform gives the window a new one)
    // takes the textures with it; the next frame uploads them again
    if (gone == 0)
        QVERIFY(QMetaObject::invokeMethod(m_viewer.get(), "onContextAboutToBeDestroyed"));
    image = grab("after-new-context");
    QCOMPARE_COLOR(at(image, QPoint(20, 285)), Qt::green);
    QCOMPARE_COLOR(at(image, QPoint(200, 100)), QColor(176, 3, 3));
}

QTEST_MAIN(TestEditorCanvas)
#include "tst_editorcanvas.moc"
