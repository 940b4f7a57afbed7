/*
 * Drives ImageViewer with synthetic wheel, mouse and key events and checks how it fits, zooms,
 * rotates, drags and reports pictures. The Viewer helper places a 750 x 600 viewer at (100, 100),
 * shows it and hands it a picture at index 0, so each test starts from the fitted view. Apart from
 * looking up children by object name, the tests reach the viewer through Viewer's members. Test
 * pictures are white with a red top-left quarter and a blue bottom-right quarter, which lets
 * rotation be checked by pixel colour.
 */
#include <QtTest>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "ImageViewer.h"

// For odd sizes the blue part takes the extra pixel, since w - w / 2 is at least w / 2.
static QPixmap testPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::blue);
    return QPixmap::fromImage(img);
}

struct Viewer
{
    ImageViewer viewer;
    // The default 100 x 80 picture is smaller than the 750 x 600 viewer, so it is shown unscaled.
    Viewer(const QPixmap &picture = testPicture(100, 80))
    {
        viewer.setGeometry(100, 100, 750, 600);
        viewer.show();
        viewer.setImage(picture, 0);
    }
    void wheel(int delta)
    {
        // The middle of the 750 x 600 viewer; a call with delta 120 is one notch.
        const QPoint pos(375, 300);
        QWheelEvent e(pos, viewer.mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&viewer, &e);
    }
    void mouse(QEvent::Type type, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton,
               QWidget *target = nullptr)
    {
        QWidget *w = target ? target : &viewer;
        // Release reports no held buttons, while press and move report the button as held. A
        // move's own button is NoButton, as in a real drag.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    QPoint shownCentre() const { return viewer.pictureRect().center(); }
    QString ratio() const { return viewer.findChild<QLabel *>("scalingRatioLabel")->text(); }
};

class TestImageViewer : public QObject
{
    Q_OBJECT

private slots:
    void fitsPicture_data();
    void fitsPicture();
    void zoomLimitsAndSteps();
    void ratioShowsAndHides();
    void rotateFourTimesGivesPictureBack();
    void dragPictureOrWindow();
    void maximisedPressOutsidePictureDoesNothing();
    void escapeLeavesMaximisedAndCloses();
    void doubleClickOnBottomBarMaximises();
    void pageBarAndEditMode();
    void saveAndInsertEmitPicture();
};

void TestImageViewer::fitsPicture_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<float>("scale");
    QTest::addColumn<QRect>("shown");
    // A picture that fits stays at 100% and is centred at ((750 - 100) / 2, (600 - 80) / 2) =
    // (325, 260).
    QTest::newRow("smaller: 100% centred") << QSize(100, 80) << 1.0f << QRect(325, 260, 100, 80);
    // The scale is the smaller of 750 / 1500 = 0.5 and 600 / 600 = 1. That gives 750 x 300,
    // centred at y = (600 - 300) / 2 = 150.
    QTest::newRow("wider: shrunk to width") << QSize(1500, 600) << 0.5f << QRect(0, 150, 750, 300);
    // The scale is min(750 / 300, 600 / 1200) = 0.5. That gives 150 x 600 at x = (750 - 150) / 2 =
    // 300.
    QTest::newRow("taller: shrunk to height") << QSize(300, 1200) << 0.5f << QRect(300, 0, 150, 600);
}

void TestImageViewer::fitsPicture()
{
    QFETCH(QSize, picture);
    QFETCH(float, scale);
    QFETCH(QRect, shown);
    Viewer v(testPicture(picture.width(), picture.height()));
    QCOMPARE(v.viewer.scale(), scale);
    QCOMPARE(v.viewer.pictureRect(), shown);
}

void TestImageViewer::zoomLimitsAndSteps()
{
    Viewer v(testPicture(200, 100));
    const QPoint centre = v.shownCentre();
    // 200 x 100 starts at 100%; ten notches up at 5% each reach 1.0 + 10 × 0.05 = 1.5, the upper
    // limit.
    for (int i = 0; i < 10; ++i)
        v.wheel(120);
    QCOMPARE(v.ratio(), QString("150%"));
    QVERIFY(qAbs(v.viewer.scale() - 1.5f) < 0.001f);
    // Zooming keeps the picture's centre within two pixels of where it was.
    QVERIFY((v.shownCentre() - centre).manhattanLength() <= 2);
    v.wheel(120); // would pass 150%
    QVERIFY(qAbs(v.viewer.scale() - 1.5f) < 0.001f);
    // 200 x 100 at 150% is 300 x 150.
    QCOMPARE(v.viewer.pictureRect().size(), QSize(300, 150));

    // From 150%, 27 notches down at 5% each reach 1.5 - 27 × 0.05 = 0.15, the lower limit; 200 x
    // 100 at 15% is 30 x 15.
    for (int i = 0; i < 27; ++i)
        v.wheel(-120);
    QCOMPARE(v.ratio(), QString("15%"));
    QVERIFY(qAbs(v.viewer.scale() - 0.15f) < 0.001f);
    v.wheel(-120); // would fall below 15%
    QVERIFY(qAbs(v.viewer.scale() - 0.15f) < 0.001f);
    QCOMPARE(v.viewer.pictureRect().size(), QSize(30, 15));
    // The looser four-pixel bound allows for rounding over the many steps.
    QVERIFY((v.shownCentre() - centre).manhattanLength() <= 4);
}

