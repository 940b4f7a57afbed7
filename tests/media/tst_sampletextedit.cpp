// The floating text box: formatting, geometry and picture reports, dragging
// by the tool-bar band, and its edit actions (Cut/Copy follow the
// selection; its Undo shortcut stays inside the box).

#include "SampleTextEdit.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QVBoxLayout>
#include <QtTest>

// Checks a floating text box placed on a canvas, whose text edit sits below a tool-bar band of
// BandHeight pixels and which reports its text rectangle through geoChanged and a picture of its
// text through grabChanged. Most cases build a canvas, put the box on it and wait for the window
// to be exposed before acting, because geometry, grabbing and rendering are read from a shown
// window. The static trimmed helper is tested on its own first and then serves as the reference
// for textImage, so the picture cases depend on it. Formatting, list, size, clipboard, shortcut
// and accessibility cases drive the box through its actions and slots and read the result back
// from its document.
class TestSampleTextEdit : public QObject
{
    Q_OBJECT

private slots:
    void geometryOperations();
    void boldWithoutSelectionTakesTheWord();
    void sizeBoxIgnoresBadSizes_data();
    void sizeBoxIgnoresBadSizes();
    void standardLeavesTheList();
    void reportsOnlyWhileShown();
    void pictureHoldsTheText();
    void pictureAsTheWholeArea_data();
    void pictureAsTheWholeArea();
    void pictureCutToItsInk_data();
    void pictureCutToItsInk();
    void dragByTheBand();
    void cutAndCopyFollowTheSelection();
    void undoShortcutStaysInTheBox();
    void textAreaReadsAsNew();
};

// Width and height of the cut are one past the rightmost x and the lowest y of any ink; for
// example, ink at (15,0) and (16,4) gives 17 by 5.
void TestSampleTextEdit::pictureCutToItsInk_data()
{
    // a clear picture of that width (and 5 rows) with ink at the points;
    // the cut keeps the top-left corner and reaches the rightmost and the
    // lowest ink
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<QPoint>>("ink");
    QTest::addColumn<QSize>("cut");
    // With no ink at all the cut is a single pixel rather than an empty image, the same 1 by 1
    // size the box gives for an empty text.
    QTest::newRow("clear") << 40 << QList<QPoint>() << QSize(1, 1);
    QTest::newRow("narrower than a block") << 7 << QList<QPoint>{{6, 0}} << QSize(7, 1);
    QTest::newRow("first pixel only") << 48 << QList<QPoint>{{0, 2}} << QSize(1, 3);
    QTest::newRow("last pixel of a row") << 48 << QList<QPoint>{{47, 1}} << QSize(48, 2);
    QTest::newRow("block edges") << 48 << QList<QPoint>{{15, 0}, {16, 4}} << QSize(17, 5);
    // Ink at x 20 on a 37-pixel row gives width 21, not the full 37, and ink further left must not
    // shorten it.
    QTest::newRow("left of a partial block") << 37 << QList<QPoint>{{4, 0}, {20, 3}} << QSize(21, 4);
    // The widest ink is on the top row and the lowest on another row, so the width is taken over
    // all rows: (60,0) and (2,4) give 61 by 5.
    QTest::newRow("wider line above") << 70 << QList<QPoint>{{60, 0}, {2, 4}} << QSize(61, 5);
    // A pixel of alpha 1 still counts as ink, so anything not fully transparent is kept.
    QTest::newRow("faint ink") << 33 << QList<QPoint>{{32, 0}} << QSize(33, 1);
}

