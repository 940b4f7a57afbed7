/*
 * Drives a frameless-window helper with mouse events built by hand and sent straight to the
 * widgets, with no real pointer involved. Fixture makes a 300 x 200 window at (100, 100) with the
 * helper attached, and its send, hover and drag helpers turn global points into window-local ones.
 * cursor() reads back the shape the helper left on the window. Data rows pin the border hit zones,
 * where an edge lands after a resize drag, and which widgets under the pointer block a move; the
 * other tests turn moving or resizing off, maximise the window, or delete the helper.
 */
#include <QtTest>
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "NcFramelessHelper.h"

// A top-level window at (100, 100), 300 x 200, handled by a helper.
struct Fixture
{
    QWidget window;
    NcFramelessHelper *helper;

    // The minimum size is set before the geometry, so the resize rows that shrink below 100 x 80
    // have a bound to hit.
    Fixture()
    {
        helper = new NcFramelessHelper(&window);
        window.setMinimumSize(100, 80);
        window.setGeometry(100, 100, 300, 200);
        helper->attachWidget(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // The local position comes from mapFromGlobal of the same global point, so both coordinates in
    // the event describe one spot, and the event goes to the window itself, not to a child.
    void send(QEvent::Type type, const QPoint &global, Qt::MouseButton button = Qt::NoButton,
              Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent e(type, window.mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&window, &e);
    }
    void hover(const QPoint &global) { send(QEvent::MouseMove, global); }
    // The move is a single jump carrying the held button in buttons, so the helper sees one delta:
    // (200, 200) to (260, 150) is (+60, -50).
    void drag(const QPoint &from, const QPoint &to, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, from, button, button);
        send(QEvent::MouseMove, to, Qt::NoButton, button);
        send(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    }
    Qt::CursorShape cursor() const
    {
        // WA_SetCursor is set only while a cursor has been set on the window explicitly; without
        // it the arrow shows, so an unset cursor is reported as ArrowCursor.
        return window.testAttribute(Qt::WA_SetCursor) ? window.cursor().shape() : Qt::ArrowCursor;
    }
};

class TestNcFramelessHelper : public QObject
{
    Q_OBJECT

private slots:
    void attachSetsWindow();
    void hitTestCursors_data();
    void hitTestCursors();
    void dragMovesWindow();
    void resizeFromBorders_data();
    void resizeFromBorders();
    void resizeRefusals();
    void resizingOff();
    void movingOff();
    void controlsKeepTheWindow_data();
    void controlsKeepTheWindow();
    void maximisedShowsNoCursor();
    void destructorRestoresWindow();
};

void TestNcFramelessHelper::attachSetsWindow()
{
    Fixture f;
    const Qt::WindowFlags flags = f.window.windowFlags();
    QVERIFY(flags & Qt::FramelessWindowHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(f.window.hasMouseTracking());
    QVERIFY(f.window.testAttribute(Qt::WA_Hover));
    QVERIFY(f.window.isVisible());
    f.helper->attachWidget(&f.window); // a second attach changes nothing
    QCOMPARE(f.window.windowFlags(), flags);
    QVERIFY(f.window.isVisible());
}

// The rows fix the zone widths. The left zone is x 100 to 105, six pixels. The right zone is x 395
// to 400, one pixel past the frame's right edge at 399. A point inside both an edge zone and a top
// or bottom zone gets the diagonal cursor.
void TestNcFramelessHelper::hitTestCursors_data()
{
    // Frame: left 100, top 100, right 399, bottom 299.
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("shape");
    QTest::newRow("left edge") << QPoint(100, 200) << int(Qt::SizeHorCursor);
    QTest::newRow("left + 5") << QPoint(105, 200) << int(Qt::SizeHorCursor);
    QTest::newRow("left + 6") << QPoint(106, 200) << int(Qt::ArrowCursor);
    QTest::newRow("right - 4") << QPoint(395, 200) << int(Qt::SizeHorCursor);
    QTest::newRow("right - 5") << QPoint(394, 200) << int(Qt::ArrowCursor);
    QTest::newRow("right + 1") << QPoint(400, 200) << int(Qt::SizeHorCursor);
    QTest::newRow("top") << QPoint(250, 103) << int(Qt::SizeVerCursor);
    QTest::newRow("bottom") << QPoint(250, 299) << int(Qt::SizeVerCursor);
    QTest::newRow("top-left") << QPoint(102, 102) << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-right") << QPoint(398, 298) << int(Qt::SizeFDiagCursor);
    QTest::newRow("top-right") << QPoint(398, 101) << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-left") << QPoint(101, 298) << int(Qt::SizeBDiagCursor);
    QTest::newRow("inside") << QPoint(250, 200) << int(Qt::ArrowCursor);
}

void TestNcFramelessHelper::hitTestCursors()
{
    QFETCH(QPoint, pos);
    QFETCH(int, shape);
    Fixture f;
    f.hover(pos);
    QCOMPARE(int(f.cursor()), shape);
    // Leaving the border gives the cursor back.
    f.hover(QPoint(250, 200));
    QCOMPARE(int(f.cursor()), int(Qt::ArrowCursor));
}

void TestNcFramelessHelper::dragMovesWindow()
{
    Fixture f;
    f.drag(QPoint(200, 200), QPoint(260, 150));
    // The (+60, -50) drag moves the frame from (100, 100) to (160, 50) and leaves its size alone.
    QCOMPARE(f.window.frameGeometry(), QRect(160, 50, 300, 200));
    // The right button neither moves nor resizes.
    f.drag(QPoint(200, 200), QPoint(300, 300), Qt::RightButton);
    // (160, 100) lies on the moved frame's left edge, so this right-button drag starts on a border
    // and checks that no resize happens either.
    f.drag(QPoint(160, 100), QPoint(100, 100), Qt::RightButton);
    QCOMPARE(f.window.frameGeometry(), QRect(160, 50, 300, 200));
}

// The dragged edge goes to the pointer itself, not by the drag's delta. For example, the right
// edge dragged to x 449 gives width 449 - 100 + 1 = 350. Each axis is checked on its own: in the
// last row the left edge reaches 90, but the top at 280 would leave a height of 20, so only the
// top goes back.
void TestNcFramelessHelper::resizeFromBorders_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("result");
    QTest::newRow("right") << QPoint(398, 200) << QPoint(449, 230) << QRect(100, 100, 350, 200);
    QTest::newRow("left") << QPoint(101, 200) << QPoint(80, 230) << QRect(80, 100, 320, 200);
    QTest::newRow("bottom") << QPoint(250, 298) << QPoint(260, 319) << QRect(100, 100, 300, 220);
    QTest::newRow("top") << QPoint(250, 101) << QPoint(260, 90) << QRect(100, 90, 300, 210);
    QTest::newRow("bottom-right corner") << QPoint(398, 298) << QPoint(409, 309) << QRect(100, 100, 310, 210);
    QTest::newRow("top-left corner") << QPoint(101, 101) << QPoint(90, 95) << QRect(90, 95, 310, 205);
    QTest::newRow("below minimum width: dragged side returns")
        << QPoint(398, 200) << QPoint(150, 200) << QRect(100, 100, 300, 200);
    QTest::newRow("below minimum height from the top: top returns")
        << QPoint(101, 101) << QPoint(90, 280) << QRect(90, 100, 310, 200);
}

void TestNcFramelessHelper::resizeFromBorders()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRect, result);
    Fixture f;
    f.drag(from, to);
    QCOMPARE(f.window.frameGeometry(), result);
}