void TestImageViewer::ratioShowsAndHides()
{
    Viewer v;
    auto *label = v.viewer.findChild<QLabel *>("scalingRatioLabel");
    QVERIFY(!label->isVisible());
    v.wheel(-120);
    QVERIFY(label->isVisible());
    // One notch down from 100% is 95%.
    QCOMPARE(label->text(), QString("95%"));
    QCoreApplication::processEvents();
    // Events are processed first so the label's geometry has settled before it is checked to sit
    // over the picture's centre.
    QVERIFY((label->geometry().center() - v.shownCentre()).manhattanLength() <= 2);
    // The label hides by itself within three seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!label->isVisible(), 3000);
}

void TestImageViewer::rotateFourTimesGivesPictureBack()
{
    const QPixmap original = testPicture(120, 60);
    Viewer v(original);
    // Zoomed out first, so the test can show that the four rotations keep a scale other than 100%.
    v.wheel(-120);
    const float scale = v.viewer.scale();
    const QPoint centre = v.shownCentre();
    auto *rotate = v.viewer.findChild<QPushButton *>("rotateBtn");
    rotate->click();
    QCOMPARE(v.viewer.picture().size(), QSize(60, 120));
    // Clockwise: the red top-left quarter goes to the top-right.
    QCOMPARE(v.viewer.picture().toImage().pixelColor(50, 10), QColor(Qt::red));
    QVERIFY((v.shownCentre() - centre).manhattanLength() <= 2);
    rotate->click();
    rotate->click();
    rotate->click();
    QCOMPARE(v.viewer.scale(), scale);
    // Four quarter turns give back every pixel.
    QCOMPARE(v.viewer.picture().toImage().convertToFormat(QImage::Format_ARGB32),
             original.toImage().convertToFormat(QImage::Format_ARGB32));
}

void TestImageViewer::dragPictureOrWindow()
{
    Viewer v; // picture at (325, 260), 100 x 80
    // (350, 280) lies inside the picture, which spans (325, 260) to (424, 339), so a drag of (20,
    // 20) moves the picture to (345, 280).
    v.mouse(QEvent::MouseButtonPress, QPoint(350, 280));
    v.mouse(QEvent::MouseMove, QPoint(370, 300));
    v.mouse(QEvent::MouseButtonRelease, QPoint(370, 300));
    QCOMPARE(v.viewer.pictureOffset(), QPoint(345, 280));

    const QPoint before = v.viewer.pos();
    // (50, 300) lies left of the picture, so the same kind of drag moves the window by (30, 20)
    // and leaves the picture where it was.
    v.mouse(QEvent::MouseButtonPress, QPoint(50, 300));
    v.mouse(QEvent::MouseMove, QPoint(80, 320));
    v.mouse(QEvent::MouseButtonRelease, QPoint(80, 320));
    QCOMPARE(v.viewer.pos(), before + QPoint(30, 20));
    QCOMPARE(v.viewer.pictureOffset(), QPoint(345, 280));

    // The right button does nothing.
    v.mouse(QEvent::MouseButtonPress, QPoint(350, 280), Qt::RightButton);
    v.mouse(QEvent::MouseMove, QPoint(380, 290));
    QCOMPARE(v.viewer.pictureOffset(), QPoint(345, 280));
}

