#include "FileCache.h"
#include "HttpFixture.h"
#include "PictureDecoder.h"
#include "PictureLoader.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG file whose header claims width x height pixels.
QByteArray pngClaiming(int width, int height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage(4, 4, QImage::Format_ARGB32).save(&buffer, "PNG");
    // Signature (8), IHDR length (4), "IHDR" (4), width, height ...
    const auto put = [&bytes](int at, quint32 value) {
        const quint32 big = qToBigEndian(value);
        bytes.replace(at, int(sizeof big), reinterpret_cast<const char *>(&big), int(sizeof big));
    };
    put(16, quint32(width));
    put(20, quint32(height));
    put(29, crc32(bytes.mid(12, 17)));
    return bytes;
}

QStringList filesUnder(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

class TstPictureLoader : public QObject
{
    Q_OBJECT

private:
    HttpFixture m_server;
    // Holds the "/held/" downloads; a new one for every test.
    std::shared_ptr<HttpGate> m_gate;
    int m_requestsBefore = 0;
    QByteArray m_photo;
    QByteArray m_small;
    QByteArray m_broken;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FileCache> m_files;
    std::unique_ptr<PictureLoader> m_loader;
    // "/cut/" answers end half-way while it is set
    std::atomic<bool> m_cut{true};

    // Deletes the loader and waits until its thread has ended and gone.
    bool dropLoader()
    {
        if (!m_loader)
            return true;
        const QPointer<QThread> thread = m_loader->workerThread();
        QElapsedTimer took;
        took.start();
        m_loader.reset();
        // nothing waited for the thread
        if (took.elapsed() > 1000)
            return false;
        for (took.restart(); thread && took.elapsed() < 20000;)
            QTest::qWait(20);
        return !thread;
    }

    QString url(const QString &path) const { return m_server.url(path); }
    std::shared_ptr<HttpGate> gate() const { return std::atomic_load(&m_gate); }
    // The requests of this test.
    int requestCount() const { return m_server.requestCount() - m_requestsBefore; }
    QStringList requestedPaths() const
    {
        QStringList paths;
        for (const HttpFixture::Request &r : m_server.requests().mid(m_requestsBefore))
            paths << r.path;
        return paths;
    }

private slots:
    void initTestCase()
    {
        m_photo = jpeg(4032, 3024);
        m_small = jpeg(100, 80);
        m_broken = pngClaiming(30000, 30000);
        QVERIFY(QImage::fromData(m_broken).isNull());
        m_server.get(R"(/photo/(\d+)\.jpg)", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(m_photo.toStdString(), "image/jpeg");
        });
        m_server.get(R"(/held/(\d+)\.jpg)", [this](const httplib::Request &, httplib::Response &res) {
            gate()->wait();
            res.set_content(m_small.toStdString(), "image/jpeg");
        });
        m_server.get("/small.jpg", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(m_small.toStdString(), "image/jpeg");
        });
        m_server.get("/huge.png", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(m_broken.toStdString(), "image/png");
        });
        // half the photo with its whole length announced, then the end of
        // the connection, while m_cut is set; the whole photo after
        m_server.get(R"(/cut/(\d+)\.jpg)", [this](const httplib::Request &, httplib::Response &res) {
            const std::string content = m_photo.toStdString();
            const size_t sent = m_cut ? content.size() / 2 : content.size();
            res.set_content_provider(content.size(), "image/jpeg",
                                     [content, sent](size_t offset, size_t, httplib::DataSink &sink) {
                                         if (offset >= sent)
                                             return false;
                                         return sink.write(content.data() + offset, std::min(sent - offset, size_t(65536)));
                                     });
        });
        // the first half of the photo sent as the whole, with its own
        // length, while m_cut is set; the whole photo after
        m_server.get(R"(/short/(\d+)\.jpg)", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(m_cut ? m_photo.left(m_photo.size() / 2).toStdString() : m_photo.toStdString(),
                            "image/jpeg");
        });
        // half the photo, then held until the test lets the rest go
        m_server.get(R"(/slow/(\d+)\.jpg)", [this](const httplib::Request &, httplib::Response &res) {
            const std::string content = m_photo.toStdString();
            res.set_content_provider(content.size(), "image/jpeg",
                                     [this, content](size_t offset, size_t, httplib::DataSink &sink) {
                                         const size_t half = content.size() / 2;
                                         if (offset < half)
                                             return sink.write(content.data() + offset, half - offset);
                                         gate()->wait();
                                         return sink.write(content.data() + offset, content.size() - offset);
                                     });
        });
        m_server.get("/missing.jpg", [](const httplib::Request &, httplib::Response &res) { res.status = 404; });
        m_server.filler("/stream.jpg");
        QVERIFY(m_server.start());
    }

    void init()
    {
        std::atomic_store(&m_gate, std::make_shared<HttpGate>());
        m_requestsBefore = m_server.requestCount();
        m_dir = std::make_unique<QTemporaryDir>();
        m_files = std::make_unique<FileCache>(m_dir->path());
        m_loader = std::make_unique<PictureLoader>(m_files.get());
    }

    void cleanup()
    {
        gate()->open();
        QVERIFY(dropLoader());
        m_cut = true;
        m_files.reset();
        m_dir.reset();
    }

    void photoIsReadAtTheBoxSize_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("size");
        QTest::newRow("camera photo") << "/photo/1.jpg" << QSize(320, 128) << QSize(320, 128);
        QTest::newRow("wide card") << "/photo/2.jpg" << QSize(512, 192) << QSize(512, 192);
        QTest::newRow("picture smaller than the box") << "/small.jpg" << QSize(320, 128) << QSize(100, 80);
        // a width only: the picture's own proportions
        QTest::newRow("camera photo at a width") << "/photo/3.jpg" << QSize(640, 0) << QSize(640, 480);
        QTest::newRow("picture narrower than the width") << "/small.jpg" << QSize(640, 0) << QSize(100, 80);
    }

    void photoIsReadAtTheBoxSize()
    {
        QFETCH(QString, path);
        QFETCH(QSize, box);
        QFETCH(QSize, size);
        QSignalSpy ready(m_loader.get(), &PictureLoader::pictureReady);
        QVERIFY(m_loader->request(url(path), box).isNull());
        QVERIFY(ready.wait(20000));
        QCOMPARE(ready.at(0).at(0).toString(), url(path));
        QCOMPARE(ready.at(0).at(1).toSize(), box);
        QCOMPARE(ready.at(0).at(2).value<QPixmap>().size(), size);
        // Kept: asked again, it is there at once, without a request.
        const int requests = requestCount();
        QCOMPARE(m_loader->request(url(path), box).size(), size);
        QCOMPARE(requestCount(), requests);
        QCOMPARE(m_loader->pendingCount(), 0);
        QVERIFY(QFile::exists(m_files->filePath(url(path))));
    }

    // A request looks nothing up and starts nothing itself (a list's cards are
    // built without it): the file in the cache or the download is seen to
    // in the next turn of the event loop.
    void aRequestWaitsForTheEventLoop()
    {
        const QSize box(320, 128);
        const QString address = url(QStringLiteral("/photo/1.jpg"));
        QSignalSpy reads(m_loader.get(), &PictureLoader::decodeRequested);
        QSignalSpy ready(m_loader.get(), &PictureLoader::pictureReady);
        QVERIFY(m_loader->request(address, box).isNull());
        QCOMPARE(m_loader->downloadsRunning(), 0);
        QCOMPARE(reads.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 20000);
        QCOMPARE(requestCount(), 1);

        // Now in the file cache, not in memory.
        m_loader->clearMemory();
        reads.clear();
        QVERIFY(m_loader->request(address, box).isNull());
        QCOMPARE(reads.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, 20000);
        QCOMPARE(reads.size(), 1);
        QCOMPARE(requestCount(), 1);
    }

    void aFewAtATimeAndThoseInViewFirst()
    {
        QSignalSpy ready(m_loader.get(), &PictureLoader::pictureReady);
        const QSize box(320, 128);
        for (int i = 0; i < 8; ++i)
            m_loader->request(url(QStringLiteral("/held/%1.jpg").arg(i)), box);
        QTRY_COMPARE_WITH_TIMEOUT(gate()->waiting(), PictureLoader::downloadsAtOnce, 20000);
        QTest::qWait(100);
        QCOMPARE(gate()->waiting(), PictureLoader::downloadsAtOnce);
        QCOMPARE(m_loader->downloadsRunning(), PictureLoader::downloadsAtOnce);
        // The rows now in view want 6 and 7.
        m_loader->prefer({url(QStringLiteral("/held/7.jpg")), url(QStringLiteral("/held/6.jpg"))});
        gate()->releaseOne();
        QTRY_COMPARE_WITH_TIMEOUT(requestCount(), 4, 20000);
        QCOMPARE(requestedPaths().at(3), QStringLiteral("/held/7.jpg"));
        gate()->releaseOne();
        QTRY_COMPARE_WITH_TIMEOUT(requestCount(), 5, 20000);
        QCOMPARE(requestedPaths().at(4), QStringLiteral("/held/6.jpg"));
        gate()->open();
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 8, 20000);
        QCOMPARE(m_loader->pendingCount(), 0);
    }

    void withdrawnRequestsAreNeverFetched()
    {
        const QSize box(320, 128);
        for (int i = 0; i < 6; ++i)
            m_loader->request(url(QStringLiteral("/held/%1.jpg").arg(i)), box);
        QTRY_COMPARE_WITH_TIMEOUT(gate()->waiting(), PictureLoader::downloadsAtOnce, 20000);
        // Rows scrolled far away: their pictures are no longer wanted.
        m_loader->cancel(url(QStringLiteral("/held/4.jpg")), box);
        m_loader->cancel(url(QStringLiteral("/held/5.jpg")), box);
        QSignalSpy ready(m_loader.get(), &PictureLoader::pictureReady);
        gate()->open();
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 4, 20000);
        QTest::qWait(200);
        QCOMPARE(requestCount(), 4);
        QVERIFY(!requestedPaths().contains(QStringLiteral("/held/4.jpg")));
        QCOMPARE(m_loader->pendingCount(), 0);
    }

    void twoBoxesOfOnePictureDownloadItOnce()
    {
        QSignalSpy ready(m_loader.get(), &PictureLoader::pictureReady);
        m_loader->request(url(QStringLiteral("/photo/3.jpg")), QSize(320, 128));
        m_loader->request(url(QStringLiteral("/photo/3.jpg")), QSize(512, 128));
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, 20000);
        QCOMPARE(requestCount(), 1);
    }

    void failedDownloadLeavesNothingBehind()
    {
        QSignalSpy failed(m_loader.get(), &PictureLoader::pictureFailed);
        m_loader->request(url(QStringLiteral("/missing.jpg")), QSize(320, 128));
        QVERIFY(failed.wait(20000));
        QCOMPARE(failed.at(0).at(0).toString(), url(QStringLiteral("/missing.jpg")));
        QCOMPARE(filesUnder(m_dir->path()), QStringList());
        QCOMPARE(m_loader->pendingCount(), 0);
    }

    void cachedFileThatIsNoPictureIsFetchedAgain()
    {
        const QString small = url(QStringLiteral("/small.jpg"));
        QVERIFY(m_files->save(small, "not a picture"));
        QSignalSpy ready(m_loader.get(), &PictureLoader::pictureReady);
        m_loader->request(small, QSize(320, 128));
        QVERIFY(ready.wait(20000));
        QCOMPARE(requestCount(), 1);
        QCOMPARE(QImage(m_files->filePath(small)).size(), QSize(100, 80));
    }

    void pictureClaimingTooManyPixelsIsRefused()
    {
        QSignalSpy failed(m_loader.get(), &PictureLoader::pictureFailed);
        m_loader->request(url(QStringLiteral("/huge.png")), QSize(320, 128));
        QVERIFY(failed.wait(20000));
        QCOMPARE(requestCount(), 1);
        // Read directly, it is refused too.
        PictureDecoder decoder;
        QSignalSpy decoded(&decoder, &PictureDecoder::decoded);
        decoder.decode(QStringLiteral("k"), m_files->filePath(url(QStringLiteral("/huge.png"))), QSize(320, 128));
        QVERIFY(decoded.at(0).at(1).value<QImage>().isNull());
    }

    void failedPictureWaitsItsBackoff_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("streams without end") << QStringLiteral("/stream.jpg?bytes=%1&chunked=1").arg(1LL << 40);
        QTest::newRow("announced beyond the bound") << QStringLiteral("/stream.jpg?bytes=%1").arg(21 * 1024 * 1024);
        QTest::newRow("missing") << QStringLiteral("/missing.jpg");
        QTest::newRow("no picture") << QStringLiteral("/huge.png");
    }

    // A list refresh asks for every picture not shown yet: one that failed is
    // asked of the server again only after its back-off (1, 5, 30 minutes).
    void failedPictureWaitsItsBackoff()
    {
        QFETCH(QString, path);
        qint64 now = 1000;
        m_loader->backoff().setClock([&now] { return now; });
        QSignalSpy failed(m_loader.get(), &PictureLoader::pictureFailed);
        const QSize box(320, 128);
        auto poll = [&](qint64 later) {
            now += later;
            const int before = failed.size();
            QVERIFY(m_loader->request(url(path), box).isNull());
            QTRY_COMPARE_WITH_TIMEOUT(failed.size(), before + 1, 60000);
            QCOMPARE(failed.last().at(0).toString(), url(path));
            QCOMPARE(m_loader->pendingCount(), 0);
        };
        const int minute = 60 * 1000;
        const struct {
            qint64 later;
            int requests;
        } polls[] = {{0, 1}, {10000, 1}, {10000, 1}, {10000, 1}, // the first minute
                     {minute, 2}, {10000, 2}, {2 * minute, 2},      // then five
                     {3 * minute, 3}, {10 * minute, 3}, {21 * minute, 4}, {29 * minute, 4},
                     {2 * minute, 5}};
        for (const auto &p : polls) {
            poll(p.later);
            QCOMPARE(requestCount(), p.requests);
        }
        QVERIFY(filesUnder(m_dir->path()).size() <= 1);
    }

    void urlsThatAreNoAddressAreNotFetched_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << QString();
        QTest::newRow("relative") << "media/q01.png";
        QTest::newRow("not a URL") << "http://[::1";
    }

    void urlsThatAreNoAddressAreNotFetched()
    {
        QFETCH(QString, address);
        QVERIFY(!PictureLoader::canFetch(address));
        QVERIFY(m_loader->request(address, QSize(320, 128)).isNull());
        QCOMPARE(m_loader->pendingCount(), 0);
    }

    void downloadsAndReadsRunOnAThreadOfItsOwn()
    {
        QThread *thread = m_loader->workerThread();
        QVERIFY(thread && thread->isRunning() && thread != QThread::currentThread());
        QCOMPARE(thread->objectName(), QStringLiteral("PictureLoader"));
        // Stopped and gone after its loader, without being waited for.
        QVERIFY(dropLoader());
    }

    // A camera photo is downloaded into the cache by the loader's thread
    // while the GUI thread is busy (it reads no chunk of it), then shown at
    // its box's size.
    void photoDownloadsWhileTheGuiThreadIsBusy()
    {
        const QString address = url(QStringLiteral("/photo/7.jpg"));
        const QSize box(320, 128);
        QSignalSpy ready(m_loader.get(), &PictureLoader::pictureReady);
        QVERIFY(m_loader->request(address, box).isNull());
        QTRY_COMPARE_WITH_TIMEOUT(m_loader->downloadsRunning(), 1, 20000);
        // the GUI thread turns no event loop until the photo is in the cache
        const QString path = m_files->filePath(address);
        QElapsedTimer waited;
        waited.start();
        while (QFileInfo(path).size() != m_photo.size() && waited.elapsed() < 30000)
            QThread::msleep(10);
        QCOMPARE(QFileInfo(path).size(), qint64(m_photo.size()));
        QVERIFY(ready.isEmpty());
        QVERIFY(ready.wait(20000));
        QCOMPARE(ready.at(0).at(2).value<QPixmap>().size(), box);
        QCOMPARE(requestCount(), 1);
        QCOMPARE(filesUnder(m_dir->path()), QStringList{path});
    }

    // A download cut half-way leaves no file in the cache: the picture is
    // not shown from half a file later, and once the server answers whole
    // (after the back-off) the whole picture is shown.
    void cutDownloadLeavesNoFileShownLater()
    {
        qint64 now = 1000;
        m_loader->backoff().setClock([&now] { return now; });
        const QString address = url(QStringLiteral("/cut/1.jpg"));
        const QSize box(640, 0);
        QSignalSpy failed(m_loader.get(), &PictureLoader::pictureFailed);
        QSignalSpy ready(m_loader.get(), &PictureLoader::pictureReady);
        m_loader->request(address, box);
        QVERIFY(failed.wait(30000));
        QCOMPARE(filesUnder(m_dir->path()), QStringList());
        QVERIFY(ready.isEmpty());
        // Asked again at once (its back-off runs): no half picture either.
        m_loader->request(address, box);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, 20000);
        QVERIFY(ready.isEmpty());

        m_cut = false;
        now += 2 * 60 * 1000;
        m_loader->request(address, box);
        QVERIFY(ready.wait(30000));
        const QImage shown = ready.at(0).at(2).value<QPixmap>().toImage();
        QCOMPARE(shown.size(), QSize(640, 480));
        // the bottom right of the gradient is yellow, not the grey of a
        // picture read from half its file
        const QColor corner = shown.pixelColor(shown.width() - 4, shown.height() - 4);
        QVERIFY2(corner.red() > 200 && corner.green() > 200 && corner.blue() < 80, qPrintable(corner.name()));
        QCOMPARE(filesUnder(m_dir->path()), QStringList{m_files->filePath(address)});
    }

    // A school that sends the first half of a photo as the whole (its own
    // length, no error): the half is never shown as a picture with grey
    // rows, and once the school sends it whole it is shown whole.
    void photoSentShortAsWholeIsNotShown()
    {
        qint64 now = 1000;
        m_loader->backoff().setClock([&now] { return now; });
        const QString address = url(QStringLiteral("/short/1.jpg"));
        const QSize box(640, 0);
        QSignalSpy failed(m_loader.get(), &PictureLoader::pictureFailed);
        QSignalSpy ready(m_loader.get(), &PictureLoader::pictureReady);
        m_loader->request(address, box);
        QVERIFY(failed.wait(30000));
        QVERIFY(ready.isEmpty());

        m_cut = false;
        now += 2 * 60 * 1000;
        m_loader->request(address, box);
        QVERIFY(ready.wait(30000));
        const QImage shown = ready.at(0).at(2).value<QPixmap>().toImage();
        const QColor corner = shown.pixelColor(shown.width() - 4, shown.height() - 4);
        QVERIFY2(corner.red() > 200 && corner.green() > 200 && corner.blue() < 80, qPrintable(corner.name()));
    }

    // A JPEG ends short when its last scan has no end marker after it; a
    // thumbnail's end marker before the scans does not make it whole, and
    // bytes after the end marker do not make it short.
    void jpegEndingShort_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("endsShort");
        const QByteArray whole = jpeg(400, 300);
        QTest::newRow("whole") << whole << false;
        QTest::newRow("whole, with bytes after its end") << whole + QByteArray(300, '\0') << false;
        QTest::newRow("without its end marker") << whole.left(whole.size() - 2) << true;
        QTest::newRow("half") << whole.left(whole.size() / 2) << true;
        // a thumbnail (with its own end marker) before the scans of a half
        QByteArray thumbnailFirst = whole.left(whole.size() / 2);
        thumbnailFirst.insert(2, QByteArray("\xFF\xE1\x00\x06\xFF\xD9\xFF\xD9", 8));
        QTest::newRow("half, a thumbnail's end marker first") << thumbnailFirst << true;
        QTest::newRow("only its head") << whole.left(3) << true;
        QTest::newRow("a PNG") << pngClaiming(4, 4) << false;
    }
    void jpegEndingShort()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, endsShort);
        const QString path = m_dir->filePath(QStringLiteral("picture"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        QCOMPARE(PictureDecoder::endsShort(path), endsShort);
    }

    // The loader goes while a download is half-way: nothing waits for it,
    // its thread ends and goes, the partial file is removed, and a loader
    // made later downloads the picture whole.
    void loaderDeletedWhileADownloadRuns()
    {
        const QString address = url(QStringLiteral("/slow/1.jpg"));
        const QSize box(640, 0);
        m_loader->request(address, box);
        // half of it written beside its place in the cache
        const QString temp = m_files->filePath(address) + QStringLiteral(".temp");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(temp).size() >= m_photo.size() / 2, 30000);
        QCOMPARE(gate()->waiting(), 1);
        QVERIFY(dropLoader());
        QCOMPARE(filesUnder(m_dir->path()), QStringList());
        gate()->open();

        m_loader = std::make_unique<PictureLoader>(m_files.get());
        QSignalSpy ready(m_loader.get(), &PictureLoader::pictureReady);
        m_loader->request(address, box);
        QVERIFY(ready.wait(30000));
        QCOMPARE(ready.at(0).at(2).value<QPixmap>().size(), QSize(640, 480));
        QCOMPARE(filesUnder(m_dir->path()), QStringList{m_files->filePath(address)});
    }
};

QTEST_MAIN(TstPictureLoader)
#include "tst_pictureloader.moc"
