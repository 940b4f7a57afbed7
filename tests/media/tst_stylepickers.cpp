// The style pickers: option tables, layout, selection rules, colour
// rebuilds, mouse, keyboard and tooltip handling, the display buttons and
// the two-colour indicator.

#include "TwoColorIndicator.h"
#include "WidgetDashStyle.h"
#include "WidgetDashStyleDisplay.h"
#include "WidgetFillStyle.h"
#include "WidgetFillStyleDisplay.h"
#include "WidgetLineWidth.h"
#include "WidgetLineWidthDisplay.h"

#include <QApplication>
#include <QColorDialog>
#include <QHelpEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

// Checks the dash, fill and line-width pickers, the spread layout helper of their shared base, the
// buttons that display a chosen style, and the two-colour indicator. Each is driven through its
// public calls, synthetic events, grabbed pixels or a modal colour dialog. A picker is a 66 by 66
// table of option pictures. Choosing a row hides the picker and announces the value, and
// rebuilding the pictures after a colour change announces the value again without a new selection.
// The indicator cases answer the colour dialog from a zero-delay timer, because clicking a colour
// button blocks inside the dialog.
class TestStylePickers : public QObject
{
    Q_OBJECT

private slots:
    void spread_data();
    void spread();
    void optionTables();
    void layoutCellsOfTheFixedSize();
    void reselectingEmitsValueButNoSelection();
    void dashAndFillValues();
    void lineWidthOutsideTheTableChangesNothing();
    void colourChangeRebuildsAndKeepsSelection();
    void stepping();
    void mousePresses_data();
    void mousePresses();
    void keyboard_data();
    void keyboard();
    void tooltips();
    void displayButtonsPaint();
    void indicatorColours();
    void indicatorDialogCancelChangesNothing();
};

// Each row gives item sizes, a total length and the expected start offsets; items that fit start
// at 1, while items that cannot fit (70 in 66, or 40 + 40 in 66) start at 0 and lie end to end.
void TestStylePickers::spread_data()
{
    QTest::addColumn<QVector<int>>("sizes");
    QTest::addColumn<int>("total");
    QTest::addColumn<QVector<int>>("offsets");
    QTest::newRow("none") << QVector<int>() << 66 << QVector<int>();
    QTest::newRow("one fits") << QVector<int>{20} << 66 << QVector<int>{1};
    QTest::newRow("one too big") << QVector<int>{70} << 66 << QVector<int>{0};
    // free = 66 - 4 - 2*23 = 16, gap 16, no remainder
    QTest::newRow("two") << QVector<int>{23, 23} << 66 << QVector<int>{1, 40};
    // free = 66 - 10 - 45 = 11, gap 2, extra 3, first (4 - 3) / 2 = 0: gaps 1 and 2 get a pixel more
    QTest::newRow("five with remainder") << QVector<int>{9, 9, 9, 9, 9} << 66 << QVector<int>{1, 13, 25, 36, 47};
    QTest::newRow("packed") << QVector<int>{40, 40} << 66 << QVector<int>{0, 40};
}

// spread is called as a static on WidgetBase, so no widget is built for these rows.
void TestStylePickers::spread()
{
    QFETCH(QVector<int>, sizes);
    QFETCH(int, total);
    QFETCH(QVector<int>, offsets);
    QCOMPARE(WidgetBase::spread(sizes, total), offsets);
}