void TestImageViewer::maximisedPressOutsidePictureDoesNothing()
{
    Viewer v;
    v.viewer.showMaximized();
    QTRY_VERIFY(v.viewer.isMaximized());
    // Maximising goes through the window system, so the test waits until the geometry matches the
    // screen's available area.
    QTRY_COMPARE(v.viewer.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
    const QPoint pos = v.viewer.pos();
    const QPoint offset = v.viewer.pictureOffset();
    // While maximised, a press outside the picture moves neither the window nor the picture.
    v.mouse(QEvent::MouseButtonPress, QPoint(5, 300));
    v.mouse(QEvent::MouseMove, QPoint(40, 330));
    v.mouse(QEvent::MouseButtonRelease, QPoint(40, 330));
    QCOMPARE(v.viewer.pos(), pos);
    QCOMPARE(v.viewer.pictureOffset(), offset);
}

void TestImageViewer::escapeLeavesMaximisedAndCloses()
{
    Viewer v;
    v.viewer.showMaximized();
    QTRY_VERIFY(v.viewer.isMaximized());
    // One Escape both leaves the maximised state and hides the viewer.
    QTest::keyClick(&v.viewer, Qt::Key_Escape);
    QVERIFY(!v.viewer.isMaximized());
    QVERIFY(!v.viewer.isVisible());
}

void TestImageViewer::doubleClickOnBottomBarMaximises()
{
    Viewer v;
    auto *bar = v.viewer.findChild<QWidget *>("bottomFrame");
    // The double click goes to the bottom bar child, not to the viewer itself, and maximises the
    // viewer.
    v.mouse(QEvent::MouseButtonDblClick, QPoint(10, 10), Qt::LeftButton, bar);
    QTRY_VERIFY(v.viewer.isMaximized());
    v.mouse(QEvent::MouseButtonDblClick, QPoint(300, 300));
    QTRY_VERIFY(!v.viewer.isMaximized());
    // After restoring, the 100 x 80 picture is fitted again at 100%.
    QCOMPARE(v.viewer.scale(), 1.0f);
}

void TestImageViewer::pageBarAndEditMode()
{
    Viewer v;
    auto *label = v.viewer.findChild<QLabel *>("pageLabel");
    auto *next = v.viewer.findChild<QPushButton *>("nextBtn");
    auto *pre = v.viewer.findChild<QPushButton *>("preBtn");
    // With one picture the page label reads 1/1 and both page buttons are disabled.
    QCOMPARE(label->text(), QString("1/1"));
    QVERIFY(!next->isEnabled());
    QVERIFY(!pre->isEnabled());
    QVERIFY(!v.viewer.findChild<QPushButton *>("rotateBtn")->isVisible());

    QSignalSpy requests(&v.viewer, &ImageViewer::requestImage);
    // The slot is invoked by name because the disabled button would not emit clicked. It asks for
    // index 1, the one after the shown index 0.
    QMetaObject::invokeMethod(&v.viewer, "on_nextBtn_clicked");
    QCOMPARE(requests.takeFirst().at(0).toInt(), 1);

    // Edit mode hides the page bar and shows the four editing buttons.
    v.viewer.showEditButtons();
    QVERIFY(!v.viewer.findChild<QWidget *>("pageFrame")->isVisible());
    for (const char *name : {"rotateBtn", "saveBtn", "insertBtn", "screenshotBtn"})
        QVERIFY(v.viewer.findChild<QPushButton *>(name)->isVisible());
    // Callers that pass a flag for the index show the first picture.
    v.viewer.setImage(testPicture(50, 50), false);
    label->setText("untouched");
    // In edit mode setImage leaves the page label alone, so the text set by hand survives index 3.
    v.viewer.setImage(testPicture(50, 50), 3);
    QCOMPARE(label->text(), QString("untouched"));
}

void TestImageViewer::saveAndInsertEmitPicture()
{
    Viewer v(testPicture(120, 60));
    v.viewer.showEditButtons();
    QSignalSpy saved(&v.viewer, &ImageViewer::rotateImageToSave);
    QSignalSpy inserted(&v.viewer, &ImageViewer::insertImageToAnswerPanel);
    // One rotation turns 120 x 60 into 60 x 120 before saving.
    v.viewer.findChild<QPushButton *>("rotateBtn")->click();
    v.viewer.findChild<QPushButton *>("saveBtn")->click();
    QCOMPARE(saved.count(), 1);
    // The signal carries the rotated picture, and saving hides the viewer.
    QCOMPARE(saved.at(0).at(0).value<QPixmap>().size(), QSize(60, 120));
    QVERIFY(!v.viewer.isVisible());

    v.viewer.show();
    // The rotation still holds after hiding and showing, so insert sends the same 60 x 120 picture
    // and also hides the viewer.
    v.viewer.findChild<QPushButton *>("insertBtn")->click();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(0).value<QPixmap>().size(), QSize(60, 120));
    QVERIFY(!v.viewer.isVisible());
}

QTEST_MAIN(TestImageViewer)
#include "tst_imageviewer.moc"
