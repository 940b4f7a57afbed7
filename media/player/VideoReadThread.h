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
class VideoReadThread : public QThread
{
    Q_OBJECT
public:
    explicit VideoReadThread(const QString &key = QString(), QObject *parent = nullptr);
    ~VideoReadThread() override;

    void setKey(const QString &key);
    // sets the stop flag, waits up to 1000 ms, else terminates the thread
    void stop();
    // the receiver of updateGL is done with the bytes
    void frameConsumed();

signals:
    void updateGL(uchar *data, int width, int height);
    void updateHeadImage(uchar *data, int width, int height);

protected:
    void run() override;

private:
    QAtomicInt m_stop {0};
    QAtomicInt m_pending {0};
    QSharedMemory m_memory;
    QString m_key;
    QByteArray m_frame;
};

#endif // VIDEOREADTHREAD_H
