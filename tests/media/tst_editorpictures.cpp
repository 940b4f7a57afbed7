// Pictures read on a worker while the editor goes on: a picture of
// 8000x8000 arrives shrunk to the canvas with the window turning meanwhile
// and a sign of the work on show; a close, a clearing or the panel's end
// during the reading inserts nothing and breaks nothing; a second picture
// chosen meanwhile replaces the first; a file that is no picture or too
// large says so and changes nothing; the decoder stops when told.

#include "EditorPanelFixture.h"
#include "CanvasPicture.h"
#include "CanvasPictureLoad.h"

#include <QImageWriter>

#include <algorithm>
#include <QLabel>
#include <QThreadPool>

class TestEditorPictures : public EditorPanelFixture
{
    Q_OBJECT

private slots:
    void cleanup();
    void bigPictureWhileTheWindowTurns();
    void closedDuringTheReading_data();
    void closedDuringTheReading();
    void panelGoneDuringTheReading();
    void secondPictureReplacesTheFirst();
    void badFilesSaySoAndChangeNothing_data();
    void badFilesSaySoAndChangeNothing();
    void decoderStopsWhenTold();

private:
    // an open panel with a canvas of 640x360 and the pen chosen
    void openPanel(EditorPanelForm *panel);
    // answers the picture dialog with the file and presses 图像
    void choose(EditorPanelForm *panel, const QString &file);
    // the picture of 8000x8000, written once for the cases that read it
    void writeBigPicture();
    QLabel *sign(EditorPanelForm *panel) { return panel->findChild<QLabel *>("pictureLoadSign"); }

    QString m_big;
};

void TestEditorPictures::writeBigPicture()
{
    if (!m_big.isEmpty())
        return;
    // 8000x8000, its top-left quarter yellow and the rest blue: small as a
    // file, its pixels many to decode
    QImage big(8000, 8000, QImage::Format_RGB32);
    big.fill(QColor(30, 90, 200));
    for (int y = 0; y < big.height() / 2; ++y) {
        auto *line = reinterpret_cast<QRgb *>(big.scanLine(y));
        std::fill(line, line + big.width() / 2, qRgb(250, 220, 40));
    }
    const QString path = m_dir.filePath("big-8000.png");
    QImageWriter writer(path, "png");
    QVERIFY2(writer.write(big), qPrintable(writer.errorString()));
    m_big = path;
}

void TestEditorPictures::cleanup()
{
    // no reading of one case goes on into the next
    QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 60000);
}

void TestEditorPictures::openPanel(EditorPanelForm *panel)
{
    writeBigPicture();
    QVERIFY(!m_big.isEmpty());
    panel->setCanvasSize(QSize(640, 360));
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    panel->findChild<QPushButton *>("editorPen")->click();
}

void TestEditorPictures::choose(EditorPanelForm *panel, const QString &file)
{
    QTimer::singleShot(0, [file] {
        QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        dialog->selectFile(file);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    panel->findChild<QPushButton *>("editorImage")->click();
}

void TestEditorPictures::bigPictureWhileTheWindowTurns()
{
    EditorPanelForm panel;
    openPanel(&panel);
    OpenGLViewer *canvas = panel.currentCanvas();
    // a clock of the window's own: it ticks only while the window's thread
    // is free; what it saw at each tick is kept
    int ticks = 0;
    int ticksWithSign = 0;
    QTimer clock;
    clock.setInterval(5);
    connect(&clock, &QTimer::timeout, [&] {
        ++ticks;
        if (items(canvas)->childCount() == 0 && sign(&panel) && sign(&panel)->isVisible()
            && sign(&panel)->text().startsWith(QStringLiteral("正在载入图片…")))
            ++ticksWithSign;
    });
    clock.start();
    choose(&panel, m_big);
    // the dialog closed: the picture is on its way, not in yet
    QCOMPARE(items(canvas)->childCount(), 0);
    QVERIFY(panel.pictureLoad());
    QVERIFY(sign(&panel)->isVisible());
    QCOMPARE(sign(&panel)->accessibleName(), sign(&panel)->text());
    screenshot(&panel, "loading");
    QTRY_COMPARE_WITH_TIMEOUT(items(canvas)->childCount(), 1, 60000);
    clock.stop();
    QVERIFY2(ticksWithSign >= 3, qPrintable(QStringLiteral("%1 ticks while it was read, %2 in all")
                                                 .arg(ticksWithSign).arg(ticks)));
    QVERIFY(!sign(&panel)->isVisible());
    QVERIFY(!panel.pictureLoad());
    // shrunk to the canvas's height, at its top-left corner, selected
    auto *item = qobject_cast<GraphicsImageItem *>(items(canvas)->children().first());
    QVERIFY(item);
    QCOMPARE(item->naturalSize(), QSize(360, 360));
    QVERIFY(item->isSelected());
    QCOMPARE(canvas->mode(), OpenGLViewer::Select);
    QVERIFY(panel.findChild<QPushButton *>("editorSelect")->isChecked());
    const QImage frame = canvas->grabFramebuffer();
    QCOMPARE(frame.pixelColor(10, 10).rgb(), QColor(250, 220, 40).rgb());
    QCOMPARE(frame.pixelColor(300, 10).rgb(), QColor(30, 90, 200).rgb());
    QCOMPARE(frame.pixelColor(10, 300).rgb(), QColor(30, 90, 200).rgb());
    QCOMPARE(frame.pixelColor(500, 200).rgb(), QColor(Qt::white).rgb());
    screenshot(&panel, "big-picture-in");
    // a page out of sight keeps the small picture to read again
    QVERIFY(item->textureItem()->hasSource());
}

void TestEditorPictures::closedDuringTheReading_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("panel closed") << "close";
    QTest::newRow("pages cleared") << "clear";
}

void TestEditorPictures::closedDuringTheReading()
{
    QFETCH(QString, how);
    EditorPanelForm panel;
    openPanel(&panel);
    choose(&panel, m_big);
    QPointer<CanvasPictureLoad> load = panel.pictureLoad();
    QVERIFY(load);
    if (how == "close")
        panel.close();
    else
        panel.clearPages();
    QVERIFY(!panel.pictureLoad());
    QVERIFY(!sign(&panel)->isVisible());
    // the worker ends; nothing of it reaches the panel, open again
    QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 60000);
    QTRY_VERIFY(!load);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCoreApplication::processEvents();
    QCOMPARE(items(panel.currentCanvas())->childCount(), 0);
    QVERIFY(!panel.hasDrawing());
    QCOMPARE(panel.currentCanvas()->mode(), OpenGLViewer::Pen);
}

