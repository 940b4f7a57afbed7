// The drawing canvas without a display: pen strokes with undo and
// pressure, inserting pictures and reading them by their bytes, the text
// item, and the cursor that follows the tool.

#include "EditorItemsFixture.h"

class TestEditorStrokes : public EditorItemsFixture
{
    Q_OBJECT

private slots:
    void penStrokesUndoRedo();
    void clearBeforeFirstShow();
    void pressureSwitch();
    void escapeCancelsTheDragOnly_data();
    void escapeCancelsTheDragOnly();
    void escapePutsEveryKindBack_data();
    void escapePutsEveryKindBack();

    void insertImage();
    void picturesReadByTheirBytes_data();
    void picturesReadByTheirBytes();
    void badPicturesAreRefused();
    void textItem();
    void oneColourPictureInEveryFormat_data();
    void oneColourPictureInEveryFormat();
    void cursorFollowsTheTool();
};

void TestEditorStrokes::penStrokesUndoRedo()
{
    GraphicsPenItem *pen = m_viewer->penItem();
    auto *rect = drawRect(QPoint(20, 120), QPoint(80, 60));
    m_viewer->setMode(OpenGLViewer::Pen);
    m_in->drag(QPoint(100, 100), QPoint(200, 100), 10);
    m_in->drag(QPoint(100, 150), QPoint(200, 150), 10);
    QCOMPARE(pen->doneStrokes().size(), 2);
    QCOMPARE(pen->doneStrokes().first().points.size(), 11);
    QCOMPARE(pen->doneStrokes().first().points.first().width, 2.5f);
    QCOMPARE(pen->doneStrokes().first().color, m_viewer->currentColor());

    m_in->key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(pen->doneStrokes().size(), 1);
    QCOMPARE(pen->undoneStrokes().size(), 1);
    m_in->key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(pen->doneStrokes().size(), 2);
    m_viewer->undo();
    m_viewer->undo();
    m_viewer->undo(); // nothing left: no harm
    QCOMPARE(pen->undoneStrokes().size(), 2);
    // shape items are not in the history
    QCOMPARE(itemsOf<GraphicsRectItem>().first(), rect);

    // a new stroke drops the redo history
    m_in->drag(QPoint(100, 200), QPoint(150, 200), 4);
    QCOMPARE(pen->doneStrokes().size(), 1);
    QVERIFY(pen->undoneStrokes().isEmpty());

    m_viewer->setMode(OpenGLViewer::Eraser);
    m_in->drag(QPoint(100, 200), QPoint(150, 200), 4);
    QCOMPARE(pen->doneStrokes().size(), 2);
    QVERIFY(!pen->doneStrokes().last().isPen);
    QCOMPARE(pen->doneStrokes().last().points.last().width, 20.0f);

    // outside the pen tools the pen item ignores the mouse
    m_viewer->setMode(OpenGLViewer::Select);
    m_in->drag(QPoint(300, 200), QPoint(350, 200), 4);
    QCOMPARE(pen->doneStrokes().size(), 2);
}

void TestEditorStrokes::escapeCancelsTheDragOnly_data()
{
    // the press: beside every item (a new shape, stroke or rubber band), or
    // on the first rectangle chosen before (alone, or with the second one)
    // to move it, on its corner grip to resize it, on its stick's grip to
    // turn it
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPoint>("pressAt");
    QTest::addColumn<int>("chosen");
    const QPoint beside(100, 200);
    QTest::newRow("rubber band") << int(OpenGLViewer::Select) << beside << 0;
    QTest::newRow("pen") << int(OpenGLViewer::Pen) << beside << 0;
    QTest::newRow("eraser") << int(OpenGLViewer::Eraser) << beside << 0;
    QTest::newRow("rectangle") << int(OpenGLViewer::Rectangle) << beside << 0;
    QTest::newRow("ellipse") << int(OpenGLViewer::Ellipse) << beside << 0;
    QTest::newRow("line") << int(OpenGLViewer::Line) << beside << 0;
    QTest::newRow("text") << int(OpenGLViewer::Text) << beside << 0;
    QTest::newRow("arrow") << int(OpenGLViewer::Arrow) << beside << 0;
    QTest::newRow("move") << int(OpenGLViewer::Select) << QPoint(50, 90) << 1;
    QTest::newRow("move two") << int(OpenGLViewer::Select) << QPoint(50, 90) << 2;
    QTest::newRow("resize") << int(OpenGLViewer::Select) << QPoint(80, 60) << 1;
    QTest::newRow("turn") << int(OpenGLViewer::Select) << QPoint(50, 150) << 1;
}

