// The page thumbnail list: cells and their numbers, paging with the arrows,
// selection by click and removal of the current page by the Delete key.

#include "ThumbListForm.h"
#include "ThumbViewForm.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Checks the page thumbnail list and its cells through public calls, synthetic key and mouse
// events, and grabbed pixels. Each page is a 162 by 156 cell in a column of slots spaced 162
// pixels apart, three of them visible. A cell's moveIndex property holds its slot, so -1 lies
// above the view. The list keeps one current page whose cell is selected; clicks and arrow keys
// change it and emit imageIndexSelected, and Delete removes it and emits imageIndexRemoved. Paging
// animates, and isAnimating tells the tests when the column has settled.
class TestThumbList : public QObject
{
    Q_OBJECT

private slots:
    void cellPaintsPictureAndFrame();
    void firstThreePagesWithoutArrows();
    void fourthPageShowsArrowsAndScrolls();
    void pagingAndBusyAnimation();
    void clickSelects();
    void arrowsStepThroughPages();
    void lastPageCannotBeRemoved();
    void removals_data();
    void removals();

private:
    // Pages are solid images; the cell scales each one to its own size, so only the fill colour
    // matters.
    static QImage page(const QColor &color) { QImage i(64, 36, QImage::Format_RGB32); i.fill(color); return i; }
    static int slotOf(ThumbViewForm *cell) { return cell->property("moveIndex").toInt(); }
    // Collects the page numbers the cells display, in list order, so renumbering after a removal
    // can be checked.
    static QStringList numbers(const ThumbListForm &list)
    {
        QStringList n;
        for (int i = 0; i < list.count(); ++i)
            n << list.cell(i)->numberText();
        return n;
    }
};

void TestThumbList::cellPaintsPictureAndFrame()
{
    ThumbViewForm cell;
    QCOMPARE(cell.size(), QSize(162, 156));
    cell.setImage(QPixmap::fromImage(page(Qt::red)));
    // setImage scales the 64 by 36 page up to the full cell size.
    QCOMPARE(cell.image().size(), QSize(162, 156));
    QImage shot = cell.grab().toImage();
    QCOMPARE(QColor(shot.pixel(40, 40)).rgb(), QColor(Qt::red).rgb());
    // x = 1 lies in the frame, which is grey when unselected and blue once selected, while (40,
    // 40) lies in the picture.
    QCOMPARE(QColor(shot.pixel(1, 40)).rgb(), QColor(216, 216, 216).rgb());
    cell.setSelected(true);
    shot = cell.grab().toImage();
    QCOMPARE(QColor(shot.pixel(1, 40)).rgb(), QColor(0, 170, 216).rgb());
    cell.setImage(QPixmap()); // a null picture keeps the old one
    QCOMPARE(cell.image().size(), QSize(162, 156));
}

void TestThumbList::firstThreePagesWithoutArrows()
{
    ThumbListForm list;
    list.show();
    auto *up = list.findChild<QPushButton *>("btnUp");
    auto *count = list.findChild<QLabel *>("label");
    for (int i = 0; i < 3; ++i)
        list.addImage(page(Qt::white));
    QCOMPARE(count->text(), QString("总页数：3"));
    QVERIFY(up->isHidden());
    // Each added page becomes current, so after three additions only the third is selected.
    QCOMPARE(list.currentIndex(), 2);
    QVERIFY(list.cell(2)->isSelected());
    QVERIFY(!list.cell(0)->isSelected());
    // Cell 1 starts at y = 162, one slot below cell 0.
    QCOMPARE(list.cell(1)->geometry(), QRect(0, 162, 162, 156));
    QCOMPARE(numbers(list), QStringList({"1", "2", "3"}));
}

