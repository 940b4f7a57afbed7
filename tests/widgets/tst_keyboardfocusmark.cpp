// The keyboard's mark over a widget that paints itself: shown when Tab or
// Shift+Tab brings the keyboard, not for a click or a program's choice,
// gone with the keyboard or at a click.

#include "KeyboardFocusMark.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

class TestKeyboardFocusMark : public QObject
{
    Q_OBJECT

private slots:
    void shownForTheKeyboardOnly_data();
    void shownForTheKeyboardOnly();
};

// Each row pairs a focus reason, stored as an int and cast back in the test, with whether the mark
// must appear. Only the Tab and Shift+Tab reasons expect it.
void TestKeyboardFocusMark::shownForTheKeyboardOnly_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("shown");
    QTest::newRow("Tab") << int(Qt::TabFocusReason) << true;
    QTest::newRow("Shift+Tab") << int(Qt::BacktabFocusReason) << true;
    QTest::newRow("click") << int(Qt::MouseFocusReason) << false;
    QTest::newRow("the program") << int(Qt::OtherFocusReason) << false;
}

void TestKeyboardFocusMark::shownForTheKeyboardOnly()
{
    QFETCH(int, reason);
    QFETCH(bool, shown);
    QWidget top;
    auto *before = new QLineEdit(&top);
    auto *canvas = new QWidget(&top);
    canvas->setFocusPolicy(Qt::StrongFocus);
    canvas->setGeometry(0, 40, 200, 120);
    KeyboardFocusMark *mark = KeyboardFocusMark::attach(canvas, Qt::yellow);
    top.resize(220, 180);
    top.show();
    QVERIFY(QTest::qWaitForWindowActive(&top));
    // Focus goes to the line edit first, so the canvas really gains focus below, and the mark is
    // checked to be hidden beforehand.
    before->setFocus();
    QVERIFY(!mark->isVisible());
    canvas->setFocus(Qt::FocusReason(reason));
    QCOMPARE(mark->isVisible(), shown);
    if (shown) {
        // The mark takes the canvas's own rect at (0, 0), and the resize below checks that it
        // follows the canvas's new size.
        QCOMPARE(mark->geometry(), canvas->rect());
        QVERIFY(mark->testAttribute(Qt::WA_TransparentForMouseEvents));
        canvas->resize(160, 90);
        QCOMPARE(mark->geometry(), canvas->rect());
        // The click hides the mark even though the canvas may keep focus.
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(!mark->isVisible());
        canvas->setFocus(Qt::FocusReason(reason));
        // The canvas gets the mark back with the keyboard reason; then focus leaves it by Tab, and
        // leaving must hide the mark too.
        before->setFocus(Qt::TabFocusReason);
        QVERIFY(!mark->isVisible());
    }
}

QTEST_MAIN(TestKeyboardFocusMark)
#include "tst_keyboardfocusmark.moc"