// Checks the cut size, that each inked pixel keeps its colour at the same place, and that a size
// argument limits the search to the top-left area of a larger picture.
void TestSampleTextEdit::pictureCutToItsInk()
{
    QFETCH(int, width);
    QFETCH(QList<QPoint>, ink);
    QFETCH(QSize, cut);
    QImage picture(width, 5, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    const QRgb faint = qRgba(1, 1, 1, 1);
    for (const QPoint &p : ink)
        picture.setPixel(p, QTest::currentDataTag() == QByteArray("faint ink") ? faint : qRgba(0, 0, 0, 255));
    const QImage trimmed = SampleTextEdit::trimmed(picture);
    QCOMPARE(trimmed.size(), cut);
    for (const QPoint &p : ink)
        QCOMPARE(trimmed.pixel(p), picture.pixel(p));
    // the same cut of the top-left corner of a larger picture
    QImage larger(width + 20, 9, QImage::Format_ARGB32_Premultiplied);
    larger.fill(Qt::transparent);
    for (const QPoint &p : ink)
        larger.setPixel(p, picture.pixel(p));
    // This pixel lies beyond both the width and the 5 rows passed as the area, so it must neither
    // widen nor deepen the cut.
    larger.setPixel(width + 5, 7, qRgba(0, 0, 0, 255)); // outside the area looked at
    QCOMPARE(SampleTextEdit::trimmed(larger, picture.size()).size(), cut);
}

// moveTextTo places the text edit's top-left corner, in canvas coordinates, at the given point,
// and textGeometry reports that same rectangle.
void TestSampleTextEdit::geometryOperations()
{
    QWidget canvas;
    canvas.resize(800, 600);
    auto *box = new SampleTextEdit(&canvas);
    box->setEditSize(300, 120);
    QCOMPARE(box->textEdit()->size(), QSize(300, 120));
    QCOMPARE(box->size(), QSize(300, 120 + SampleTextEdit::BandHeight));
    // The canvas is shown and exposed before the move, so the positions checked are those of a
    // visible window.
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    box->moveTextTo(QPoint(100, 200));
    QCOMPARE(box->textEdit()->mapTo(&canvas, QPoint(0, 0)), QPoint(100, 200));
    QCOMPARE(box->textGeometry(), QRect(100, 200, 300, 120));
    // A new box reports this fixed text and a zero minimum size.
    QCOMPARE(box->text(), QString("LALA"));
    QCOMPARE(box->getMinSize(), QSize(0, 0));
}

// With the cursor inside a word and no selection, Bold must cover the whole word and nothing
// beyond it.
void TestSampleTextEdit::boldWithoutSelectionTakesTheWord()
{
    SampleTextEdit box;
    box.textEdit()->setPlainText("hello world");
    QTextCursor c = box.textEdit()->textCursor();
    c.setPosition(2);
    box.textEdit()->setTextCursor(c);
    box.boldAction()->trigger();
    // charFormat gives the format of the character before the position, so 1 reads the h and 5 the
    // o of hello, while 8 reads the o of world, which must stay regular.
    QTextCursor check(box.textEdit()->document());
    check.setPosition(1);
    QCOMPARE(check.charFormat().fontWeight(), int(QFont::Bold));
    check.setPosition(5);
    QCOMPARE(check.charFormat().fontWeight(), int(QFont::Bold));
    check.setPosition(8);
    QVERIFY(check.charFormat().fontWeight() != int(QFont::Bold));
}

void TestSampleTextEdit::sizeBoxIgnoresBadSizes_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("applied");
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("text") << "abc" << false;
    QTest::newRow("negative") << "-3" << false;
    QTest::newRow("thirty") << "30" << true;
}

// textSize takes the size as typed; anything that is not a positive number must leave the selected
// text's point size as it was.
void TestSampleTextEdit::sizeBoxIgnoresBadSizes()
{
    QFETCH(QString, size);
    QFETCH(bool, applied);
    SampleTextEdit box;
    box.textEdit()->setPlainText("word");
    box.textEdit()->selectAll();
    const qreal before = box.textEdit()->textCursor().charFormat().font().pointSizeF();
    box.textSize(size);
    QTextCursor check(box.textEdit()->document());
    // Position 2 reads the o of word, inside the selection that a valid size would have changed.
    check.setPosition(2);
    QCOMPARE(check.charFormat().font().pointSizeF(), applied ? 30.0 : before);
}