void TestThumbList::fourthPageShowsArrowsAndScrolls()
{
    ThumbListForm list;
    list.show();
    for (int i = 0; i < 4; ++i)
        list.addImage(page(Qt::white));
    QVERIFY(list.findChild<QPushButton *>("btnUp")->isVisible());
    QVERIFY(list.findChild<QPushButton *>("btnDown")->isVisible());
    // pages 2 to 4 in the three visible slots
    QCOMPARE(slotOf(list.cell(0)), -1);
    QCOMPARE(slotOf(list.cell(1)), 0);
    QCOMPARE(slotOf(list.cell(3)), 2);
    QCOMPARE(list.cell(0)->geometry(), list.slotRect(-1));
    QCOMPARE(list.cell(3)->geometry(), QRect(0, 324, 162, 156));
}

void TestThumbList::pagingAndBusyAnimation()
{
    ThumbListForm list;
    list.show();
    for (int i = 0; i < 5; ++i)
        list.addImage(page(Qt::white));
    // Five pages sit in slots -2 to 2, so Down has nothing to reveal and does not animate.
    list.on_btnDown_clicked(); // the last page already shows at the bottom
    QVERIFY(!list.isAnimating());
    list.on_btnUp_clicked();
    QVERIFY(list.isAnimating());
    // Had this second click been taken, page 1 would be in slot 0 after the wait; finding it in
    // slot -1 shows the click was dropped.
    list.on_btnUp_clicked(); // ignored while the first animation runs
    QTRY_VERIFY(!list.isAnimating());
    QCOMPARE(slotOf(list.cell(0)), -1);
    QCOMPARE(list.cell(1)->geometry(), list.slotRect(0));
    // The next Up brings page 1 into slot 0, after which a further Up has nothing above to show.
    list.on_btnUp_clicked();
    QTRY_VERIFY(!list.isAnimating());
    QCOMPARE(slotOf(list.cell(0)), 0);
    QCOMPARE(list.cell(0)->geometry(), list.slotRect(0));
    list.on_btnUp_clicked(); // the first page already at the top
    QVERIFY(!list.isAnimating());
}

void TestThumbList::clickSelects()
{
    ThumbListForm list;
    list.show();
    for (int i = 0; i < 3; ++i)
        list.addImage(page(Qt::white));
    QSignalSpy selected(&list, &ThumbListForm::imageIndexSelected);
    QTest::mouseClick(list.cell(0), Qt::LeftButton);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().first().toInt(), 0);
    QCOMPARE(list.currentIndex(), 0);
    QVERIFY(list.cell(0)->isSelected());
    QVERIFY(!list.cell(2)->isSelected());
    // updateCurrentImage replaces the picture of the current cell, which is now cell 0.
    list.updateCurrentImage(QPixmap::fromImage(page(Qt::blue)));
    QCOMPARE(list.cell(0)->image().toImage().pixelColor(5, 5), QColor(Qt::blue));
}

