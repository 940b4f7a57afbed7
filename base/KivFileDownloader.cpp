/*
 * Turns each download() into one of two things: a queued cache hit, or a network request tracked
 * in m_downloads. That map is keyed by KivNetwork's request id and carries the caller's id, and
 * both kinds of caller id come from the one counter m_lastId. onDownloadFinished() settles the
 * tracked entry: a 200 stores the body in the cache, and a 301 or 302 starts a new request for the
 * Location under the same caller id and cache key. A cut-off body is fetched once more, and any
 * other outcome fails. The mutex guards the maps and is released before each signal.
 */
#include "KivFileDownloader.h"

#include "KivFileCache.h"
#include "KivNetwork.h"

#include <QDebug>
#include <QMutexLocker>
#include <QTimer>
#include <QUrl>

KivFileDownloader::KivFileDownloader(const QString &userAgent, const QString &cacheDir,
                                     QObject *parent)
    : QObject(parent)
    , m_network(new KivNetwork(userAgent))
    , m_cache(new KivFileCache(cacheDir))
{
    connect(m_network, &KivNetwork::httpRawReply, this, &KivFileDownloader::onDownloadFinished);
    connect(m_network, &KivNetwork::httpRawDownProgress, this,
            &KivFileDownloader::onDownloadProgress);
}

KivFileDownloader::~KivFileDownloader()
{
    m_network->deleteLater();
    delete m_cache;
}

int KivFileDownloader::download(const QString &url, KivReplyLimit::Kind kind)
{
    if (!KivReplyLimit::isWebAddress(QUrl(url))) {
        qWarning() << "KivFileDownloader: refused" << QUrl(url).scheme() << "address: only web addresses are fetched";
        return -1;
    }
    QMutexLocker lock(&m_mutex);
    // A package is always fetched, so that its length is checked against
    // the server's word before anything opens it.
    const QByteArray content = kind == KivReplyLimit::Package ? QByteArray() : m_cache->read(url);
    if (!content.isEmpty()) {
        const int id = ++m_lastId;
        m_hits.insert(id, content);
        // A zero-delay timer delivers the hit from the event loop, so finished() comes only after
        // the id has been returned.
        QTimer::singleShot(0, this, &KivFileDownloader::deliverCacheHit);
        return id;
    }
    Download download;
    download.id = ++m_lastId;
    download.url = url;
    download.current = url;
    download.limit = KivReplyLimit::bytes(kind);
    // When the network refuses the request, -1 is returned here and no finished() follows.
    return startGet(download);
}

void KivFileDownloader::forget(const QString &url)
{
    QMutexLocker lock(&m_mutex);
    if (!m_cache->remove(url))
        qWarning() << "KivFileDownloader: could not remove" << url << "from the cache";
}

int KivFileDownloader::startGet(const Download &download)
{
    const int requestId = m_network->get(download.current);
    if (requestId < 1)
        return -1;
    m_network->setReplyLimit(requestId, download.limit);
    m_downloads.insert(requestId, download);
    return download.id;
}

void KivFileDownloader::deliverCacheHit()
{
    QMutexLocker lock(&m_mutex);
    if (m_hits.isEmpty())
        return;
    // Hands out one hit per call, lowest id first, and reschedules itself for the rest; calls left
    // over once the map is empty return at once.
    const int id = m_hits.firstKey();
    const QByteArray content = m_hits.take(id);
    QTimer::singleShot(0, this, &KivFileDownloader::deliverCacheHit);
    // Unlocked before emitting, so a directly connected slot can call download() or forget()
    // without blocking on the mutex.
    lock.unlock();
    emit finished(id, 1, content);
}

void KivFileDownloader::onDownloadFinished(int status, int requestId, QByteArray body)
{
    QMutexLocker lock(&m_mutex);
    if (!m_downloads.contains(requestId))
        return;
    // Taking the entry out means any later reply for this request id is ignored.
    Download download = m_downloads.take(requestId);

    if (status == 200) {
        // Callers find the file in the cache afterwards: a download that
        // could not be stored there has failed.
        if (!body.isEmpty() && m_cache->save(download.url, body).isEmpty()) {
            qDebug() << "KivFileDownloader: could not store" << download.url << "in the cache";
            lock.unlock();
            emit finished(download.id, 0, QByteArray());
            return;
        }
        lock.unlock();
        emit finished(download.id, 1, body);
        return;
    }

    if (status == 301 || status == 302) {
        if (download.redirects < kMaxRedirects) {
            ++download.redirects;
            // A relative Location is taken against the URL that answered.
            const QUrl target = QUrl(download.current).resolved(QUrl(QString::fromUtf8(body)));
            download.current = target.toString();
            if (!KivReplyLimit::isWebAddress(target))
                qWarning() << "KivFileDownloader: refused a redirect of" << download.url << "to a"
                           << target.scheme() << "address";
            else if (startGet(download) > 0)
                return;
        } else {
            qDebug() << "KivFileDownloader: too many redirects for" << download.url;
        }
    }
    if (status == KivNetwork::kStatusCutOff) {
        // Nothing of a body that ended early is kept. It is asked for once
        // more (a connection has been seen to end short now and then on a
        // busy machine), then the download fails.
        if (!download.retried) {
            qWarning() << "KivFileDownloader:" << download.url << "ended short: asking once more";
            download.retried = true;
            // The retry fetches the last redirect target again; retried stays set across later
            // redirects, so one download is retried at most once.
            if (startGet(download) > 0)
                return;
        } else {
            qWarning() << "KivFileDownloader:" << download.url << "ended short again";
        }
    }
    if (status == KivNetwork::kStatusTooLarge)
        qWarning() << "KivFileDownloader:" << download.url << "is larger than" << download.limit << "bytes";
    lock.unlock();
    emit finished(download.id, 0, QByteArray());
}

void KivFileDownloader::onDownloadProgress(int requestId, qlonglong received, qlonglong total)
{
    QMutexLocker lock(&m_mutex);
    if (!m_downloads.contains(requestId))
        return;
    const int id = m_downloads.value(requestId).id;
    lock.unlock();
    emit downloadProgress(id, received, total);
}
