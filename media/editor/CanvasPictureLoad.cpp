#include "CanvasPictureLoad.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <pthread.h>

// What the worker and the load share: the worker only reads the stop and
// writes the progress; the load itself is looked at on its own thread only.
struct CanvasPictureLoad::Shared
{
    std::atomic_bool stop{false};
    std::atomic_int progress{0};
    QPointer<CanvasPictureLoad> load;
};

CanvasPictureLoad::CanvasPictureLoad(const QString &path, const QSize &room, QObject *parent)
    : QObject(parent), m_path(path), m_shared(std::make_shared<Shared>())
{
    qRegisterMetaType<CanvasPicture::Result>();
    m_shared->load = this;
    std::shared_ptr<Shared> shared = m_shared;
    QObject *home = QCoreApplication::instance();
    QThreadPool::globalInstance()->start([shared, path, room, home]() {
        // a pooled thread goes by the work it does for the while
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        pthread_setname_np(pthread_self(), "kiv-picture");
        CanvasPicture::Result picture = CanvasPicture::decode(path, room, &shared->stop, &shared->progress);
        pthread_setname_np(pthread_self(), name);
        if (shared->stop.load())
            return;
        // back on the thread of the application object, where the load
        // lives; it may have gone meanwhile
        QMetaObject::invokeMethod(
            home,
            [shared, picture]() {
                CanvasPictureLoad *load = shared->load.data();
                if (!load || shared->stop.load())
                    return;
                emit load->finished(picture);
            },
            Qt::QueuedConnection);
    });
}

CanvasPictureLoad::~CanvasPictureLoad()
{
    stop();
}

void CanvasPictureLoad::stop()
{
    m_shared->stop.store(true);
}

int CanvasPictureLoad::progress() const
{
    return m_shared->progress.load();
}
