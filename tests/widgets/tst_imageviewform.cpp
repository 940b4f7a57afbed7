/*
 * Tests how ImageViewForm loads pictures from URLs and files, using a local HTTP server.
 * initTestCase registers handlers for a red and a blue PNG, a non-picture body, a 404, and a
 * "/spoilt/" path whose answer follows m_spoil. It then starts the server and installs a
 * KivFileDownloader, caching in a temporary directory, as the shared downloader through
 * WidgetSupport; cleanupTestCase removes it again. Each test creates its own form, loads through
 * loadUrl or loadFile and watches loadImageFinished, whose first argument tells success, while
 * pixel reads the resulting pixmap.
 */
#include "HttpFixture.h"
#include "ImageViewForm.h"
#include "KivFileDownloader.h"
#include "WidgetSupport.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

// Encodes a solid-colour image as PNG bytes in memory; it is 20 x 20 unless a size is given.
static QByteArray png(const QColor &colour, const QSize &size = QSize(20, 20))
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// Colour of the form's current pixmap at (x, y).
static QColor pixel(const ImageViewForm &form, int x, int y)
{
    return form.pixmap().toImage().pixelColor(x, y);
}

class TestImageViewForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startsEmpty();
    void loadUrlRefusals();
    void urlPictureIsClippedToWidget();
    void failuresKeepPreviousPicture_data();
    void failuresKeepPreviousPicture();
    void otherDownloadIdIsIgnored();
    void newestDownloadWins();
    void clipPathAppliesToNextLoad();
    void loadFile();
    void spoiltPictureIsFetchedAgain_data();
    void spoiltPictureIsFetchedAgain();

private:
    HttpFixture m_server;
    QTemporaryDir m_cache;
    KivFileDownloader *m_downloader = nullptr;
    // what "/spoilt/" answers while set (empty: the red picture)
    std::atomic<int> m_spoil{0};
};

void TestImageViewForm::initTestCase()
{
    m_server.get("/red.png", [](const httplib::Request &, httplib::Response &res) {
        const QByteArray b = png(Qt::red);
        res.set_content(b.toStdString(), "image/png");
    });
    m_server.get("/blue.png", [](const httplib::Request &, httplib::Response &res) {
        const QByteArray b = png(Qt::blue);
        res.set_content(b.toStdString(), "image/png");
    });
    m_server.get("/text.png", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("this is no picture", "image/png");
    });
    // The part matched by \w+ lets each data row use its own URL. The handler reads m_spoil as the
    // test sets it: 1 sends the first half of a 200 x 200 red PNG, 2 sends HTML labelled
    // image/png, and anything else sends the whole picture.
    m_server.get(R"(/spoilt/(\w+)\.png)", [this](const httplib::Request &, httplib::Response &res) {
        const QByteArray red = png(Qt::red, QSize(200, 200));
        if (m_spoil == 1)
            res.set_content(red.left(red.size() / 2).toStdString(), "image/png");
        else if (m_spoil == 2)
            res.set_content("<html><body>502 Bad Gateway</body></html>", "image/png");
        else
            res.set_content(red.toStdString(), "image/png");
    });
    m_server.get("/missing.png", [](const httplib::Request &, httplib::Response &res) { res.status = 404; });
    // The server must be running before any URL is handed out.
    QVERIFY(m_server.start());
    // The downloader is parented to the test object and caches in a fresh temporary directory, so
    // no files from an earlier run are found.
    m_downloader = new KivFileDownloader("test", m_cache.path(), this);
    WidgetSupport::setFileDownloader(m_downloader);
}

void TestImageViewForm::cleanupTestCase()
{
    // The downloader is destroyed with the test object, so the shared pointer is cleared first.
    WidgetSupport::setFileDownloader(nullptr);
}

void TestImageViewForm::startsEmpty()
{
    ImageViewForm form;
    // A fresh form is 400 x 300, has no pixmap and keeps its info label hidden until asked to show
    // it.
    QCOMPARE(form.size(), QSize(400, 300));
    QVERIFY(form.pixmap().isNull());
    auto *label = form.findChild<QLabel *>("labelInfo");
    form.show();
    QVERIFY(!label->isVisible());
    form.setText("扫码添加");
    form.setLabelVisible(true);
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QString("扫码添加"));
}

void TestImageViewForm::loadUrlRefusals()
{
    ImageViewForm form;
    QSignalSpy finished(&form, &ImageViewForm::loadImageFinished);
    // An empty URL is refused at once.
    QVERIFY(!form.loadUrl(QString()));
    WidgetSupport::setFileDownloader(nullptr);
    QVERIFY(!form.loadUrl(m_server.url("/red.png"))); // no downloader, no application
    WidgetSupport::setFileDownloader(m_downloader);
    // The downloader is restored for later tests. The short wait shows that neither refusal emits
    // loadImageFinished afterwards.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 0);
    QVERIFY(form.pixmap().isNull());
}

void TestImageViewForm::urlPictureIsClippedToWidget()
{
    ImageViewForm form;
    form.resize(60, 40);
    QSignalSpy finished(&form, &ImageViewForm::loadImageFinished);
    QVERIFY(form.loadUrl(m_server.url("/red.png")));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    // Stretched to the widget's size, ignoring the aspect ratio.
    QCOMPARE(form.pixmap().size(), QSize(60, 40));
    // The far corner (59, 39) is red as well, so the 20 x 20 picture covers the whole 60 x 40.
    QCOMPARE(pixel(form, 59, 39), QColor(Qt::red));
}