// The width tooltips are the widths themselves, 1, 2, 3, 5 and 6, the same values lineWidthChanged
// carries in later tests.
void TestStylePickers::optionTables()
{
    WidgetDashStyle dash;
    WidgetFillStyle fill;
    WidgetLineWidth width;
    QCOMPARE(dash.rowCount(), 2);
    QCOMPARE(fill.rowCount(), 3);
    QCOMPARE(width.rowCount(), 5);
    QCOMPARE(dash.optionTooltip(0, 0), QString("实线"));
    QCOMPARE(dash.optionTooltip(1, 0), QString("长虚线"));
    QCOMPARE(fill.optionTooltip(0, 0), QString("无填充"));
    QCOMPARE(fill.optionTooltip(1, 0), QString("用背景色半透明填充"));
    QCOMPARE(fill.optionTooltip(2, 0), QString("用背景色填充"));
    const QStringList widthTips{"1", "2", "3", "5", "6"};
    for (int r = 0; r < 5; ++r) {
        QCOMPARE(width.columnCount(r), 1);
        QCOMPARE(width.optionTooltip(r, 0), widthTips.at(r));
    }
    // built at 66 x 66, row 0 selected, maximum size lifted for the panel
    QCOMPARE(dash.size(), QSize(66, 66));
    // The picker starts at 66 by 66 but must be free to grow, so its maximum is Qt's unbounded
    // widget size.
    QCOMPARE(dash.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // Row 0 is chosen at construction, which the reselection and stepping tests rely on.
    QCOMPARE(dash.selectedRow(), 0);
    QCOMPARE(dash.frameStyle(), 50);
    QCOMPARE(dash.optionPicture(0, 0).size(), QSize(48, 23)); // (66-2)*3/4, (66-3)*3/8
    QCOMPARE(fill.optionPicture(0, 0).size(), QSize(48, 15)); // (3*66-12)/12
    QCOMPARE(width.optionPicture(0, 0).size(), QSize(48, 9)); // 3*(66-6)/20
}

void TestStylePickers::layoutCellsOfTheFixedSize()
{
    WidgetLineWidth width;
    // rows of 9 pixels spread over 66: tops 1, 13, 25, 36, 47
    const int tops[] = {1, 13, 25, 36, 47};
    for (int r = 0; r < 5; ++r) {
        // optionRect gives a row's cell, which the mouse and tooltip tests also use to aim their
        // events.
        const QRect cell = width.optionRect(r, 0);
        QCOMPARE(cell.top(), tops[r]);
        QCOMPARE(cell.left(), 1);
        QCOMPARE(cell.width(), 64); // last column: 66 - 1 - 1
        // Each cell reaches down to the next row's top, so the cells tile with no dead band; the
        // last runs to the inner bottom edge and is 66 - 1 - 47 = 18 pixels tall.
        QCOMPARE(cell.height(), r < 4 ? tops[r + 1] - tops[r] : 66 - 1 - 47);
    }
    // the line-width pictures: a bar d pixels thick, centred vertically
    const QImage pic = width.optionPicture(3, 0).toImage(); // 5 pixels
    // Column 10 lies inside the bar, so counting its fully opaque pixels gives the bar thickness,
    // which is 5 for row 3.
    int opaque = 0;
    for (int y = 0; y < pic.height(); ++y)
        opaque += qAlpha(pic.pixel(10, y)) == 255;
    QCOMPARE(opaque, 5);
    // A 5-pixel bar centred in a 9-pixel picture starts at (9 - 5) / 2 = 2.
    QCOMPARE(qAlpha(pic.pixel(10, (9 - 5) / 2)), 255);
}

void TestStylePickers::reselectingEmitsValueButNoSelection()
{
    // The picker is a child of a shown host so that hiding it after a pick shows up in isHidden.
    QWidget host;
    auto *width = new WidgetLineWidth(&host);
    host.show();
    width->show();
    QSignalSpy selection(width, &WidgetBase::optionSelected);
    QSignalSpy value(width, &WidgetLineWidth::lineWidthChanged);
    // Choosing the row already selected still returns true and announces width 1 again, but emits
    // no optionSelected because the selection does not move.
    QVERIFY(width->setSelected(0, 0)); // already selected
    QCOMPARE(selection.count(), 0);
    QCOMPARE(value.count(), 1);
    QCOMPARE(value.first().first().toInt(), 1);
    QVERIFY(width->isHidden());

    // Every successful pick hides the picker, so it is shown again before the next pick.
    width->show();
    QVERIFY(width->setSelected(3, 0));
    QCOMPARE(selection.count(), 1);
    QCOMPARE(selection.last(), QVariantList({3, 0}));
    QCOMPARE(value.last().first().toInt(), 5);
    QVERIFY(width->isHidden());

    // out of range: nothing
    QVERIFY(!width->setSelected(5, 0));
    QVERIFY(!width->setSelected(0, 1));
    QVERIFY(!width->setSelected(-1, 0));
    // Rejected calls leave the earlier selection, row 3, in place.
    QCOMPARE(width->selectedRow(), 3);
}

void TestStylePickers::dashAndFillValues()
{
    WidgetDashStyle dash;
    QSignalSpy dashSpy(&dash, &WidgetDashStyle::lineDashStyleChanged);
    // Dash values are Qt::PenStyle numbers, and 2 is Qt::DashLine, the second row.
    QVERIFY(dash.setDashStyle(2));
    QCOMPARE(dash.dashStyle(), int(Qt::DashLine));
    QCOMPARE(dashSpy.last().first().toInt(), 2);
    // 3 is Qt::DotLine, which has no row, so the call fails and the style stays 2.
    QVERIFY(!dash.setDashStyle(3));
    QCOMPARE(dash.dashStyle(), 2);

    WidgetFillStyle fill;
    QSignalSpy fillSpy(&fill, &WidgetFillStyle::fillStyleChanged);
    // Fill values are the row numbers 0 to 2 themselves.
    QVERIFY(fill.setFillStyle(2));
    QCOMPARE(fill.fillStyle(), 2);
    QCOMPARE(fillSpy.last().first().toInt(), 2);
}

void TestStylePickers::lineWidthOutsideTheTableChangesNothing()
{
    WidgetLineWidth width;
    width.setCurrentLineWidth(6);
    QCOMPARE(width.lineWidth(), 6);
    QSignalSpy value(&width, &WidgetLineWidth::lineWidthChanged);
    // 4 lies between table entries and 0 lies below them, so neither matches a row; there is no
    // signal and the width stays 6.
    width.setCurrentLineWidth(4);
    width.setCurrentLineWidth(0);
    QCOMPARE(value.count(), 0);
    QCOMPARE(width.lineWidth(), 6);
}

void TestStylePickers::colourChangeRebuildsAndKeepsSelection()
{
    QWidget host;
    auto *dash = new WidgetDashStyle(&host);
    dash->setDashStyle(2);
    host.show();
    dash->show();
    QSignalSpy selection(dash, &WidgetBase::optionSelected);
    QSignalSpy value(dash, &WidgetDashStyle::lineDashStyleChanged);
    // A new foreground colour rebuilds every picture and keeps row 1 (dash value 2), announces
    // that value once with no optionSelected, and hides the picker as a pick would.
    dash->setFgColor(QColor(10, 200, 30));
    QCOMPARE(dash->selectedRow(), 1);
    QCOMPARE(selection.count(), 0);
    QCOMPARE(value.count(), 1);
    QCOMPARE(value.first().first().toInt(), 2);
    QVERIFY(dash->isHidden());
    QCOMPARE(dash->getFgColor(), QColor(10, 200, 30));
    const QImage solid = dash->optionPicture(0, 0).toImage();
    // The solid line is 3 pixels thick in a 23-pixel picture, so row (23 - 3) / 2 = 10 lies on it
    // and must carry the new colour exactly.
    QCOMPARE(QColor(solid.pixel(5, (23 - 3) / 2)).rgb(), QColor(10, 200, 30).rgb());

    // the fill pictures take the background colour, half transparent in row 1
    WidgetFillStyle fill;
    fill.setBgColor(QColor(0, 0, 255));
    const QImage half = fill.optionPicture(1, 0).toImage();
    const QImage full = fill.optionPicture(2, 0).toImage();
    const QColor window = fill.palette().color(QPalette::Window);
    // (24, 7) is near the middle of the 48 by 15 fill picture.
    QCOMPARE(QColor(full.pixel(24, 7)).rgb(), QColor(0, 0, 255).rgb());
    const QColor mixed = half.pixel(24, 7);
    // Half transparency is judged against the window colour it is blended over: blue must not drop
    // and red must fall below the window's red.
    QVERIFY(mixed.blue() > window.blue() - 1 && mixed.red() < window.red()); // blue over the window colour
}

void TestStylePickers::stepping()
{
    WidgetFillStyle fill;
    // A fresh fill picker sits at row 0, so stepping back fails; stepping forward stops at row 2,
    // the last.
    QVERIFY(!fill.selectPreviousOption());
    QVERIFY(fill.selectNextOption());
    QCOMPARE(fill.fillStyle(), 1);
    QVERIFY(fill.selectNextOption());
    QVERIFY(!fill.selectNextOption());
    QCOMPARE(fill.fillStyle(), 2);
    QVERIFY(fill.selectPreviousOption());
    QCOMPARE(fill.fillStyle(), 1);
}

void TestStylePickers::mousePresses_data()
{
    // A press selects only when the left button is the sole button down; a right press, or a left
    // press while right is held, is refused.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("selects");
    QTest::newRow("left") << int(Qt::LeftButton) << int(Qt::LeftButton) << true;
    QTest::newRow("right") << int(Qt::RightButton) << int(Qt::RightButton) << false;
    QTest::newRow("left while right held") << int(Qt::LeftButton) << int(Qt::LeftButton | Qt::RightButton) << false;
}

void TestStylePickers::mousePresses()
{
    QFETCH(int, button);
    QFETCH(int, buttons);
    QFETCH(bool, selects);
    WidgetLineWidth width;
    // The centre of row 2's cell belongs to that row alone; row 2 holds width 3, and the default
    // width is 1.
    const QPoint inRow2 = width.optionRect(2, 0).center();
    QMouseEvent press(QEvent::MouseButtonPress, inRow2, width.mapToGlobal(inRow2), Qt::MouseButton(button),
                      Qt::MouseButtons(buttons), Qt::NoModifier);
    QApplication::sendEvent(&width, &press);
    // The picker accepts the press only when it selects.
    QCOMPARE(press.isAccepted(), selects);
    QCOMPARE(width.lineWidth(), selects ? 3 : 1);
}

void TestStylePickers::keyboard_data()
{
    QTest::addColumn<QVector<int>>("keys");
    QTest::addColumn<int>("style");     // the picker's choice afterwards
    QTest::addColumn<int>("announced"); // values told to the canvas
    QTest::addColumn<bool>("open");
    // Here style reads the highlighted row even before a pick: "arrows only move" leaves it at 1
    // with nothing announced and the picker still open, and Esc after two Downs brings it back to
    // 0.
    QTest::newRow("arrow, Enter picks") << QVector<int>{Qt::Key_Down, Qt::Key_Return} << 1 << 1 << false;
    QTest::newRow("Space picks") << QVector<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Space} << 2 << 1 << false;
    // Three Downs from row 0 stop at row 2, and Key_Enter picks it just as Key_Return does.
    QTest::newRow("past the last stays") << QVector<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter}
                                         << 2 << 1 << false;
    QTest::newRow("before the first stays") << QVector<int>{Qt::Key_Up, Qt::Key_Left, Qt::Key_Return} << 0 << 1
                                            << false;
    QTest::newRow("arrows only move") << QVector<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_Down} << 1 << 0 << true;
    QTest::newRow("Esc keeps the choice") << QVector<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Escape} << 0 << 0
                                          << false;
}

