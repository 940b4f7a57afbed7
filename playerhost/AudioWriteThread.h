#ifndef AUDIOWRITETHREAD_H
#define AUDIOWRITETHREAD_H

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

// Streams the library's decoded sound to the main program's audio socket,
// unframed, on its own thread.
class AudioWriteThread : public QThread
{
    Q_OBJECT
public:
    // pending sound beyond this is dropped, oldest first (about 24 s)
    static constexpr int kMaxPending = 4 * 1024 * 1024;

    explicit AudioWriteThread(const QString &serverName, QObject *parent = nullptr);

    // callable from any thread
    void append(const char *data, int length);
    void stop();

protected:
    void run() override;

private:
    QString m_serverName;
    QMutex m_mutex;
    QWaitCondition m_wake;
    QByteArray m_pending;
    bool m_failed = false; // no connection (any more): sound is dropped
    bool m_stop = false;
};

#endif // AUDIOWRITETHREAD_H