void TestImageViewForm::failuresKeepPreviousPicture_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("download failed") << "/missing.png";
    QTest::newRow("data is no picture") << "/text.png";
}

void TestImageViewForm::failuresKeepPreviousPicture()
{
    QFETCH(QString, path);
    ImageViewForm form;
    form.resize(30, 30);
    QSignalSpy finished(&form, &ImageViewForm::loadImageFinished);
    QVERIFY(form.loadUrl(m_server.url("/blue.png")));
    QVERIFY(finished.wait(5000));
    // The second load fails either at download (404) or at decoding (text body); the signal says
    // false and the blue picture stays.
    QVERIFY(form.loadUrl(m_server.url(path)));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(1).at(0).toBool(), false);
    QCOMPARE(pixel(form, 15, 15), QColor(Qt::blue));
}

void TestImageViewForm::otherDownloadIdIsIgnored()
{
    ImageViewForm form;
    form.resize(30, 30);
    QSignalSpy finished(&form, &ImageViewForm::loadImageFinished);
    QVERIFY(form.loadUrl(m_server.url("/red.png")));
    // Somebody else's download ends first: ignored, and the form still waits.
    emit m_downloader->finished(987654, 1, png(Qt::green));
    QCOMPARE(finished.count(), 0);
    // The real download then finishes, and the red picture shows rather than the green one sent
    // under the other id.
    QVERIFY(finished.wait(5000));
    QCOMPARE(pixel(form, 15, 15), QColor(Qt::red));
}

void TestImageViewForm::newestDownloadWins()
{
    ImageViewForm form;
    form.resize(30, 30);
    QSignalSpy finished(&form, &ImageViewForm::loadImageFinished);
    QVERIFY(form.loadUrl(m_server.url("/red.png")));
    // A second load before the first ends supersedes it: only one loadImageFinished arrives and
    // the picture is blue.
    QVERIFY(form.loadUrl(m_server.url("/blue.png")));
    QTRY_COMPARE(finished.count(), 1);
    // The wait gives the red download time to end, showing that its late result emits nothing and
    // changes nothing.
    QTest::qWait(200);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(pixel(form, 15, 15), QColor(Qt::blue));
}

void TestImageViewForm::clipPathAppliesToNextLoad()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("red.png");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(png(Qt::red));
    }
    ImageViewForm form;
    form.resize(40, 40);
    // No clip path is set yet, so the corner is red.
    QVERIFY(form.loadFile(file));
    QCOMPARE(pixel(form, 0, 0), QColor(Qt::red));

    QPainterPath circle;
    circle.addEllipse(0, 0, 40, 40);
    form.setClipPath(circle);
    // The empty path is ignored, so the circle stays set; neither call changes the pixmap already
    // shown.
    form.setClipPath(QPainterPath()); // an empty path changes nothing
    QCOMPARE(pixel(form, 0, 0), QColor(Qt::red));
    QVERIFY(form.loadFile(file));
    // On reload the circle clips the 40 x 40 picture: the corner (0, 0) lies outside it and is
    // transparent, while the middle (20, 20) stays red.
    QCOMPARE(pixel(form, 0, 0).alpha(), 0);
    QCOMPARE(pixel(form, 20, 20), QColor(Qt::red));
}

void TestImageViewForm::loadFile()
{
    QTemporaryDir dir;
    const QString good = dir.filePath("blue.png");
    const QString bad = dir.filePath("bad.png");
    QFile g(good), b(bad);
    QVERIFY(g.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
    g.write(png(Qt::blue));
    b.write("no picture");
    g.close();
    b.close();

    ImageViewForm form;
    form.resize(20, 20);
    // An empty or absent path fails and leaves the pixmap null.
    QVERIFY(!form.loadFile(QString()));
    QVERIFY(!form.loadFile(dir.filePath("absent.png")));
    QVERIFY(form.pixmap().isNull());
    QVERIFY(form.loadFile(good));
    // A file that is no picture fails and keeps the blue picture from before.
    QVERIFY(!form.loadFile(bad));
    QCOMPARE(pixel(form, 10, 10), QColor(Qt::blue));
}

void TestImageViewForm::spoiltPictureIsFetchedAgain_data()
{
    QTest::addColumn<int>("spoil");
    QTest::addRow("half a picture") << 1;
    QTest::addRow("a page of text") << 2;
}

// A picture (an avatar) that came whole by its length but is no picture is
// not kept: once the server answers well, the next load shows it.
void TestImageViewForm::spoiltPictureIsFetchedAgain()
{
    QFETCH(int, spoil);
    // The spoil value also names the path, /spoilt/1.png or /spoilt/2.png.
    const QString url = m_server.url(QStringLiteral("/spoilt/%1.png").arg(spoil));
    ImageViewForm form;
    form.resize(30, 30);
    QSignalSpy finished(&form, &ImageViewForm::loadImageFinished);
    m_spoil = spoil;
    QVERIFY(form.loadUrl(url));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    // The failed first load leaves no pixmap at all.
    QVERIFY(form.pixmap().isNull());

    m_spoil = 0;
    // The same URL loaded again is downloaded afresh and succeeds once the server sends the whole
    // picture.
    QVERIFY(form.loadUrl(url));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(1).at(0).toBool(), true);
    QCOMPARE(pixel(form, 15, 15), QColor(Qt::red));
}

QTEST_MAIN(TestImageViewForm)
#include "tst_imageviewform.moc"
