#include "PictureLoader.h"

#include "FileCache.h"
#include "PictureDecoder.h"
#include "PictureFetcher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QUrl>

PictureLoader *PictureLoader::instance()
{
    static QPointer<PictureLoader> self;
    if (!self)
        self = new PictureLoader(nullptr, QCoreApplication::instance());
    return self;
}

PictureLoader::PictureLoader(FileCache *files, QObject *parent)
    : QObject(parent)
    , m_files(files ? files : FileCache::instance())
    , m_thread(new QThread)
    , m_decoder(new PictureDecoder)
    , m_fetcher(new PictureFetcher)
    , m_pictures(cacheKiB)
{
    m_thread->setObjectName(QStringLiteral("PictureLoader"));
    m_decoder->moveToThread(m_thread);
    m_fetcher->moveToThread(m_thread);
    // The thread's objects go on the thread as it ends (the fetcher's
    // downloads with them), then the thread itself.
    connect(m_thread, &QThread::finished, m_decoder, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_fetcher, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    connect(this, &PictureLoader::decodeRequested, m_decoder, &PictureDecoder::decode);
    connect(m_decoder, &PictureDecoder::decoded, this, &PictureLoader::onDecoded);
    connect(this, &PictureLoader::downloadRequested, m_fetcher, &PictureFetcher::fetch);
    connect(m_fetcher, &PictureFetcher::fetched, this, &PictureLoader::onDownloadDone);
    m_thread->start(QThread::LowPriority);
}

PictureLoader::~PictureLoader()
{
    // The thread leaves its event loop after the event it is in (a picture
    // being read); what was asked of it and not begun is dropped.
    m_thread->quit();
    if (QCoreApplication::closingDown()) {
        // The application is going (no event loop will delete the thread):
        // the thread ends before Qt does.
        m_thread->wait();
        delete m_thread;
    }
    qDeleteAll(m_jobs);
}

QString PictureLoader::keyOf(const QString &url, const QSize &box)
{
    return QStringLiteral("%1x%2 ").arg(box.width()).arg(box.height()) + url;
}

bool PictureLoader::canFetch(const QString &url)
{
    const QUrl parsed(url);
    return !url.isEmpty() && parsed.isValid() && !parsed.isRelative();
}

QPixmap PictureLoader::request(const QString &url, const QSize &box)
{
    if (!canFetch(url) || !m_files)
        return QPixmap();
    const QString key = keyOf(url, box);
    if (const QPixmap *kept = m_pictures.object(key))
        return *kept;
    Job *job = m_jobs.value(key);
    if (!job) {
        job = new Job;
        job->url = url;
        job->box = box;
        job->key = key;
        m_jobs.insert(key, job);
        m_queue.append(job);
    }
    ++job->waiting;
    // The file checks and downloads start in the next turn of the event
    // loop, once for every request made meanwhile: a list's cards are built
    // and painted without them.
    if (!m_schedulePosted) {
        m_schedulePosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_schedulePosted = false;
                schedule();
            },
            Qt::QueuedConnection);
    }
    return QPixmap();
}

void PictureLoader::cancel(const QString &url, const QSize &box)
{
    Job *job = m_jobs.value(keyOf(url, box));
    if (!job || job->waiting <= 0)
        return;
    // A picture being read is kept when it comes; the rest is dropped (a
    // download keeps running and fills the file cache).
    if (--job->waiting > 0 || job->stage == Stage::Reading)
        return;
    m_queue.removeOne(job);
    m_jobs.remove(job->key);
    delete job;
}

void PictureLoader::prefer(const QStringList &urls)
{
    QList<Job *> front;
    for (const QString &url : urls) {
        for (Job *job : qAsConst(m_queue)) {
            if (job->url == url && !front.contains(job))
                front.append(job);
        }
    }
    if (front.isEmpty())
        return;
    QList<Job *> rest;
    for (Job *job : qAsConst(m_queue)) {
        if (!front.contains(job))
            rest.append(job);
    }
    m_queue = front + rest;
    schedule();
}

void PictureLoader::schedule()
{
    for (Job *job : qAsConst(m_queue)) {
        const bool canRead = m_reading < decodesAtOnce;
        const bool canDownload = m_downloads.size() < downloadsAtOnce;
        if (!canRead && !canDownload)
            return;
        if (job->stage == Stage::Read && canRead) {
            const QString path = m_files->filePath(job->url);
            if (!path.isEmpty() && QFileInfo(path).isFile()) {
                job->stage = Stage::Reading;
                ++m_reading;
                emit decodeRequested(job->key, path, job->box);
                continue;
            }
            job->stage = Stage::Download;
        }
        if (job->stage == Stage::Download) {
            if (!m_downloads.contains(job->url) && !m_backoff.mayFetch(job->url)) {
                // It failed a short while ago: answered without asking the
                // server again before its back-off ends.
                job->stage = Stage::Refused;
                QMetaObject::invokeMethod(this, &PictureLoader::refuseWaiting, Qt::QueuedConnection);
                continue;
            }
            if (m_downloads.contains(job->url)) {
                job->stage = Stage::Downloading;
            } else if (canDownload) {
                job->stage = Stage::Downloading;
                startDownload(job->url);
            }
        }
    }
}

void PictureLoader::startDownload(const QString &url)
{
    m_downloads.insert(url);
    const QString path = m_files->preparePath(url);
    if (path.isEmpty()) {
        // Answered once back in the event loop, as every download is.
        QMetaObject::invokeMethod(
            this, [this, url] { onDownloadDone(url, false); }, Qt::QueuedConnection);
        return;
    }
    emit downloadRequested(url, path);
}

void PictureLoader::onDownloadDone(const QString &url, bool ok)
{
    if (!m_downloads.remove(url))
        return;
    if (!ok)
        m_backoff.failed(url);
    const QList<Job *> jobs = m_queue;
    for (Job *job : jobs) {
        if (job->url != url || job->stage != Stage::Downloading)
            continue;
        if (ok) {
            job->stage = Stage::Read;
            job->downloaded = true;
        } else {
            finish(job, QPixmap());
        }
    }
    schedule();
}

void PictureLoader::onDecoded(const QString &key, const QImage &image)
{
    --m_reading;
    Job *job = m_jobs.value(key);
    if (job && job->stage == Stage::Reading) {
        if (!image.isNull()) {
            m_backoff.succeeded(job->url);
            finish(job, QPixmap::fromImage(image));
        } else if (!job->downloaded) {
            // The file in the cache is no picture (any more): fetch it again.
            job->stage = Stage::Download;
            if (job->waiting <= 0)
                finish(job, QPixmap());
        } else {
            // Fetched but no picture: not fetched again before its back-off ends.
            m_backoff.failed(job->url);
            finish(job, QPixmap());
        }
    }
    schedule();
}

void PictureLoader::refuseWaiting()
{
    const QList<Job *> jobs = m_queue;
    for (Job *job : jobs) {
        if (job->stage == Stage::Refused)
            finish(job, QPixmap());
    }
}

void PictureLoader::finish(Job *job, const QPixmap &pixmap)
{
    m_queue.removeOne(job);
    m_jobs.remove(job->key);
    const QString url = job->url;
    const QSize box = job->box;
    const bool wanted = job->waiting > 0;
    delete job;
    if (pixmap.isNull()) {
        if (wanted)
            emit pictureFailed(url, box);
        return;
    }
    const int cost = qMax(1, int(qint64(pixmap.width()) * pixmap.height() * pixmap.depth() / 8 / 1024));
    m_pictures.insert(keyOf(url, box), new QPixmap(pixmap), cost);
    emit pictureReady(url, box, pixmap);
}
