#ifndef AVCODECTHREAD_H
#define AVCODECTHREAD_H

#include <QThread>

class AVEncoder;

// The worker thread of one recording: runs the encoder's loop while holding a
// reference to it. It deletes itself once its finished() signal has arrived
// in the thread that created it.
class AVCodecThread : public QThread
{
    Q_OBJECT
public:
    explicit AVCodecThread(AVEncoder *encoder);
    ~AVCodecThread() override;

    // Waits for every worker that has not finished yet, at most timeoutMs in
    // all; false when one was still running then.
    static bool waitForAll(int timeoutMs);

protected:
    void run() override;

private:
    AVEncoder *m_encoder;
};

#endif // AVCODECTHREAD_H
