#include "PictureLoader.h"

#include "FileCache.h"
#include "FileDownloader.h"
#include "PictureDecoder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>
#include <QUrl>

namespace {
const char kTempSuffix[] = ".temp";
} // namespace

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
    , m_network(new QNetworkAccessManager(this))
    , m_thread(new QThread(this))
    , m_decoder(new PictureDecoder)
    , m_pictures(cacheKiB)
{
    m_thread->setObjectName(QStringLiteral("PictureDecoder"));
    m_decoder->moveToThread(m_thread);
    connect(this, &PictureLoader::decodeRequested, m_decoder, &PictureDecoder::decode);
    connect(m_decoder, &PictureDecoder::decoded, this, &PictureLoader::onDecoded);
    m_thread->start(QThread::LowPriority);
}

PictureLoader::~PictureLoader()
{
    m_thread->quit();
    m_thread->wait();
    delete m_decoder;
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
    const QString path = m_files->preparePath(url);
    auto *download = new FileDownloader(m_network, this);
    m_downloads.insert(url, download);
    connect(download, &FileDownloader::result, this,
            [this, download, url](bool ok, const QString &) { onDownloadDone(download, url, ok); });
    if (path.isEmpty()) {
        // Answered once back in the event loop, as every download is.
        QMetaObject::invokeMethod(
            this, [this, download, url] { onDownloadDone(download, url, false); }, Qt::QueuedConnection);
        return;
    }
    download->setUrl(url);
    download->setFilePath(path + QLatin1String(kTempSuffix));
    download->start();
}

void PictureLoader::onDownloadDone(FileDownloader *download, const QString &url, bool ok)
{
    if (m_downloads.value(url) != download)
        return;
    m_downloads.remove(url);
    download->deleteLater();
    if (ok)
        ok = download->finishFile();
    if (!ok) {
        m_backoff.failed(url);
        // Nothing partial stays behind.
        const QString temp = download->filePath();
        if (temp.endsWith(QLatin1String(kTempSuffix)) && QFile::exists(temp))
            QFile::remove(temp);
    }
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
