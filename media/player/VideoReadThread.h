#ifndef VIDEOREADTHREAD_H
#define VIDEOREADTHREAD_H

#include <QAtomicInt>
#include <QByteArray>
#include <QSharedMemory>
#include <QString>
#include <QThread>

// Polls the player host's frame segment every 15 ms and hands each new frame
// (RGB888, rows tightly packed) to the main thread.
//
// The bytes handed out with updateGL stay untouched until frameConsumed() is
// called: until then newer frames are left in the segment (the newest one is
// read afterwards).
//
// Stopping is cooperative: the loop checks its stop flag between polls. The
// segment's lock belongs to the host, which may hold it for long; stop()
// therefore waits a bounded time and reports whether the loop has ended. A
// loop still waiting for the lock ends by itself once the lock is free.
class VideoReadThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kStopWaitMs = 1000;

    explicit VideoReadThread(const QString &key = QString(), QObject *parent = nullptr);
    // waits for the loop (a reader that may still be running is to be
    // retired with deleteWhenFinished() instead of deleted)
    ~VideoReadThread() override;

    void setKey(const QString &key);
    // clears the stop flag and starts the loop (use instead of start())
    void startReading();
    // sets the stop flag and waits up to waitMs; true when the loop has ended
    bool stop(int waitMs = kStopWaitMs);
    // Ends the loop after one more look at the segment, without waiting:
    // a frame the host wrote before it reported the end of the media, not
    // read yet, is still handed out (once the frame handed out before it is
    // consumed).
    void finishReading();
    // stops, and deletes this reader once its loop has ended (at once when it
    // is not running); frames it still reads are no longer handed out
    void deleteWhenFinished();
    // the receiver of updateGL is done with the bytes
    void frameConsumed();

signals:
    void updateGL(uchar *data, int width, int height);
    void updateHeadImage(uchar *data, int width, int height);

protected:
    void run() override;

private:
    QAtomicInt m_stop {0};
    QAtomicInt m_finish {0};
    QAtomicInt m_pending {0};
    QSharedMemory m_memory;
    QString m_key;
    QByteArray m_frame;
};

#endif // VIDEOREADTHREAD_H