// textStyle index 4 turns the block into a decimal list and index 0 takes it out again, so no list
// remains under the cursor.
void TestSampleTextEdit::standardLeavesTheList()
{
    SampleTextEdit box;
    box.textEdit()->setPlainText("one");
    box.textStyle(4); // ordered list, decimal
    QVERIFY(box.textEdit()->textCursor().currentList());
    QCOMPARE(box.textEdit()->textCursor().currentList()->format().style(), QTextListFormat::ListDecimal);
    box.textStyle(0);
    QVERIFY(!box.textEdit()->textCursor().currentList());
}

// Pictures are sent only while the box is visible: hidden it stays silent, shown it repeats, and
// hiding sends one last rectangle and picture and then stops.
void TestSampleTextEdit::reportsOnlyWhileShown()
{
    QWidget canvas;
    canvas.resize(600, 400);
    auto *box = new SampleTextEdit(&canvas);
    box->hide();
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    QSignalSpy geo(box, &SampleTextEdit::geoChanged);
    QSignalSpy grab(box, &SampleTextEdit::grabChanged);
    QTest::qWait(350); // three timer periods with the box hidden
    QCOMPARE(grab.count(), 0);
    box->show();
    // At least two pictures show that reports repeat while shown, not just one on showing.
    QTRY_VERIFY(grab.count() >= 2);
    geo.clear();
    grab.clear();
    box->hide();
    // Counted right after hide, with no turn of the event loop, so both reports are sent during
    // the hide itself.
    QCOMPARE(geo.count(), 1);
    QCOMPARE(grab.count(), 1);
    // A wait longer than two of the periods above: a timer still running would have added a
    // picture.
    QTest::qWait(250);
    QCOMPARE(grab.count(), 1);
}

void TestSampleTextEdit::pictureHoldsTheText()
{
    QWidget canvas;
    canvas.resize(600, 400);
    auto *box = new SampleTextEdit(&canvas);
    box->setEditSize(300, 100);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    QTest::keyClicks(box->textEdit(), "WWW");
    QSignalSpy grab(box, &SampleTextEdit::grabChanged);
    box->hide();
    QCOMPARE(grab.count(), 1);
    const QImage image = grab.first().first().value<QImage>();
    // the text area's picture from its top-left corner, without the empty
    // rest of the area: the canvas keeps one for every text
    QVERIFY2(image.width() < 150 && image.height() < 60,
             qPrintable(QString("%1x%2").arg(image.width()).arg(image.height())));
    // A pixel counts as ink only when nearly opaque and dark (alpha over 200, red under 0x60) and
    // as clear only at alpha 0; antialiased edges fall in neither.
    int ink = 0, clear = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && c.red() < 0x60)
                ++ink;
            else if (c.alpha() == 0)
                ++clear;
        }
    // Three W letters give well over 50 dark pixels, so a blank picture fails here.
    QVERIFY2(ink > 50, qPrintable(QString::number(ink)));
    QVERIFY(clear > 0); // transparent around the letters
    // the last column and row hold ink or its edge: nothing empty is kept
    int lastColumn = 0, lastRow = 0;
    for (int y = 0; y < image.height(); ++y) {
        lastColumn += image.pixelColor(image.width() - 1, y).alpha() > 0;
    }
    for (int x = 0; x < image.width(); ++x)
        lastRow += image.pixelColor(x, image.height() - 1).alpha() > 0;
    QVERIFY(lastColumn > 0 && lastRow > 0);

    // an empty box gives a picture of one clear pixel
    box->textEdit()->clear();
    // Shown again so the next hide sends a fresh picture of the now empty text.
    box->show();
    QTRY_VERIFY(box->isVisible());
    grab.clear();
    box->hide();
    QCOMPARE(grab.count(), 1);
    QCOMPARE(grab.first().first().value<QImage>().size(), QSize(1, 1));
}

