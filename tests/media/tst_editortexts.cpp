// The drawing canvas on a real display: text from the text box, read back
// from the OpenGL framebuffer as the box shows it, one box shared by the text
// items, the keyboard and the format kept from text to text. Screenshots go
// to the build folder's screenshots/.

#include "EditorCanvasFixture.h"

class TestEditorTexts : public EditorCanvasFixture
{
    Q_OBJECT

private slots:
    void textFromTheBox();
    void textPictureAsTheBoxShowsIt_data();
    void textPictureAsTheBoxShowsIt();
    void textItemsShareOneBox();
    void newTextTakesTheKeyboardBack();
    void textsInARowKeepTheirFormat();
    void hiddenBoxLetsGoOfADeletedText();
};

void TestEditorTexts::textFromTheBox()
{
    m_viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
    m_viewer->setMode(OpenGLViewer::Text);
    m_in->click(QPoint(40, 260));
    auto *text = lastOf<GraphicsTextItem>();
    QVERIFY(text);
    SampleTextEdit *box = text->textBox();
    QSignalSpy grabs(box, &SampleTextEdit::grabChanged);
    box->textEdit()->setPlainText(QStringLiteral("Hello 你好"));
    QVERIFY(grabs.wait(5000));
    QTRY_VERIFY_WITH_TIMEOUT(!text->p2().isNull() && text->textureItem(), 5000);
    QDir().mkpath("screenshots");
    m_viewer->grab().save("screenshots/editor-textbox.png");
    // finish editing and deselect: the box hides, its picture stays
    text->onEditFinished();
    m_in->click(QPoint(390, 10));
    QVERIFY(box->isHidden());
    const QImage image = grab("text");
    int dark = 0;
    const QRect area = QRect(QPoint(text->p1().x(), text->p2().y()),
                             QPoint(text->p2().x(), text->p1().y()))
                           .intersected(QRect(0, 1, image.width(), image.height()));
    QVERIFY(!area.isEmpty());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (at(image, QPoint(x, y)).lightness() < 128)
                ++dark;
        }
    }
    QVERIFY2(dark > 30, qPrintable(QString::number(dark)));

    // the text is kept as its document: with the textures gone (a new GL
    // context, a page out of sight) the picture is drawn again from it
    QVERIFY(text->textureItem()->isMask()); // one colour: coverage only
    const QSize pictureSize = text->textureItem()->imageSize();
    QVERIFY(QMetaObject::invokeMethod(m_viewer.get(), "onContextAboutToBeDestroyed"));
    const QImage again = grab("text-drawn-again");
    QCOMPARE(text->textureItem()->imageSize(), pictureSize);
    int darkAgain = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            darkAgain += at(again, QPoint(x, y)).lightness() < 128;
    }
    QVERIFY2(std::abs(darkAgain - dark) <= dark / 10, qPrintable(QString("%1 / %2").arg(darkAgain).arg(dark)));
}

void TestEditorTexts::textPictureAsTheBoxShowsIt_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("selected");
    QTest::newRow("plain") << QStringLiteral("第3题 x = 5") << false;
    QTest::newRow("formats") << QStringLiteral("<b style=\"font-size:28pt\">Big</b> <span style=\"color:#c03020\">红色</span> "
                                               "<i>italic</i> <u>under</u>")
                             << false;
    QTest::newRow("centred and wrapped") << QStringLiteral("<p align=\"center\">一条很长的文字会在框里换行"
                                                           " and words</p><p>next</p>")
                                         << false;
    QTest::newRow("selection shown") << QStringLiteral("选中的字") << true;
    // the edges of what a teacher types: emoji (with a skin tone and a
    // joined family), far more lines than the box shows, one word far
    // longer than its line
    QTest::newRow("emoji") << QStringLiteral("答对了😀👍🏽 👨‍👩‍👧 ✔") << false;
    QString lines;
    for (int i = 1; i <= 300; ++i)
        lines += QStringLiteral("第%1行 y = %1x<br>").arg(i);
    QTest::newRow("many lines") << lines << false;
    QTest::newRow("one long word") << QString(6000, QLatin1Char('w')) << false;
}