void TestNcFramelessHelper::resizeRefusals()
{
    Fixture f;
    // Dragging the left edge past the right edge does nothing.
    f.drag(QPoint(101, 200), QPoint(450, 200));
    QCOMPARE(f.window.frameGeometry(), QRect(100, 100, 300, 200));
}

void TestNcFramelessHelper::resizingOff()
{
    Fixture f;
    f.helper->setResizable(false);
    f.hover(QPoint(101, 200));
    QCOMPARE(int(f.cursor()), int(Qt::ArrowCursor));
    // A press on a border then drags the window.
    f.drag(QPoint(101, 200), QPoint(121, 210));
    // With resizing off, a border is treated like the window's inside, so the (+20, +10) drag
    // moves the frame to (120, 110).
    QCOMPARE(f.window.frameGeometry(), QRect(120, 110, 300, 200));
}

void TestNcFramelessHelper::movingOff()
{
    Fixture f;
    f.helper->setMovable(false);
    f.drag(QPoint(200, 200), QPoint(260, 150));
    QCOMPARE(f.window.frameGeometry(), QRect(100, 100, 300, 200));
    // Borders still resize.
    f.drag(QPoint(398, 200), QPoint(418, 200));
    // The right edge is dragged to x 418, so the width becomes 418 - 100 + 1 = 319, while moving
    // stays off.
    QCOMPARE(f.window.frameGeometry(), QRect(100, 100, 319, 200));
}