void TestSampleTextEdit::pictureAsTheWholeArea_data()
{
    // the picture is drawn only down to the end of the text: it must be the
    // whole text area's picture without its empty margins, whatever the text
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("align");
    QTest::newRow("empty") << QString() << int(Qt::AlignLeft);
    QTest::newRow("one line") << QStringLiteral("文本 12") << int(Qt::AlignLeft);
    QTest::newRow("lines") << QStringLiteral("一<br>二<br>三") << int(Qt::AlignLeft);
    QTest::newRow("right") << QStringLiteral("右边") << int(Qt::AlignRight);
    QTest::newRow("large, descenders")
        << QStringLiteral("<span style='font-size:40pt'>gjpqy</span>") << int(Qt::AlignLeft);
    QTest::newRow("list") << QStringLiteral("<ol><li>a</li><li>b</li></ol>") << int(Qt::AlignLeft);
    QTest::newRow("past the bottom") << QString(QStringLiteral("行<br>")).repeated(12) << int(Qt::AlignLeft);
    QTest::newRow("wrapped") << QStringLiteral("word ").repeated(30) << int(Qt::AlignHCenter);
}

// The reference is the whole text edit rendered into a transparent image and cut with trimmed;
// textImage must equal it in size and in every pixel.
void TestSampleTextEdit::pictureAsTheWholeArea()
{
    QFETCH(QString, html);
    QFETCH(int, align);
    QWidget canvas;
    canvas.resize(600, 400);
    auto *box = new SampleTextEdit(&canvas);
    box->setEditSize(240, 120);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    // The whole text is selected so that setAlignment applies the row's alignment to every block.
    box->textEdit()->setHtml(html);
    box->textEdit()->selectAll();
    box->textEdit()->setAlignment(Qt::Alignment(align));
    box->reportText(); // no focus, no cursor
    QImage whole(box->textEdit()->size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    // Passing only DrawChildren leaves out the window background, so just what the text edit
    // paints lands on the transparent image.
    box->textEdit()->render(&whole, QPoint(), QRegion(), QWidget::DrawChildren);
    const QImage expected = SampleTextEdit::trimmed(whole);
    const QImage picture = box->textImage();
    QCOMPARE(picture.size(), expected.size());
    QVERIFY(picture == expected);
    // and again after a larger text: the picture drawn into before is cleared
    box->textEdit()->setPlainText(QStringLiteral("x"));
    box->reportText();
    // The earlier rows reached across much of the 240-pixel area; a single x cuts to under 40 only
    // if none of the old ink is left.
    QVERIFY(box->textImage().width() < 40);
}

// A press on the band starts a drag that hides the text edit, a move shifts the box by the mouse
// delta and reports the text rectangle, and the release shows the text edit again.
void TestSampleTextEdit::dragByTheBand()
{
    QWidget canvas;
    canvas.resize(800, 600);
    auto *box = new SampleTextEdit(&canvas);
    box->setEditSize(300, 100);
    box->move(50, 50);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    QSignalSpy geo(box, &SampleTextEdit::geoChanged);
    // Near the right end of the band and 2 pixels above its bottom, in box coordinates.
    const QPoint band(box->width() - 3, SampleTextEdit::BandHeight - 2); // below the bars' buttons
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, band);
    QVERIFY(box->textEdit()->isHidden());
    // Built by hand so that the move reports the left button as held.
    QMouseEvent move(QEvent::MouseMove, band + QPoint(40, 30), box->mapToGlobal(band + QPoint(40, 30)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    // The start (50,50) plus the move (40,30) gives (90,80).
    QCOMPARE(box->pos(), QPoint(90, 80));
    // The reported rectangle is the text edit's: BandHeight lower than the box, with the 300 by
    // 100 edit size.
    QCOMPARE(geo.last().first().toRect(), QRect(90, 80 + SampleTextEdit::BandHeight, 300, 100));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, band + QPoint(40, 30));
    QVERIFY(!box->textEdit()->isHidden());
}

// Cut and Copy are enabled only while text is selected; Paste is checked after Copy has put text
// on the clipboard, and Cut both empties the text and disables the two again.
void TestSampleTextEdit::cutAndCopyFollowTheSelection()
{
    SampleTextEdit box;
    box.textEdit()->setPlainText("copy me");
    QVERIFY(!box.cutAction()->isEnabled());
    QVERIFY(!box.copyAction()->isEnabled());
    box.textEdit()->selectAll();
    QVERIFY(box.cutAction()->isEnabled());
    QVERIFY(box.copyAction()->isEnabled());
    box.copyAction()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QString("copy me"));
    QVERIFY(box.pasteAction()->isEnabled());
    box.cutAction()->trigger();
    QCOMPARE(box.textEdit()->toPlainText(), QString());
    QVERIFY(!box.cutAction()->isEnabled());
    QVERIFY(!box.copyAction()->isEnabled());
}