// Opened from the keyboard, a picker moves its highlight by the arrows,
// picks by Enter or Space, keeps the old choice on Esc, and gives the
// keyboard back to the button that opened it.
void TestStylePickers::keyboard()
{
    QFETCH(QVector<int>, keys);
    QFETCH(int, style);
    QFETCH(int, announced);
    QFETCH(bool, open);
    QWidget top;
    auto *opener = new QPushButton(QStringLiteral("填充"), &top);
    auto *fill = new WidgetFillStyle(&top);
    fill->move(0, 40);
    fill->setFixedSize(75, 100);
    top.resize(200, 200);
    top.show();
    // Focus checks need an active window; otherwise setFocus and focusWidget do not track keyboard
    // focus.
    QVERIFY(QTest::qWaitForWindowActive(&top));
    opener->setFocus();
    QCOMPARE(fill->fillStyle(), 0);
    QSignalSpy told(fill, &WidgetFillStyle::fillStyleChanged);
    fill->show(); // as the display button shows it
    // takeKeyboard gives the picker focus and records the opener, which gets focus back once a
    // pick or Esc closes the picker.
    fill->takeKeyboard(opener);
    QCOMPARE(QApplication::focusWidget(), fill);
    // The accessible name is the highlighted option's tooltip, which is row 0 at first.
    QCOMPARE(fill->accessibleName(), QStringLiteral("无填充"));
    for (int key : keys)
        QTest::keyClick(fill, Qt::Key(key));
    QCOMPARE(fill->fillStyle(), style);
    QCOMPARE(told.count(), announced);
    QCOMPARE(fill->isVisible(), open);
    QCOMPARE(QApplication::focusWidget(), open ? static_cast<QWidget *>(fill) : opener);
    if (open)
        QCOMPARE(fill->accessibleName(), fill->optionTooltip(style, 0));
}

