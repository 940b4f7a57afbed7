/*
 * Tests a full-screen region-capture widget against a known picture on screen. A frameless Pattern
 * window, red on its left half and green on its right, is shown once for the whole run, and each
 * capture is created only after waitForPattern sees those colours. send and dragOut deliver
 * synthetic mouse events straight to the widget and repaint it, so selection and state can be
 * checked right after. A finished or quit capture deletes itself, which shows up as a null
 * QPointer. The last test starts a capture from an image viewer's screenshot button and expects
 * the viewer to emit the cut-out.
 */
#include <QtTest>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include "CaptureScreen.h"
#include "ImageViewer.h"

// A window at (200, 150), 300 x 200: red left of x = 350 (global), green right of it.
class Pattern : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(0, 0, 150, height(), QColor(255, 0, 0));
        // Local x 150 is global x 350, because the window sits at x 200.
        p.fillRect(150, 0, width() - 150, height(), QColor(0, 255, 0));
    }
};

static void send(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
{
    // A release reports no held buttons, and a move reports no changed button while the button
    // stays held, so a press, move and release read as a drag.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

static void dragOut(CaptureScreen *c, const QPoint &from, const QPoint &to)
{
    send(c, QEvent::MouseButtonPress, from);
    send(c, QEvent::MouseMove, to);
    send(c, QEvent::MouseButtonRelease, to);
    // Repainting at once runs the widget's paint code before the caller reads the selection.
    c->repaint();
}

class TestCaptureScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void captureOfKnownRegion();
    void selectionRules();
    void quitDeletesCapture_data();
    void quitDeletesCapture();
    void screenshotButtonInsertsCapture();

private:
    QPointer<CaptureScreen> shownCapture();
    Pattern m_pattern;
};

void TestCaptureScreen::initTestCase()
{
    m_pattern.setWindowFlags(Qt::FramelessWindowHint);
    m_pattern.setGeometry(200, 150, 300, 200);
    m_pattern.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_pattern));
}

// Waits until the screen shows the pattern window again: a closed capture
// leaves its darkened picture behind until the window under it repaints.
static void waitForPattern()
{
    auto pixel = [](int x, int y) {
        // Grabs a single screen pixel; window id 0 means the whole desktop.
        return QGuiApplication::primaryScreen()->grabWindow(0, x, y, 1, 1).toImage().pixelColor(0, 0);
    };
    // (250, 200) lies in the red half and (450, 300) in the green half of the pattern.
    QTRY_COMPARE(pixel(250, 200), QColor(255, 0, 0));
    QTRY_COMPARE(pixel(450, 300), QColor(0, 255, 0));
}

QPointer<CaptureScreen> TestCaptureScreen::shownCapture()
{
    waitForPattern();
    QPointer<CaptureScreen> c = new CaptureScreen(nullptr);
    // QTRY and QVERIFY return from the enclosing function on failure, which needs a void function;
    // the lambda provides one inside this value-returning method.
    [&] {
        QTRY_VERIFY(c->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(c.data()));
    }();
    return c;
}

void TestCaptureScreen::captureOfKnownRegion()
{
    QPointer<CaptureScreen> c = shownCapture();
    QCOMPARE(c->geometry().topLeft(), QPoint(0, 0));
    QCOMPARE(c->background().size(), QGuiApplication::primaryScreen()->geometry().size());
    QSignalSpy finished(c.data(), &CaptureScreen::captureScreenFinished);

    // Dragged from bottom-right to top-left: the same rectangle.
    dragOut(c, QPoint(360, 220), QPoint(340, 200));
    // The drag from (360, 220) to (340, 200) is normalised to a 20 x 20 rectangle at its top-left
    // corner.
    QCOMPARE(c->selection(), QRect(340, 200, 20, 20));
    send(c, QEvent::MouseButtonDblClick, QPoint(350, 210));
    QCOMPARE(finished.count(), 1);
    const QImage img = finished.at(0).at(0).value<QPixmap>().toImage();
    QCOMPARE(img.size(), QSize(20, 20));
    // Columns 0 to 9 cover global x 340 to 349, which is red; columns 10 to 19 cover x 350 to 359,
    // which is green.
    QCOMPARE(img.pixelColor(0, 0), QColor(255, 0, 0));
    QCOMPARE(img.pixelColor(9, 19), QColor(255, 0, 0));
    QCOMPARE(img.pixelColor(10, 0), QColor(0, 255, 0));
    QCOMPARE(img.pixelColor(19, 19), QColor(0, 255, 0));
    QTRY_VERIFY(c.isNull());
}