// Esc with the mouse button still down takes back what this drag was
// making or changing, and nothing else; the key stops at the canvas (the
// panel around would take it for closing), the rest of the drag does
// nothing and the tool stays chosen.
void TestEditorStrokes::escapeCancelsTheDragOnly()
{
    QFETCH(int, mode);
    QFETCH(QPoint, pressAt);
    QFETCH(int, chosen);
    GraphicsPenItem *pen = m_viewer->penItem();
    auto *rect = drawRect(QPoint(20, 120), QPoint(80, 60));
    auto *second = drawRect(QPoint(120, 120), QPoint(180, 60));
    m_viewer->setMode(OpenGLViewer::Pen);
    m_in->drag(QPoint(100, 250), QPoint(300, 250), 4);
    QCOMPARE(pen->doneStrokes().size(), 1);
    m_viewer->setMode(OpenGLViewer::Select);
    m_in->click(QPoint(390, 10)); // nothing chosen
    if (chosen == 1)
        m_in->click(QPoint(50, 90));
    else if (chosen == 2)
        m_in->drag(QPoint(10, 160), QPoint(190, 50));
    QCOMPARE(rect->isSelected(), chosen > 0);
    QCOMPARE(second->isSelected(), chosen == 2);
    const auto shapeOf = [](GraphicsRectItem *item) {
        return QVariantList{item->p1(), item->p2(), item->rotation(), item->ratio()};
    };
    const QVariantList rectBefore = shapeOf(rect);
    const QVariantList secondBefore = shapeOf(second);

    m_viewer->setMode(OpenGLViewer::ViewToolMode(mode));
    m_in->press(pressAt);
    m_in->move(QPoint(200, 120));
    m_in->move(QPoint(300, 20));
    if (chosen > 0)
        QVERIFY(shapeOf(rect) != rectBefore); // the drag did change it
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(m_viewer.get(), &esc);
    QVERIFY2(esc.isAccepted(), "Esc went on past the canvas");
    m_in->move(QPoint(380, 10));
    m_in->release(QPoint(380, 10));

    QCOMPARE(itemCount(), 2);
    QCOMPARE(itemsOf<GraphicsRectItem>(), (QList<GraphicsRectItem *>{rect, second}));
    QCOMPARE(shapeOf(rect), rectBefore);
    QCOMPARE(shapeOf(second), secondBefore);
    QCOMPARE(rect->isSelected(), chosen > 0);
    QCOMPARE(second->isSelected(), chosen == 2);
    QCOMPARE(pen->doneStrokes().size(), 1);
    QVERIFY(pen->undoneStrokes().isEmpty());
    QVERIFY(pen->currentStroke().ended);
    QVERIFY(!m_viewer->rubberBandActive());
    QCOMPARE(int(m_viewer->mode()), mode);
    QVERIFY(!m_viewer->textBoxItem());

    // the next drag works as ever: a chosen item moves by it (no grip of it
    // is left held), anything else makes what its tool makes
    if (chosen > 0) {
        m_in->drag(QPoint(50, 90), QPoint(60, 95));
        QCOMPARE(rect->p1(), rectBefore.at(0).toPoint() + QPoint(10, 5));
        QCOMPARE(rect->p2(), rectBefore.at(1).toPoint() + QPoint(10, 5));
        QCOMPARE(rect->rotation(), rectBefore.at(2).toFloat());
        return;
    }
    m_in->drag(QPoint(100, 200), QPoint(300, 100));
    QCOMPARE(itemCount() + pen->doneStrokes().size(), mode == OpenGLViewer::Select ? 3 : 4);
}