namespace {
// A control that takes the focus by click but leaves every mouse event
// unused, as a canvas that forgets to accept its strokes.
class CarelessControl : public QWidget
{
public:
    // StrongFocus lets a click give it focus. Every mouse handler ignores its event, so Qt hands
    // the event on to the parent widget.
    explicit CarelessControl(QWidget *parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void mousePressEvent(QMouseEvent *e) override { e->ignore(); }
    void mouseMoveEvent(QMouseEvent *e) override { e->ignore(); }
    void mouseReleaseEvent(QMouseEvent *e) override { e->ignore(); }
};
}

// A drag on a plain label moves the window by (40, 30) to (140, 130). A drag on a focus-taking
// control, or on a label inside one, leaves the window at (100, 100).
void TestNcFramelessHelper::controlsKeepTheWindow_data()
{
    // Frame: left 100, top 100; a panel at (20, 20) 200 x 120 inside it, and
    // in the panel a child at (10, 10) 100 x 60.
    QTest::addColumn<bool>("control");
    QTest::addColumn<bool>("nested");
    QTest::addColumn<QRect>("result");
    QTest::newRow("label: moves") << false << false << QRect(140, 130, 300, 200);
    QTest::newRow("control: stays") << true << false << QRect(100, 100, 300, 200);
    QTest::newRow("label in a control: stays") << false << true << QRect(100, 100, 300, 200);
}

void TestNcFramelessHelper::controlsKeepTheWindow()
{
    // A drag that a control under the pointer left unused reaches the window
    // (Qt passes unused mouse events to the parent) but must not move it.
    QFETCH(bool, control);
    QFETCH(bool, nested);
    QFETCH(QRect, result);
    Fixture f;
    // The control row and the nested row both use a CarelessControl as the panel; only the label
    // row uses a QLabel.
    QWidget *panel = control || nested ? static_cast<QWidget *>(new CarelessControl(&f.window))
                                       : static_cast<QWidget *>(new QLabel(QStringLiteral("标题"), &f.window));
    panel->setGeometry(20, 20, 200, 120);
    QWidget *target = panel;
    if (nested) {
        target = new QLabel(QStringLiteral("说明"), panel);
        target->setGeometry(10, 10, 100, 60);
    }
    panel->show();
    target->show();
    // (30, 30) inside the target keeps the press well away from the window's borders.
    const QPoint from = target->mapToGlobal(QPoint(30, 30));
    // Unlike Fixture::send, this sends to the target itself, so the events reach the window only
    // through Qt's passing of ignored mouse events up to the parent.
    auto send = [](QWidget *w, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
                   Qt::MouseButtons buttons) {
        QMouseEvent e(type, w->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(target, QEvent::MouseMove, from + QPoint(40, 30), Qt::NoButton, Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, from + QPoint(40, 30), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(f.window.frameGeometry(), result);
    // the window's own border still resizes it
    const QRect r = f.window.frameGeometry();
    // The right edge goes 20 pixels past its old place, so the width becomes 320 in every row,
    // whether the window moved or not.
    f.drag(QPoint(r.right() - 1, r.bottom() - 20), QPoint(r.right() + 20, r.bottom() - 20));
    QCOMPARE(f.window.frameGeometry().width(), 320);
}

void TestNcFramelessHelper::maximisedShowsNoCursor()
{
    Fixture f;
    f.hover(QPoint(101, 200));
    QCOMPARE(int(f.cursor()), int(Qt::SizeHorCursor));
    // Once the window is maximised, a point just inside its left edge must give the arrow instead
    // of the resize cursor shown before.
    f.window.showMaximized();
    QTRY_VERIFY(f.window.isMaximized());
    const QRect r = f.window.frameGeometry();
    f.hover(QPoint(r.left() + 1, r.center().y()));
    QCOMPARE(int(f.cursor()), int(Qt::ArrowCursor));
}

void TestNcFramelessHelper::destructorRestoresWindow()
{
    QWidget window;
    window.setWindowFlags(Qt::Tool);
    const Qt::WindowFlags before = window.windowFlags();
    auto *helper = new NcFramelessHelper(&window);
    helper->attachWidget(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    delete helper;
    // This makes sure the saved flags do not already hold the frameless hint, so comparing them
    // checks that the hint was removed.
    QVERIFY(!(before & Qt::FramelessWindowHint));
    QCOMPARE(window.windowFlags(), before);
    QVERIFY(!window.hasMouseTracking());
    QVERIFY(!window.testAttribute(Qt::WA_Hover));
    QVERIFY(!window.isVisible());

    // A window destroyed before its helper leaves the helper usable.
    NcFramelessHelper outer;
    {
        QWidget gone;
        outer.attachWidget(&gone);
    }
    QWidget next;
    outer.attachWidget(&next);
    QVERIFY(next.testAttribute(Qt::WA_Hover));
}

QTEST_MAIN(TestNcFramelessHelper)
#include "tst_ncframelesshelper.moc"