void TestCaptureScreen::selectionRules()
{
    QPointer<CaptureScreen> c = shownCapture();
    // A click without a drag selects 1 x 1.
    dragOut(c, QPoint(100, 100), QPoint(100, 100));
    QCOMPARE(c->selection(), QRect(100, 100, 1, 1));
    QCOMPARE(c->state(), int(CaptureScreen::Selected));
    c->close();

    c = shownCapture();
    dragOut(c, QPoint(340, 200), QPoint(360, 220));
    QCOMPARE(c->selection(), QRect(340, 200, 20, 20));
    // A left press outside the selection changes nothing.
    dragOut(c, QPoint(600, 600), QPoint(650, 650));
    QCOMPARE(c->selection(), QRect(340, 200, 20, 20));
    QCOMPARE(c->state(), int(CaptureScreen::Selected));

    // Moving stops at the picture's edges.
    dragOut(c, QPoint(350, 210), QPoint(-700, 100));
    QCOMPARE(c->state(), int(CaptureScreen::MoveDone));
    // The move from (350, 210) to (-700, 100) is -1050, -110; x is clamped to the left edge at 0,
    // while y moves freely from 200 to 90.
    QCOMPARE(c->selection(), QRect(0, 90, 20, 20));
    c->repaint();
    QCOMPARE(c->selection(), QRect(0, 90, 20, 20));

    // Pulling the bottom-right handle past the opposite corner flips the rectangle.
    QCOMPARE(c->handleAt(QPoint(19, 109)), 4);
    QCOMPARE(c->handleAt(QPoint(0, 90)), 1);
    QCOMPARE(c->handleAt(QPoint(9, 90)), 6);
    dragOut(c, QPoint(19, 109), QPoint(0, 50));
    QCOMPARE(c->state(), int(CaptureScreen::StretchDone));
    // The bottom corner dragged from (19, 109) to (0, 50) passes the top-left (0, 90), so the box
    // spans y 50 to 89 (height 40) and keeps a width of 1.
    QCOMPARE(c->selection(), QRect(0, 50, 1, 40));
    c->close();
}

void TestCaptureScreen::quitDeletesCapture_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("escape") << true;
    QTest::newRow("right button") << false;
}

void TestCaptureScreen::quitDeletesCapture()
{
    QFETCH(bool, escape);
    QPointer<CaptureScreen> c = shownCapture();
    QSignalSpy finished(c.data(), &CaptureScreen::captureScreenFinished);
    dragOut(c, QPoint(340, 200), QPoint(360, 220));
    // Escape and a right-button press both quit without emitting a picture.
    if (escape)
        QTest::keyClick(c.data(), Qt::Key_Escape);
    else
        send(c, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton);
    QTRY_VERIFY(c.isNull());
    QCOMPARE(finished.count(), 0);
}

void TestCaptureScreen::screenshotButtonInsertsCapture()
{
    ImageViewer viewer;
    viewer.showEditButtons();
    viewer.setGeometry(700, 100, 750, 600);
    viewer.show();
    QSignalSpy inserted(&viewer, &ImageViewer::insertImageToAnswerPanel);
    waitForPattern();
    viewer.findChild<QPushButton *>("screenshotBtn")->click();
    QPointer<CaptureScreen> c = viewer.capture();
    QVERIFY(c);
    // The capture exists as soon as the click returns but is shown only later, and the viewer
    // stays visible while it runs.
    QVERIFY(!c->isVisible());
    QTRY_VERIFY(c->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(c.data()));
    QVERIFY(viewer.isVisible());
    dragOut(c, QPoint(300, 160), QPoint(320, 170));
    send(c, QEvent::MouseButtonDblClick, QPoint(310, 165));
    QCOMPARE(inserted.count(), 1);
    const QImage img = inserted.at(0).at(0).value<QPixmap>().toImage();
    QCOMPARE(img.size(), QSize(20, 10));
    // The 20 x 10 cut-out starts at (300, 160), so pixel (5, 5) is global (305, 165), inside the
    // red half.
    QCOMPARE(img.pixelColor(5, 5), QColor(255, 0, 0));
    QTRY_VERIFY(c.isNull());
}

QTEST_MAIN(TestCaptureScreen)
#include "tst_capturescreen.moc"