void TestEditorStrokes::escapePutsEveryKindBack_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("rectangle") << int(OpenGLViewer::Rectangle);
    QTest::newRow("triangle") << int(OpenGLViewer::Triangle);
    QTest::newRow("ellipse") << int(OpenGLViewer::Ellipse);
    QTest::newRow("parallelogram") << int(OpenGLViewer::Parallelogram);
    QTest::newRow("line") << int(OpenGLViewer::Line);
    QTest::newRow("arrow") << int(OpenGLViewer::Arrow);
}

// Each kind of shape dragged with the select tool and Esc pressed before
// the button comes up: its every point, its turn and its ratio as they were.
void TestEditorStrokes::escapePutsEveryKindBack()
{
    QFETCH(int, mode);
    m_viewer->setMode(OpenGLViewer::ViewToolMode(mode));
    m_in->drag(QPoint(100, 100), QPoint(200, 180));
    auto *item = qobject_cast<GraphicsGripItem *>(m_viewer->layer(OpenGLViewer::ItemLayer)->children().last());
    QVERIFY(item);
    m_viewer->setMode(OpenGLViewer::Select);
    const GraphicsGripItem::Shape before = item->shape();
    // pressed in the middle of its points: the parallelogram's middle grip
    // turns it, the others move
    QPoint middle;
    for (const QPoint &p : before.points)
        middle += p;
    middle /= before.points.size();
    m_in->press(middle);
    QVERIFY(item->isSelected());
    m_in->move(QPoint(200, 160));
    m_in->move(QPoint(260, 200));
    QVERIFY(item->shape().points != before.points || item->shape().rotation != before.rotation);
    m_in->key(Qt::Key_Escape);
    m_in->release(QPoint(260, 200));
    QCOMPARE(item->shape().points, before.points);
    QCOMPARE(item->shape().rotation, before.rotation);
    QCOMPARE(item->shape().ratio, before.ratio);
}

void TestEditorStrokes::clearBeforeFirstShow()
{
    // the canvas was never shown: no stroke image, yet clearing empties the history
    GraphicsPenItem *pen = m_viewer->penItem();
    m_in->drag(QPoint(100, 100), QPoint(200, 100), 4);
    m_in->drag(QPoint(100, 150), QPoint(200, 150), 4);
    m_viewer->undo();
    QVERIFY(!pen->strokeImage());
    m_viewer->clearAll();
    QVERIFY(pen->doneStrokes().isEmpty());
    QVERIFY(pen->undoneStrokes().isEmpty());
    m_viewer->undo();
    m_viewer->redo();
    QVERIFY(pen->doneStrokes().isEmpty());
}

void TestEditorStrokes::pressureSwitch()
{
    GraphicsPenItem *pen = m_viewer->penItem();
    m_viewer->setMode(OpenGLViewer::Pen);
    // switch off: tablets draw through the mouse events the platform makes of them
    m_in->tablet(QEvent::TabletPress, QPoint(10, 10), 0.5);
    m_in->tablet(QEvent::TabletRelease, QPoint(10, 10), 0.5);
    QVERIFY(pen->doneStrokes().isEmpty());
    QCOMPARE(m_viewer->pressure(), 0.5f);

    GraphicsPenItem::setPressureEnabled(true);
    m_in->drag(QPoint(100, 100), QPoint(200, 100), 4);
    QVERIFY(pen->doneStrokes().isEmpty());
    m_in->tablet(QEvent::TabletPress, QPoint(100, 100), 0.2);
    m_in->tablet(QEvent::TabletMove, QPoint(110, 100), 0.4);
    m_in->tablet(QEvent::TabletMove, QPoint(120, 100), 0.6);
    m_in->tablet(QEvent::TabletMove, QPoint(130, 100), 0.8);
    m_in->tablet(QEvent::TabletRelease, QPoint(130, 100), 0.0);
    QCOMPARE(pen->doneStrokes().size(), 1);
    // press pressure twice in the history: (0.2 + 0.2 + 0.4) / 3 × 2 × 2.25
    QVERIFY(std::fabs(pen->doneStrokes().first().points.at(1).width - 1.2f) < 1e-4);
    // the canvas keeps the mean of the last four samples (0.4, 0.6, 0.8, 0.0)
    QVERIFY(std::fabs(m_viewer->pressure() - 0.45f) < 1e-5);

    // the eraser still follows the mouse
    m_viewer->setMode(OpenGLViewer::Eraser);
    m_in->drag(QPoint(100, 100), QPoint(200, 100), 4);
    QCOMPARE(pen->doneStrokes().size(), 2);
    GraphicsPenItem::setPressureEnabled(false);
}

