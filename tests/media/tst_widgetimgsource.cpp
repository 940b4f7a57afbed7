// WidgetImgSource: states, the frame bytes of a grab, and the frame clock at
// 15 fps through a stall of the main thread.

#include "WidgetImgSource.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

// Drives the source from the main thread with real widgets, so QTEST_MAIN below gives it a GUI
// application; the frame tests show their widget and wait until it is exposed before grabbing.
class TestWidgetImgSource : public QObject
{
    Q_OBJECT

private slots:
    void states();
    void frameBytes_data();
    void frameBytes();
    void frameClockThroughAStall();
};

// Walks the states one call at a time: New until a format is set, then Configured, Running after
// start and Stopped after stop. start is refused in New, refused a second time while Running, and
// allowed again from Stopped. setFormat changes nothing while Running and returns a stopped source
// to Configured.
void TestWidgetImgSource::states()
{
    // With no widget, setFormat leaves format() empty and start stays refused.
    WidgetImgSource orphan(nullptr, nullptr);
    QVERIFY(!orphan.format());
    orphan.setFormat(ImageFormatParams());
    QVERIFY(!orphan.start());

    QWidget widget;
    widget.resize(123, 45);
    WidgetImgSource source(nullptr, &widget);
    QCOMPARE(source.state(), WidgetImgSource::New);
    QVERIFY(!source.start());
    ImageFormatParams params;
    source.setFormat(params);
    QCOMPARE(source.state(), WidgetImgSource::Configured);
    // A default ImageFormatParams takes its size from the widget (123x45) and its pixel format as
    // RGBA8888.
    QCOMPARE(source.format()->width, 123);
    QCOMPARE(source.format()->height, 45);
    QCOMPARE(source.format()->format, int(QImage::Format_RGBA8888));

    QVERIFY(source.start());
    QCOMPARE(source.state(), WidgetImgSource::Running);
    // 66 is 1000 / 15 in integer milliseconds, the period at 15 fps.
    QCOMPARE(source.framePeriod(), 66);
    QCOMPARE(source.timerInterval(), 12);
    QVERIFY(!source.start());
    source.setFormat(params);
    QCOMPARE(source.state(), WidgetImgSource::Running);
    source.stop();
    QCOMPARE(source.state(), WidgetImgSource::Stopped);
    QVERIFY(source.start());
    source.stop();
    source.setFormat(params);
    QCOMPARE(source.state(), WidgetImgSource::Configured);

    QWidget other;
    other.resize(10, 20);
    // A null widget keeps the old size; a new widget replaces it, so the width goes from 123 to
    // 10.
    source.onWidgetChanged(nullptr);
    QCOMPARE(source.format()->width, 123);
    source.onWidgetChanged(&other);
    QCOMPARE(source.format()->width, 10);
}

void TestWidgetImgSource::frameBytes_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("bytesPerPixel");
    QTest::newRow("RGBA8888") << int(QImage::Format_RGBA8888) << 4;
    // odd width: RGB888 rows would be padded to four bytes
    QTest::newRow("RGB888") << int(QImage::Format_RGB888) << 3;
}

// The frame must hold exactly width * height * bytesPerPixel bytes, e.g. 101 * 51 * 3 = 15453 for
// RGB888 with no row padding. Its last pixel must carry the window colour as R, G, B in that
// order.
void TestWidgetImgSource::frameBytes()
{
    QFETCH(int, format);
    QFETCH(int, bytesPerPixel);
    QWidget widget;
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 30));
    widget.setPalette(palette);
    // 101 pixels of RGB888 make 303 bytes a row, which QImage would pad to 304.
    widget.resize(101, 51);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));

    WidgetImgSource source(nullptr, &widget);
    ImageFormatParams params;
    params.format = format;
    source.setFormat(params);
    QSignalSpy frames(&source, &WidgetImgSource::imageAvailable);
    QVERIFY(source.start());
    QVERIFY(frames.wait(5000));
    const QByteArray frame = frames.first().at(0).toByteArray();
    QCOMPARE(frame.size(), 101 * 51 * bytesPerPixel);
    // the last pixel of the last row
    const int last = frame.size() - bytesPerPixel;
    QCOMPARE(uchar(frame[last]), uchar(10));
    QCOMPARE(uchar(frame[last + 1]), uchar(200));
    QCOMPARE(uchar(frame[last + 2]), uchar(30));
}

// Frame k (counting from 0) falls due at (k + 1) * 1000 / 15 ms after start, e.g. 66, 133, 200. A
// main thread stall must neither skip those frames nor deliver them all at once.
void TestWidgetImgSource::frameClockThroughAStall()
{
    QWidget widget;
    widget.resize(64, 48);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    WidgetImgSource source(nullptr, &widget);
    source.setFormat(ImageFormatParams());

    QElapsedTimer clock;
    QVector<qint64> stamps;
    connect(&source, &WidgetImgSource::imageAvailable, [&] { stamps.append(clock.elapsed()); });
    clock.start();
    QVERIFY(source.start());
    QTRY_VERIFY_WITH_TIMEOUT(stamps.size() >= 5, 10000);

    // the main thread stalls for 200 ms: three frames fall due meanwhile
    const int beforeStall = stamps.size();
    QElapsedTimer stall;
    stall.start();
    // A busy wait rather than qWait, so the event loop does not run and no frame can be delivered
    // during the stall.
    while (stall.elapsed() < 200) {
    }
    const qint64 stallEnd = clock.elapsed();
    QCOMPARE(stamps.size(), beforeStall);
    // the first tick after it grabs one frame, not all that are due
    QCoreApplication::processEvents();
    QCOMPARE(stamps.size(), beforeStall + 1);

    // the late frames come one per tick until the count has caught up
    QTRY_VERIFY_WITH_TIMEOUT(stamps.size() >= int(clock.elapsed() * 15 / 1000) && clock.elapsed() > stallEnd + 300,
                             10000);
    source.stop();
    const int frames = stamps.size();
    const qint64 end = clock.elapsed();
    // At the end the count is within one of the clock, e.g. 30 frames at 2000 ms.
    QVERIFY2(qAbs(frames - int(end * 15 / 1000)) <= 1, qPrintable(QString("%1 frames in %2 ms").arg(frames).arg(end)));
    for (int k = 0; k < stamps.size(); ++k) {
        // frame k+1 is never early
        QVERIFY2(stamps[k] >= (k + 1) * 1000 / 15 - 5, qPrintable(QString::number(k)));
    }
    // the catch-up frames right after the stall
    int lateFrames = 0;
    // Counts the frames in the 100 ms after the stall that came more than 20 ms after their due
    // time. At least two show that frames due during the stall were sent late, one per tick, and
    // not dropped.
    for (int k = beforeStall; k < stamps.size() && stamps[k] < stallEnd + 100; ++k)
        lateFrames += stamps[k] < (k + 1) * 1000 / 15 + 20 ? 0 : 1;
    QVERIFY(lateFrames >= 2);
}

QTEST_MAIN(TestWidgetImgSource)
#include "tst_widgetimgsource.moc"