// The chosen page is the list's one Tab stop, named for a screen reader;
// the arrows choose the page before or after, bringing it into the three
// slots, and stop at either end.
void TestThumbList::arrowsStepThroughPages()
{
    ThumbListForm list;
    list.show();
    QVERIFY(QTest::qWaitForWindowActive(&list));
    for (int i = 0; i < 5; ++i)
        list.addImage(page(Qt::white));
    QSignalSpy selected(&list, &ThumbListForm::imageIndexSelected);
    QCOMPARE(list.cell(4)->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(list.cell(3)->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(list.cell(4)->accessibleName(), QStringLiteral("第5页"));
    // i % 2 alternates Up and Left (Up for 3 and 1, Left for 2 and 0), and both step back one
    // page; focus follows the chosen cell, which is in a visible slot 0 to 2 once the animation
    // settles.
    for (int i = 3; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), i % 2 ? Qt::Key_Up : Qt::Key_Left);
        QCOMPARE(list.currentIndex(), i);
        QCOMPARE(selected.last().first().toInt(), i);
        QCOMPARE(QApplication::focusWidget(), list.cell(i));
        QTRY_VERIFY(!list.isAnimating());
        QVERIFY2(slotOf(list.cell(i)) >= 0 && slotOf(list.cell(i)) <= 2, qPrintable(QString::number(i)));
    }
    // The single Tab stop moved with the choice, from cell 4 to cell 0.
    QCOMPARE(list.cell(0)->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(list.cell(4)->focusPolicy(), Qt::ClickFocus);
    // Up on the first page changes nothing and emits nothing, so the count stays at the four
    // steps.
    QTest::keyClick(list.cell(0), Qt::Key_Up);
    QCOMPARE(list.currentIndex(), 0);
    QCOMPARE(selected.count(), 4);
    // Down and Right step forward one page.
    QTest::keyClick(list.cell(0), Qt::Key_Down);
    QCOMPARE(list.currentIndex(), 1);
    QTest::keyClick(list.cell(1), Qt::Key_Right);
    QCOMPARE(list.currentIndex(), 2);
}

void TestThumbList::lastPageCannotBeRemoved()
{
    ThumbListForm list;
    list.show();
    list.addImage(page(Qt::white));
    QSignalSpy removed(&list, &ThumbListForm::imageIndexRemoved);
    QTest::keyClick(list.cell(0), Qt::Key_Delete);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(list.count(), 1);
}

void TestThumbList::removals_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("selectedAfter");
    // selectedAfter keeps the removed index when a later page moves into its place, or takes the
    // previous page when the last page was removed.
    QTest::newRow("last of three") << 3 << 2 << 1;
    QTest::newRow("first of three") << 3 << 0 << 0;
    QTest::newRow("middle of five") << 5 << 2 << 2;
    QTest::newRow("last of five") << 5 << 4 << 3;
    QTest::newRow("first of six") << 6 << 0 << 0;
}

void TestThumbList::removals()
{
    QFETCH(int, pages);
    QFETCH(int, current);
    QFETCH(int, selectedAfter);
    ThumbListForm list;
    list.show();
    for (int i = 0; i < pages; ++i)
        list.addImage(page(QColor(i * 40, 0, 0)));
    list.setCurrent(current);
    // next is the page after the current one, which must slide into the removed page's index.
    ThumbViewForm *next = current + 1 < pages ? list.cell(current + 1) : nullptr;
    QSignalSpy removed(&list, &ThumbListForm::imageIndexRemoved);
    // Delete on any cell removes the current one
    QTest::keyClick(list.cell(pages - 1 == current ? 0 : pages - 1), Qt::Key_Delete);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first().toInt(), current);
    QCOMPARE(list.count(), pages - 1);
    QCOMPARE(list.currentIndex(), selectedAfter);
    QVERIFY(list.cell(selectedAfter)->isSelected());
    if (next)
        QCOMPARE(list.cell(selectedAfter), next); // the page that moved into its place
    QStringList expected;
    for (int i = 1; i < pages; ++i)
        expected << QString::number(i);
    QCOMPARE(numbers(list), expected);
    QCOMPARE(list.findChild<QLabel *>("label")->text(), QString("总页数：%1").arg(pages - 1));
    // Each cell's index property is renumbered to its new position.
    for (int i = 0; i < list.count(); ++i)
        QCOMPARE(list.cell(i)->property("index").toInt(), i);
    // arrows stay once shown
    QCOMPARE(list.findChild<QPushButton *>("btnUp")->isVisible(), pages > 3);
    // removing one of the last three pages of a long column keeps the last page at the bottom;
    // earlier pages move up by one slot
    if (list.count() > 3 && list.count() - current < 3)
        QCOMPARE(slotOf(list.cell(list.count() - 1)), 2);
    else if (list.count() > 3)
        QCOMPARE(slotOf(list.cell(list.count() - 1)), 1);
}

QTEST_MAIN(TestThumbList)
#include "tst_thumblist.moc"