void TestEditorStrokes::insertImage()
{
    QImage picture(41, 30, QImage::Format_RGB888);
    picture.fill(Qt::green);
    QTemporaryDir dir;
    const QString path = dir.filePath("pic.png");
    QVERIFY(picture.save(path));
    auto *rect = drawRect(QPoint(20, 120), QPoint(80, 60));
    QVERIFY(m_viewer->insertImage(path, 2.0f, 1.0f, true));
    QVERIFY(!rect->isSelected());
    auto *image = itemsOf<GraphicsImageItem>().first();
    QVERIFY(image->isSelected());
    QCOMPARE(image->nodeType(), 2);
    QCOMPARE(image->naturalSize(), QSize(41, 30));
    // top edge at the top of the canvas, left edge at 0, scaled twice as wide
    QCOMPARE(image->p1(), QPoint(82, 300));
    QCOMPARE(image->p2(), QPoint(0, 270));
    QVERIFY(image->contains(QPoint(40, 285)));
    image->setImage(QImage()); // a null picture changes nothing
    QCOMPARE(image->naturalSize(), QSize(41, 30));
    QCOMPARE(image->p1(), QPoint(82, 300));
    // the drawing's clear keeps background pictures, clearing all does not
    m_viewer->clearDrawing();
    QCOMPARE(itemCount(), 1);
    m_viewer->clearAll();
    QCOMPARE(itemCount(), 0);
    QVERIFY(m_viewer->hasContent()); // the pen item is always there
}

void TestEditorStrokes::picturesReadByTheirBytes_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("png") << QByteArray("png") << "a.png";
    QTest::newRow("png named jpg") << QByteArray("png") << "a.jpg";
    QTest::newRow("jpeg named png") << QByteArray("jpeg") << "a.png";
    QTest::newRow("bmp named png") << QByteArray("bmp") << "a.png";
    QTest::newRow("ppm without a suffix") << QByteArray("ppm") << "a";
}

void TestEditorStrokes::picturesReadByTheirBytes()
{
    // a picture is decoded as what its bytes are, whatever its name says,
    // in its own colours and size
    QFETCH(QByteArray, format);
    QFETCH(QString, name);
    if (!QImageWriter::supportedImageFormats().contains(format))
        QSKIP("no writer for this format here");
    QImage picture(41, 30, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 0));
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QImageWriter writer(path, format);
    QVERIFY(writer.write(picture));
    QVERIFY(m_viewer->insertImage(path, 1.0f, 1.0f, false));
    auto *image = itemsOf<GraphicsImageItem>().last();
    QCOMPARE(image->naturalSize(), QSize(41, 30));
    const QColor centre = image->textureItem()->image().pixelColor(20, 15);
    QVERIFY2(qAbs(centre.green() - 200) < 8 && centre.red() < 8 && centre.blue() < 8,
             qPrintable(centre.name()));
}

