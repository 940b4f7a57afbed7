#include "AVCodecThread.h"

#include "AVEncoder.h"

#include <QDeadlineTimer>
#include <QSet>

#include <mutex>

namespace {

// the workers not yet deleted
std::mutex workersMutex;
QSet<AVCodecThread *> &workers()
{
    static QSet<AVCodecThread *> set;
    return set;
}

} // namespace

AVCodecThread::AVCodecThread(AVEncoder *encoder)
    : m_encoder(encoder)
{
    setObjectName(QStringLiteral("AVCodecThread"));
    m_encoder->addRef();
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    std::lock_guard<std::mutex> lock(workersMutex);
    workers().insert(this);
}

AVCodecThread::~AVCodecThread()
{
    {
        std::lock_guard<std::mutex> lock(workersMutex);
        workers().remove(this);
    }
    m_encoder->release();
}

bool AVCodecThread::waitForAll(int timeoutMs)
{
    // Workers are deleted on the thread that made them, through its event
    // loop; while the caller (that thread) waits here, none goes away.
    QDeadlineTimer deadline(timeoutMs);
    QList<AVCodecThread *> running;
    {
        std::lock_guard<std::mutex> lock(workersMutex);
        running = workers().values();
    }
    bool all = true;
    for (AVCodecThread *worker : running)
        all = worker->wait(deadline) && all;
    return all;
}

void AVCodecThread::run()
{
    m_encoder->run();
}