void TestStylePickers::tooltips()
{
    WidgetDashStyle dash;
    dash.show();
    // The tooltip checks need a mapped window.
    QVERIFY(QTest::qWaitForWindowExposed(&dash));
    const QPoint inRow1 = dash.optionRect(1, 0).center();
    QHelpEvent over(QEvent::ToolTip, inRow1, dash.mapToGlobal(inRow1));
    QVERIFY(QApplication::sendEvent(&dash, &over));
    // QTRY retries until the shown tooltip text matches row 1's tooltip or the timeout passes.
    QTRY_COMPARE(QToolTip::text(), QString("长虚线"));
    // (0, 0) is on the frame, outside every option cell: the event is still accepted, and any
    // tooltip is hidden instead of left showing.
    QHelpEvent margin(QEvent::ToolTip, QPoint(0, 0), dash.mapToGlobal(QPoint(0, 0)));
    QVERIFY(QApplication::sendEvent(&dash, &margin));
    QVERIFY(margin.isAccepted());
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestStylePickers::displayButtonsPaint()
{
    WidgetDashStyleDisplay dash;
    WidgetFillStyleDisplay fill;
    WidgetLineWidthDisplay width;
    for (QPushButton *b : {static_cast<QPushButton *>(&dash), static_cast<QPushButton *>(&fill),
                           static_cast<QPushButton *>(&width)}) {
        // A borderless white style sheet leaves every pixel the button does not draw itself white,
        // so grabbed pixels can be compared exactly.
        b->setStyleSheet("border: none; background: white;");
        b->resize(60, 30);
    }
    // The displays start with a green foreground, a white background and width 2.
    QCOMPARE(dash.fgColor(), QColor(Qt::green));
    QCOMPARE(fill.bgColor(), QColor(Qt::white));
    QCOMPARE(width.lineWidth(), 2);

    width.setFgColor(QColor(176, 3, 3));
    width.setLineWidthChanged(6);
    QImage img = width.grab().toImage();
    QCOMPARE(QColor(img.pixel(10, 15)).rgb(), QColor(176, 3, 3).rgb());  // bar from y = 15
    QCOMPARE(QColor(img.pixel(10, 20)).rgb(), QColor(176, 3, 3).rgb());  // six rows thick
    QCOMPARE(QColor(img.pixel(10, 21)).rgb(), QColor(Qt::white).rgb());
    QCOMPARE(QColor(img.pixel(54, 16)).rgb(), QColor(176, 3, 3).rgb()); // the drop-down mark

    fill.setFgColor(Qt::black);
    fill.setBgColor(QColor(0, 0, 255));
    // Fill style 2 paints the background colour opaque, style 0 paints nothing so the white style
    // sheet shows, and style 1 blends the colour.
    fill.setFillStyle(2);
    img = fill.grab().toImage();
    QCOMPARE(QColor(img.pixel(15, 15)).rgb(), QColor(0, 0, 255).rgb());
    fill.setFillStyle(0);
    img = fill.grab().toImage();
    QCOMPARE(QColor(img.pixel(15, 15)).rgb(), QColor(Qt::white).rgb());
    fill.setFillStyle(1);
    img = fill.grab().toImage();
    const QColor half = img.pixel(15, 15);
    // Alpha 125 of pure blue over white leaves red at 255 - 125 = 130, inside the accepted 100 to
    // 160, while blue stays 255.
    QVERIFY(half.blue() == 255 && half.red() > 100 && half.red() < 160); // alpha 125 over white
}

void TestStylePickers::indicatorColours()
{
    TwoColorIndicator indicator;
    QCOMPARE(indicator.fgColor(), QColor(255, 0, 0));
    QCOMPARE(indicator.bgColor(), QColor(0, 0, 0));
    // The colour buttons are found by object name, so these lookups depend on the names fgButton
    // and bgButton.
    auto *fg = indicator.findChild<QToolButton *>("fgButton");
    auto *bg = indicator.findChild<QToolButton *>("bgButton");
    QCOMPARE(fg->size(), QSize(20, 20));
    QCOMPARE(fg->toolTip(), QString("前景色"));
    QCOMPARE(bg->toolTip(), QString("背景色"));
    QSignalSpy fgSpy(&indicator, &TwoColorIndicator::fgChanged);
    // Setting a colour in code restyles the button with the colour's #rrggbb name (176, 3, 3
    // becomes #b00303) but emits no fgChanged.
    indicator.setFgColor(QColor(176, 3, 3));
    QCOMPARE(fg->styleSheet(), QString("QToolButton {border: none;background-color: #b00303;}"));
    QCOMPARE(fgSpy.count(), 0);

    // a chosen colour restyles and is announced
    QTimer::singleShot(0, [] {
        // The timer fires inside the modal dialog's event loop, and QTRY_VERIFY waits until the
        // dialog is the active modal widget before answering it.
        QTRY_VERIFY(qobject_cast<QColorDialog *>(QApplication::activeModalWidget()));
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        QCOMPARE(dialog->windowTitle(), QString("请选择一个颜色"));
        dialog->setCurrentColor(QColor(1, 2, 3));
        dialog->accept();
    });
    // click returns only after the timer has accepted the dialog, so the checks below see the
    // chosen colour 1, 2, 3 written as #010203.
    bg->click();
    QCOMPARE(indicator.bgColor(), QColor(1, 2, 3));
    QCOMPARE(bg->styleSheet(), QString("QToolButton {border: none;background-color: #010203;}"));
}

void TestStylePickers::indicatorDialogCancelChangesNothing()
{
    TwoColorIndicator indicator;
    auto *fg = indicator.findChild<QToolButton *>("fgButton");
    const QString style = fg->styleSheet();
    QSignalSpy fgSpy(&indicator, &TwoColorIndicator::fgChanged);
    // Closing the dialog counts as cancelling it: the stored colour, the style sheet and fgChanged
    // all stay unchanged.
    QTimer::singleShot(0, [] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        QApplication::activeModalWidget()->close();
    });
    fg->click();
    QCOMPARE(fgSpy.count(), 0);
    QCOMPARE(fg->styleSheet(), style);
    QCOMPARE(indicator.fgColor(), QColor(255, 0, 0));
}

QTEST_MAIN(TestStylePickers)
#include "tst_stylepickers.moc"