void TestEditorStrokes::badPicturesAreRefused()
{
    QTemporaryDir dir;
    const QString corrupt = dir.filePath("broken.png");
    QFile file(corrupt);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG\r\n\x1a\nthis is not a picture");
    file.close();
    const QString huge = dir.filePath("huge.png");
    QVERIFY(QImage(OpenGLViewer::MaxImageSide + 1, 2, QImage::Format_RGB32).save(huge));
    // a file over the size limit (sparse: nothing of it is written) is
    // refused by its size, told in MB, before any of it is read
    const QString heavy = dir.filePath("heavy.png");
    QFile heavyFile(heavy);
    QVERIFY(heavyFile.open(QIODevice::WriteOnly));
    QVERIFY(heavyFile.resize(OpenGLViewer::MaxImageFileBytes + 1024 * 1024));
    heavyFile.close();

    const QList<QPair<QString, QString>> refused = {
        {corrupt, QString()},
        {huge, QStringLiteral("图片太大")},
        {heavy, QStringLiteral("图片文件太大（%1 MB）").arg(OpenGLViewer::MaxImageFileBytes / (1024 * 1024) + 1)},
        {dir.filePath("missing.png"), QString()},
    };
    for (const auto &file : refused) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("insertImage"));
        QVERIFY(!m_viewer->insertImage(file.first, 1, 1, false));
        QCOMPARE(itemCount(), 0);
        const QList<ToastForm *> toasts = m_viewer->findChildren<ToastForm *>();
        QVERIFY(!toasts.isEmpty());
        QVERIFY(!toasts.last()->text().isEmpty());
        QVERIFY2(toasts.last()->text().contains(file.second), qPrintable(toasts.last()->text()));
        qDeleteAll(toasts);
    }

    // a stamp whose file is no SVG is not created either
    m_viewer->setProperty("svg_path", corrupt);
    m_viewer->setMode(OpenGLViewer::SvgStamp);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unreadable stamp"));
    m_in->drag(QPoint(100, 100), QPoint(150, 150));
    QCOMPARE(itemCount(), 0);
}

void TestEditorStrokes::textItem()
{
    m_viewer->setMode(OpenGLViewer::Text);
    m_in->click(QPoint(100, 200));
    auto *text = itemsOf<GraphicsTextItem>().first();
    QCOMPARE(int(m_viewer->mode()), 0);
    QVERIFY(text->isSelected());
    QVERIFY(!text->textBox()->isHidden());
    QCOMPARE(text->textBox()->parentWidget(), m_viewer.get());

    // the box reports its text area, 120 x 40 at widget point (100, 100)
    text->onGeoChanged(QRect(100, 100, 120, 40));
    QCOMPARE(text->p1(), QPoint(100, 200));
    QCOMPARE(text->p2(), QPoint(219, 161));
    // no grip makes it smaller than 10 x 10, the top-left one included
    m_in->drag(QPoint(100, 200), QPoint(300, 20), 1);
    QCOMPARE(text->p1(), QPoint(209, 171));
    QCOMPARE(text->p2(), QPoint(219, 161));
    text->onGeoChanged(QRect(100, 100, 120, 40));
    m_in->drag(QPoint(219, 161), QPoint(0, 299), 1);
    QCOMPARE(text->p1(), QPoint(100, 200));
    QCOMPARE(text->p2(), QPoint(110, 190));
    text->onGeoChanged(QRect(100, 100, 200, 100));

    // the picture of the text hangs from the top-left corner, also after a move
    QImage picture(30, 12, QImage::Format_ARGB32);
    picture.fill(Qt::black);
    text->onGrabChanged(picture);
    QCOMPARE(QPoint(text->textureItem()->x2(), text->textureItem()->y1()), text->p1());
    text->onEditFinished();
    m_in->drag(QPoint(250, 140), QPoint(260, 150), 1);
    QCOMPARE(text->p1(), QPoint(110, 210));
    QCOMPARE(QPoint(text->textureItem()->x2(), text->textureItem()->y1()), text->p1());
    QVERIFY(text->textBox()->isHidden()); // a press on the item hides the box

    // a double-click opens the box again only on the selected item
    text->setSelected(false);
    m_in->doubleClick(QPoint(260, 150));
    QVERIFY(!text->isEditing());
    QVERIFY(text->textBox()->isHidden());
    text->setSelected(true);
    m_in->doubleClick(QPoint(260, 150));
    QVERIFY(text->isEditing());
    QVERIFY(!text->textBox()->isHidden());
    // deselecting closes it
    m_in->click(QPoint(390, 10));
    QVERIFY(!text->isSelected());
    QVERIFY(text->textBox()->isHidden());

    QPointer<SampleTextEdit> box = text->textBox();
    m_viewer->clearAll();
    QTRY_VERIFY(box.isNull());
}