// Ctrl+Z in the text edit must undo there without firing the window's action, and on the canvas
// must fire the window's action once; Qt triggers neither of two enabled window-wide actions that
// share a key.
void TestSampleTextEdit::undoShortcutStaysInTheBox()
{
    // the window around the box has its own Ctrl+Z, as the editor panel does
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *canvasUndo = new QAction("undo", &window);
    canvasUndo->setShortcut(QKeySequence("Ctrl+Z"));
    window.addAction(canvasUndo);
    auto *canvas = new QWidget(&window);
    // StrongFocus lets the canvas take the keyboard for the second half.
    canvas->setFocusPolicy(Qt::StrongFocus);
    canvas->setMinimumSize(500, 300);
    layout->addWidget(canvas);
    auto *box = new SampleTextEdit(canvas);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy canvasClicks(canvasUndo, &QAction::triggered);

    box->textEdit()->setFocus();
    QTest::keyClicks(box->textEdit(), "abc");
    QVERIFY(box->undoAction()->isEnabled());
    // One Ctrl+Z empties the text, so the three typed letters were undone as a single step.
    QTest::keyClick(box->textEdit(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box->textEdit()->toPlainText(), QString());
    QCOMPARE(canvasClicks.count(), 0);

    QTest::keyClicks(box->textEdit(), "xyz"); // the box's Undo is enabled again
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(canvasClicks.count(), 1); // not ambiguous with the box's Undo
    // The canvas's Ctrl+Z left the box's text untouched.
    QCOMPARE(box->textEdit()->toPlainText(), QString("xyz"));
}

void TestSampleTextEdit::textAreaReadsAsNew()
{
    // A screen reader keeps what it learnt of an accessible under its id;
    // the text area of a new box must not take over the id of one that went
    // just before it, or it would read as one without text.
    QAccessible::Id gone = 0;
    {
        QLabel before(QStringLiteral("gone"));
        // The label is destroyed at the end of the block, which frees this id.
        gone = QAccessible::uniqueId(QAccessible::queryAccessibleInterface(&before));
    }
    QVERIFY(!QAccessible::accessibleInterface(gone));
    SampleTextEdit box;
    QAccessibleInterface *area = QAccessible::queryAccessibleInterface(box.textEdit());
    QVERIFY(area && area->textInterface());
    QVERIFY(QAccessible::uniqueId(area) != gone);
    // The interface taken before typing must report the typed text afterwards.
    QTest::keyClicks(box.textEdit(), "x+1");
    QCOMPARE(area->textInterface()->text(0, area->textInterface()->characterCount()), QStringLiteral("x+1"));
}

QTEST_MAIN(TestSampleTextEdit)
#include "tst_sampletextedit.moc"
