#ifndef KIVFILEDOWNLOADER_H
#define KIVFILEDOWNLOADER_H

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

#include "KivReplyLimit.h"

class KivFileCache;
class KivNetwork;

// Downloads URLs through its own request queue, answering from the file
// cache when the file is already there. Every id returned by download() ends
// in exactly one finished(), always after download() has returned.
// Only web addresses are fetched (redirects included), and a download that
// grows beyond the bound of its kind fails as its bytes arrive. Only whole
// bodies are kept: one that ends early (a network error, or fewer bytes than
// announced) is asked for once more, then fails, and nothing of it is
// cached. Packages are never answered from the cache.
class KivFileDownloader : public QObject
{
    Q_OBJECT
public:
    KivFileDownloader(const QString &userAgent, const QString &cacheDir, QObject *parent = nullptr);
    ~KivFileDownloader() override;

    // -1 (and no signal) when the URL is no valid web address
    int download(const QString &url, KivReplyLimit::Kind kind = KivReplyLimit::Picture);
    // Drops the URL's file from the cache: what came was not what its
    // caller can use (no picture), and the next download fetches it anew.
    void forget(const QString &url);

    static const int kMaxRedirects = 10;

signals:
    void finished(int id, int success, QByteArray content);
    void downloadProgress(int id, qlonglong received, qlonglong total);

private slots:
    void onDownloadFinished(int status, int requestId, QByteArray body);
    void onDownloadProgress(int requestId, qlonglong received, qlonglong total);

private:
    struct Download {
        int id = 0;
        QString url;     // the URL first asked for: the cache key
        QString current; // the URL fetched by this request
        int redirects = 0;
        qint64 limit = 0;
        bool retried = false; // asked once more after a body that ended short
    };

    int startGet(const Download &download);
    void deliverCacheHit();

    QMutex m_mutex;
    KivNetwork *m_network;
    KivFileCache *m_cache;
    int m_lastId = 0;
    QMap<int, QByteArray> m_hits;
    QMap<int, Download> m_downloads;
};

#endif // KIVFILEDOWNLOADER_H