void TestEditorStrokes::oneColourPictureInEveryFormat_data()
{
    // a small picture whose visible pixels have one colour is kept as its
    // coverage; the formats read from their lines must judge as any other
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<QColor>("second");
    QTest::addColumn<bool>("mask");
    QTest::newRow("text, one colour") << QColor(0x33, 0x33, 0x33) << QColor() << true;
    QTest::newRow("red") << QColor(200, 20, 20) << QColor() << true;
    QTest::newRow("two colours") << QColor(0x33, 0x33, 0x33) << QColor(20, 200, 20) << false;
    QTest::newRow("near colours") << QColor(0x33, 0x33, 0x33) << QColor(0x35, 0x33, 0x31) << true;
}

void TestEditorStrokes::oneColourPictureInEveryFormat()
{
    QFETCH(QColor, ink);
    QFETCH(QColor, second);
    QFETCH(bool, mask);
    QImage picture(90, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(ink);
        QFont font;
        font.setPixelSize(24);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, 60, 40), Qt::AlignCenter, QStringLiteral("文g"));
        if (second.isValid())
            painter.fillRect(QRect(70, 10, 12, 12), second);
    }
    for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32,
                                  QImage::Format_RGBA8888, QImage::Format_RGBA8888_Premultiplied}) {
        GraphicsTexture2DItem item(m_viewer.get());
        item.setImage(picture.convertToFormat(format));
        QVERIFY2(item.isMask() == mask, qPrintable(QString("format %1").arg(int(format))));
    }
}

void TestEditorStrokes::cursorFollowsTheTool()
{
    // the canvas's cursor is set only when it changes: every tool and every
    // change of the pen's colour or width still shows at once
    OpenGLViewer *v = m_viewer.get();
    v->setMode(OpenGLViewer::Pen);
    QCOMPARE(v->cursor().shape(), Qt::BitmapCursor);
    const qint64 pen = v->cursor().pixmap().cacheKey();
    v->setMode(OpenGLViewer::Rectangle);
    QCOMPARE(v->cursor().shape(), Qt::ArrowCursor);
    v->setMode(OpenGLViewer::Eraser);
    QCOMPARE(v->cursor().shape(), Qt::BitmapCursor);
    const qint64 eraser = v->cursor().pixmap().cacheKey();
    QVERIFY(eraser != pen);
    v->setMode(OpenGLViewer::Pen);
    QCOMPARE(v->cursor().pixmap().cacheKey(), pen);
    v->setCurrentColor(Qt::red);
    QVERIFY(v->cursor().pixmap().cacheKey() != pen);
    const qint64 redPen = v->cursor().pixmap().cacheKey();
    v->setMode(OpenGLViewer::Eraser);
    v->setLineWidth(20);
    QVERIFY(v->cursor().pixmap().cacheKey() != eraser);
    v->setMode(OpenGLViewer::Pen);
    QVERIFY(v->cursor().pixmap().cacheKey() != redPen); // drawn again for the width
    v->setMode(OpenGLViewer::Select);
    QCOMPARE(v->cursor().shape(), Qt::ArrowCursor);
}

QTEST_MAIN(TestEditorStrokes)
#include "tst_editorstrokes.moc"