void TestEditorTexts::textPictureAsTheBoxShowsIt()
{
    // the picture a text gets as the box hides is what the box's text area
    // showed, pixel for pixel
    QFETCH(QString, html);
    QFETCH(bool, selected);
    SampleTextEdit box;
    box.setEditSize(260, 200);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTextEdit *area = box.textEdit();
    area->setHtml(html);
    if (selected)
        area->selectAll();
    area->clearFocus();
    QCoreApplication::processEvents();
    const QImage picture = box.textImage();

    QImage shown(area->size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    area->render(&shown, QPoint(), QRegion(shown.rect()), QWidget::DrawChildren);
    const QImage expected = SampleTextEdit::trimmed(shown);
    QDir().mkpath("screenshots");
    picture.save(QString("screenshots/editor-textpicture-%1.png").arg(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY(expected.width() > 10 && expected.height() > 10);
    QCOMPARE(picture.size(), expected.size());
    QCOMPARE(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
}

void TestEditorTexts::newTextTakesTheKeyboardBack()
{
    // a text just placed gets the keyboard back shortly after something
    // else took it, also when it came right after another text
    auto *other = new QLineEdit(m_viewer.get());
    other->setGeometry(0, 0, 60, 20);
    m_viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
    m_viewer->setMode(OpenGLViewer::Text);
    m_in->click(QPoint(40, 260));
    m_viewer->setMode(OpenGLViewer::Select);
    m_viewer->setMode(OpenGLViewer::Text);
    m_in->click(QPoint(200, 200));
    auto *text = lastOf<GraphicsTextItem>();
    QVERIFY(text && text->boxOpen());
    SampleTextEdit *box = text->textBox();
    other->setFocus();
    QCOMPARE(m_viewer->focusWidget(), other);
    QTRY_COMPARE(m_viewer->focusWidget(), box->textEdit());
}

void TestEditorTexts::textItemsShareOneBox()
{
    // one text box for every text on the canvas: made when the first text
    // is edited, handed from text to text; each text keeps its own words
    m_viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
    QVERIFY(!m_viewer->findChild<SampleTextEdit *>());
    QList<GraphicsTextItem *> texts;
    for (int i = 0; i < 4; ++i) {
        m_viewer->setMode(OpenGLViewer::Text);
        m_in->click(QPoint(20 + i * 90, 280 - i * 60));
        texts << lastOf<GraphicsTextItem>();
        QVERIFY(texts.last()->boxOpen());
        m_viewer->textBox()->textEdit()->setPlainText(QStringLiteral("第%1步").arg(i + 1));
    }
    QCOMPARE(m_viewer->findChildren<SampleTextEdit *>().size(), 1);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(texts.at(i)->document()->toPlainText(), QStringLiteral("第%1步").arg(i + 1));
        QCOMPARE(texts.at(i)->boxOpen(), i == 3);
        // each left text got its picture
        if (i < 3)
            QVERIFY(texts.at(i)->textureItem() && !texts.at(i)->textureItem()->imageSize().isEmpty());
    }
    // a click elsewhere ends the last one; a double-click on the second
    // brings the box back with its words
    m_viewer->setMode(OpenGLViewer::Select);
    m_in->click(QPoint(395, 5));
    QVERIFY(m_viewer->textBox()->isHidden());
    const QPoint second = QPoint(texts.at(1)->p1().x() + 5, texts.at(1)->p1().y() - 5);
    m_in->click(second);
    QVERIFY(texts.at(1)->isSelected());
    m_in->doubleClick(second);
    QVERIFY(texts.at(1)->boxOpen());
    QCOMPARE(m_viewer->textBox()->textEdit()->toPlainText(), QStringLiteral("第2步"));
    QCOMPARE(m_viewer->textBox()->textEdit()->document(), texts.at(1)->document());
    // deleting the text being edited leaves the box with nothing of it
    m_viewer->deleteSelected();
    QVERIFY(m_viewer->textBox()->isHidden());
    QVERIFY(!m_viewer->textBoxItem());
    QCOMPARE(m_viewer->layer(OpenGLViewer::ItemLayer)->children().size(), 3);
}

void TestEditorTexts::textsInARowKeepTheirFormat()
{
    // two texts typed one after the other with the one box: the first
    // large and bold, the second small and plain; each keeps its own
    // words and format, the box shows each one's format when it edits it
    // again, and the pictures differ as the formats do
    m_viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
    m_viewer->setMode(OpenGLViewer::Text);
    m_in->click(QPoint(20, 280));
    auto *first = lastOf<GraphicsTextItem>();
    SampleTextEdit *box = m_viewer->textBox();
    QTest::keyClicks(box->textEdit(), QStringLiteral("Big"));
    box->textEdit()->selectAll();
    box->sizeBox()->setCurrentText(QStringLiteral("28"));
    box->textSize(QStringLiteral("28"));
    box->boldAction()->trigger();
    QVERIFY(box->boldAction()->isChecked());
    QCOMPARE(box->sizeBox()->currentText(), QStringLiteral("28"));

    m_viewer->setMode(OpenGLViewer::Text);
    m_in->click(QPoint(20, 120));
    auto *second = lastOf<GraphicsTextItem>();
    QVERIFY(second != first);
    QCOMPARE(m_viewer->textBox(), box);
    QVERIFY(second->boxOpen() && !first->boxOpen());
    // (it takes on the format last picked, as typing goes on in a word
    // processor); made small and plain here
    QTest::keyClicks(box->textEdit(), QStringLiteral("Big"));
    box->textEdit()->selectAll();
    box->textSize(QStringLiteral("12"));
    if (box->boldAction()->isChecked())
        box->boldAction()->trigger();
    QVERIFY(!box->boldAction()->isChecked());
    QCOMPARE(box->sizeBox()->currentText(), QStringLiteral("12"));

    m_viewer->setMode(OpenGLViewer::Select);
    m_in->click(QPoint(395, 5));
    QVERIFY(box->isHidden());
    QCOMPARE(first->document()->toPlainText(), QStringLiteral("Big"));
    QCOMPARE(second->document()->toPlainText(), QStringLiteral("Big"));
    QTextCursor inFirst(first->document());
    inFirst.movePosition(QTextCursor::End);
    QCOMPARE(inFirst.charFormat().fontPointSize(), 28.0);
    QCOMPARE(inFirst.charFormat().fontWeight(), int(QFont::Bold));
    QTextCursor inSecond(second->document());
    inSecond.movePosition(QTextCursor::End);
    QVERIFY(inSecond.charFormat().fontWeight() != int(QFont::Bold));
    QCOMPARE(inSecond.charFormat().fontPointSize(), 12.0);
    // the same words, larger and bold: a larger picture (the last one made
    // as the box hid, the first one as the second text took the box)
    const QSize big = first->textureItem()->imageSize();
    const QSize plain = second->textureItem()->imageSize();
    QVERIFY2(big.width() > plain.width() && big.height() > plain.height(),
             qPrintable(QString("%1x%2 against %3x%4").arg(big.width()).arg(big.height()).arg(plain.width()).arg(plain.height())));

    // editing the first again: the box shows its words and format
    const QPoint inside(first->p1().x() + 5, first->p1().y() - 5);
    m_in->click(inside);
    QVERIFY(first->isSelected());
    m_in->doubleClick(inside);
    QVERIFY(first->boxOpen());
    QCOMPARE(box->textEdit()->document(), first->document());
    QCOMPARE(box->textEdit()->textCursor().position(), 0); // from the start, as before
    box->textEdit()->moveCursor(QTextCursor::End);
    QVERIFY(box->boldAction()->isChecked());
    QCOMPARE(box->sizeBox()->currentText(), QStringLiteral("28"));
    // and the second again, straight after it
    m_viewer->setMode(OpenGLViewer::Select);
    m_in->click(QPoint(395, 5));
    const QPoint inSecondBox(second->p1().x() + 5, second->p1().y() - 5);
    m_in->click(inSecondBox);
    m_in->doubleClick(inSecondBox);
    QVERIFY(second->boxOpen());
    QCOMPARE(box->textEdit()->document(), second->document());
    box->textEdit()->moveCursor(QTextCursor::End);
    QVERIFY(!box->boldAction()->isChecked());
    QCOMPARE(box->sizeBox()->currentText(), QStringLiteral("12"));
}

void TestEditorTexts::hiddenBoxLetsGoOfADeletedText()
{
    // the hidden box may still hold the last text's document; that text
    // going away takes nothing of the box with it
    m_viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
    m_viewer->setMode(OpenGLViewer::Text);
    m_in->click(QPoint(40, 260));
    QPointer<GraphicsTextItem> text = lastOf<GraphicsTextItem>();
    SampleTextEdit *box = m_viewer->textBox();
    box->textEdit()->setPlainText(QStringLiteral("去掉我"));
    QPointer<QTextDocument> document = text->document();
    m_viewer->setMode(OpenGLViewer::Select);
    m_in->click(QPoint(395, 5));
    QVERIFY(box->isHidden());
    const QPoint inside(text->p1().x() + 5, text->p1().y() - 5);
    m_in->click(inside);
    QVERIFY(text->isSelected());
    m_viewer->deleteSelected();
    QVERIFY(!text);
    QVERIFY(!document);
    QVERIFY(box->textEdit()->document());
    QVERIFY(box->textEdit()->toPlainText().isEmpty());
    // the box goes on with the next text
    m_viewer->setMode(OpenGLViewer::Text);
    m_in->click(QPoint(40, 200));
    auto *next = lastOf<GraphicsTextItem>();
    QVERIFY(next->boxOpen());
    QCOMPARE(m_viewer->textBox(), box);
    QTest::keyClicks(box->textEdit(), QStringLiteral("ok"));
    QCOMPARE(next->document()->toPlainText(), QStringLiteral("ok"));
    // clearing the canvas lets the box go with the texts it held
    m_viewer->setMode(OpenGLViewer::Select);
    m_in->click(QPoint(395, 5));
    m_viewer->clearAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!m_viewer->textBox());
}

QTEST_MAIN(TestEditorTexts)
#include "tst_editortexts.moc"