void TestEditorPictures::panelGoneDuringTheReading()
{
    auto *panel = new EditorPanelForm;
    openPanel(panel);
    choose(panel, m_big);
    QVERIFY(panel->pictureLoad());
    // gone at once, with the worker at its reading: nothing waits, nothing breaks
    delete panel;
    QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 60000);
    QCoreApplication::processEvents();
    QVERIFY(!EditorPanelForm::anyHoldsDrawing());
}

void TestEditorPictures::secondPictureReplacesTheFirst()
{
    EditorPanelForm panel;
    openPanel(&panel);
    choose(&panel, m_big);
    QPointer<CanvasPictureLoad> first = panel.pictureLoad();
    QVERIFY(first);
    choose(&panel, m_picture);
    QVERIFY(panel.pictureLoad() && panel.pictureLoad() != first);
    QTRY_COMPARE(items(panel.currentCanvas())->childCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 60000);
    QCoreApplication::processEvents();
    // the small one alone, at its own size
    QCOMPARE(items(panel.currentCanvas())->childCount(), 1);
    auto *item = qobject_cast<GraphicsImageItem *>(items(panel.currentCanvas())->children().first());
    QVERIFY(item);
    QCOMPARE(item->naturalSize(), QSize(240, 160));
}

void TestEditorPictures::badFilesSaySoAndChangeNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("said");
    QTest::newRow("broken PNG") << "broken.png" << QByteArray("\x89PNG\r\n\x1a\n not really") << "无法读取图片：broken.png";
    QTest::newRow("text") << "notes.jpg" << QByteArray("just some words") << "无法读取图片：notes.jpg";
    QTest::newRow("empty") << "empty.png" << QByteArray() << "无法读取图片：empty.png";
    QByteArray wide;
    QBuffer buffer(&wide);
    buffer.open(QIODevice::WriteOnly);
    QImage(9000, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    QTest::newRow("wider than the canvas can take") << "wide.png" << wide << "图片太大（9000×4），无法插入";
}

void TestEditorPictures::badFilesSaySoAndChangeNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, said);
    const QString path = m_dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    EditorPanelForm panel;
    openPanel(&panel);
    choose(&panel, path);
    QTRY_VERIFY(!panel.pictureLoad());
    QCOMPARE(items(panel.currentCanvas())->childCount(), 0);
    QCOMPARE(panel.currentCanvas()->mode(), OpenGLViewer::Pen);
    QVERIFY(!sign(&panel)->isVisible());
    auto *toast = panel.currentCanvas()->findChild<ToastForm *>();
    QVERIFY(toast);
    QCOMPARE(toast->text(), said);
}

void TestEditorPictures::decoderStopsWhenTold()
{
    writeBigPicture();
    QVERIFY(!m_big.isEmpty());
    // told before it starts: it reads nothing
    std::atomic_bool stop{true};
    CanvasPicture::Result told = CanvasPicture::decode(m_big, QSize(640, 360), &stop);
    QVERIFY(told.stopped);
    QVERIFY(told.image.isNull());
    QVERIFY(told.problem.isEmpty());

    // told in the middle of the decoding: it ends there
    stop = false;
    std::atomic_int progress{0};
    std::atomic_bool done{false};
    CanvasPicture::Result result;
    QThreadPool::globalInstance()->start([&] {
        result = CanvasPicture::decode(m_big, QSize(640, 360), &stop, &progress);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(progress.load() > 0 || done.load(), 60000);
    stop = true;
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 60000);
    QVERIFY(result.stopped);
    QVERIFY(result.image.isNull());
    QVERIFY2(progress.load() < 999, qPrintable(QString::number(progress.load())));
}

KIV_TEST_APP_MAIN(TestEditorPictures)
#include "tst_editorpictures.moc"
