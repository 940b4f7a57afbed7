// The frame reader of the player window: what it accepts from the frame
// segment, and that it always stops within its bound.

#include "VideoFrameHeader.h"
#include "VideoReadThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QtTest>

#include <climits>
#include <cstring>

namespace {

QString uniqueKey()
{
    static int counter = 0;
    return QStringLiteral("MP_MEMORY_vrt%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

QByteArray header(qint32 width, qint32 height, qint32 serial, qint32 length)
{
    const qint32 fields[4] = {width, height, serial, length};
    return QByteArray(reinterpret_cast<const char *>(fields), sizeof fields);
}

QByteArray corpusFile(const char *name)
{
    QFile f(QStringLiteral(KIV_SOURCE_DIR "/fuzz/corpus/frame_header/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// a frame segment as the host makes it, of any size
struct Segment {
    QSharedMemory memory{uniqueKey()};
    bool create(int size) { return memory.create(size); }
    void write(const QByteArray &head)
    {
        memory.lock();
        std::memcpy(memory.data(), head.constData(), size_t(head.size()));
        memory.unlock();
    }
};

// Frames as the test's own thread sees them: the reader emits on its worker
// thread, and a spy must only be filled on the thread that reads it.
class FrameRelay : public QObject
{
    Q_OBJECT
public:
    explicit FrameRelay(VideoReadThread *reader)
    {
        qRegisterMetaType<uchar *>("uchar*");
        connect(reader, &VideoReadThread::updateGL, this, &FrameRelay::onFrame, Qt::QueuedConnection);
    }

signals:
    void frame(int width, int height);

private slots:
    void onFrame(uchar *, int width, int height) { emit frame(width, height); }
};

} // namespace

class TestVideoReadThread : public QObject
{
    Q_OBJECT

private slots:
    void headerChecks_data();
    void headerChecks();
    void smallSegmentIsNotReadPastItsEnd();
    void startStopInTightLoop();
    void stopIsBoundedWhileTheLockIsHeld();
    void finishHandsOutTheLastFrame();
};

void TestVideoReadThread::headerChecks_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("segmentSize");
    QTest::addColumn<qint64>("bytes"); // -1: refused

    const qint64 full = 0xA00000;
    QTest::newRow("a 1080p frame") << header(1920, 1080, 1, 1920 * 1080 * 3) << full << qint64(1920 * 1080 * 3);
    QTest::newRow("overflowing width and height") << corpusFile("videoread_overflow_header.bin") << full << qint64(-1);
    QTest::newRow("negative width and height") << corpusFile("videoread_negative_header.bin") << full << qint64(-1);
    QTest::newRow("product wraps to a small size") << header(1596993870, 2021155679, 1, 0) << full << qint64(-1);
    QTest::newRow("length below the pixels") << header(4, 2, 1, 23) << full << qint64(-1);
    QTest::newRow("1080p in a 64 KiB segment") << header(1920, 1080, 1, 1920 * 1080 * 3) << qint64(65536) << qint64(-1);
    QTest::newRow("exactly filling the segment") << header(10, 10, 1, 300) << qint64(316) << qint64(300);
    QTest::newRow("one byte short") << header(10, 10, 1, 300) << qint64(315) << qint64(-1);
    QTest::newRow("segment smaller than a header") << header(1, 1, 1, 3) << qint64(15) << qint64(-1);
    QTest::newRow("zero width") << header(0, 10, 1, 300) << full << qint64(-1);
    QTest::newRow("largest int32 length") << header(1, 1, 1, INT_MAX) << full << qint64(3);
}

void TestVideoReadThread::headerChecks()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, segmentSize);
    QFETCH(qint64, bytes);
    QCOMPARE(head.size(), VideoFrameHeader::kSize);
    VideoFrameHeader h;
    const bool ok = VideoFrameHeader::read(head.constData(), segmentSize, &h);
    QCOMPARE(ok ? h.bytes : qint64(-1), bytes);
}

void TestVideoReadThread::smallSegmentIsNotReadPastItsEnd()
{
    // a 64 KiB segment whose header claims a 1080p frame: skipped; the next
    // frame that fits is read
    Segment segment;
    QVERIFY(segment.create(64 * 1024));
    segment.write(header(1920, 1080, 1, 1920 * 1080 * 3));
    VideoReadThread reader(segment.memory.key());
    FrameRelay relay(&reader);
    QSignalSpy frames(&relay, &FrameRelay::frame);
    reader.startReading();
    QTest::qWait(200);
    QVERIFY(frames.isEmpty());
    segment.write(header(100, 100, 2, 30000));
    QTRY_COMPARE(frames.size(), 1);
    QCOMPARE(frames.first().at(0).toInt(), 100);
    QVERIFY(reader.stop());
}

void TestVideoReadThread::startStopInTightLoop()
{
    // a stop right after the start is never lost, with or without a segment
    Segment segment;
    QVERIFY(segment.create(0xA00000));
    for (const QString &key : {segment.memory.key(), uniqueKey()}) {
        VideoReadThread reader(key);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 300; ++i) {
            reader.startReading();
            QVERIFY(reader.stop());
            QVERIFY(reader.isFinished());
        }
        QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
    }
}

void TestVideoReadThread::stopIsBoundedWhileTheLockIsHeld()
{
    // the writer holds the segment's lock: the reader blocks on it, stop()
    // returns within its bound, and the retired reader ends once the lock is
    // free
    Segment segment;
    QVERIFY(segment.create(0xA00000));
    QVERIFY(segment.memory.lock());
    QPointer<VideoReadThread> reader = new VideoReadThread(segment.memory.key());
    reader->startReading();
    QTest::qWait(100); // attached, waiting for the lock
    QElapsedTimer clock;
    clock.start();
    const bool stopped = reader->stop(200);
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(!stopped);
    reader->deleteWhenFinished();
    QVERIFY(reader);
    QTest::qWait(300);
    segment.memory.unlock();
    QTRY_VERIFY_WITH_TIMEOUT(!reader, 10000);
}

// The host's last frame is written just before it reports the end of the
// media: asked to finish then, the reader still hands that frame out (once
// the one handed out before it is consumed) and ends by itself.
void TestVideoReadThread::finishHandsOutTheLastFrame()
{
    Segment segment;
    QVERIFY(segment.create(0xA00000));
    segment.write(header(10, 10, 1, 300));
    VideoReadThread reader(segment.memory.key());
    FrameRelay relay(&reader);
    QSignalSpy frames(&relay, &FrameRelay::frame);
    reader.startReading();
    QTRY_COMPARE(frames.size(), 1);
    // written and the finish asked for under the segment's lock: the reader
    // cannot have looked at the last frame before
    QVERIFY(segment.memory.lock());
    const QByteArray last = header(20, 20, 2, 1200);
    std::memcpy(segment.memory.data(), last.constData(), size_t(last.size()));
    reader.finishReading();
    segment.memory.unlock();
    // the first frame is not consumed yet: the reader waits for it
    QTest::qWait(100);
    QVERIFY(reader.isRunning());
    QCOMPARE(frames.size(), 1);
    reader.frameConsumed();
    QTRY_COMPARE(frames.size(), 2);
    QCOMPARE(frames.last().at(0).toInt(), 20);
    QTRY_VERIFY(reader.isFinished());
}

QTEST_GUILESS_MAIN(TestVideoReadThread)
#include "tst_videoreadthread.moc"
