#pragma once

#include "KivBackoff.h"

#include <QCache>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QPixmap>
#include <QSize>
#include <QString>

class FileCache;
class PictureDecoder;
class PictureFetcher;
class QThread;

// The pictures of list rows, fetched by one shared loader: a picture is
// downloaded once into the file cache (a few downloads at a time, over one
// network manager) and read scaled to the box its row shows it in, both on
// the loader's own thread ("PictureLoader"), and kept at that size in a
// bounded memory cache: the GUI thread only books the requests and takes the
// finished, scaled pictures. Whoever asks first is served first, except that
// prefer() moves pictures now in view to the front; a request nobody waits
// for any more is dropped before it starts.
//
// A box of a width and no height (QSize(width, 0)) reads the picture at that
// width with its own proportions (never wider than it is).
//
// request() does no file or network work itself: what it asks for is looked
// up and fetched from the next turn of the event loop.
//
// Every request() that returns a null pixmap is answered later by one
// pictureReady() or pictureFailed() for its URL and box, unless cancel()
// withdrew it first.
//
// A URL whose download failed (or brought no picture) is not fetched again
// while its back-off runs (1, 5, then 30 minutes): a request for it meanwhile
// fails without asking the server.
class PictureLoader : public QObject
{
    Q_OBJECT

public:
    // The loader of the process, made on first use, owned by the application.
    static PictureLoader *instance();

    // Loads into the given file cache (the process's one when null).
    explicit PictureLoader(FileCache *files = nullptr, QObject *parent = nullptr);
    // Asks the loader's thread to stop after the picture it is reading and
    // returns: the thread ends and goes on its own (its downloads cut short
    // and their partial files removed). Only when the application itself is
    // going is the thread waited for, so that it never outlives Qt.
    ~PictureLoader() override;

    // Downloads and reads running at once.
    static const int downloadsAtOnce = 3;
    static const int decodesAtOnce = 2;
    // Memory kept for pictures nobody shows, in KiB.
    static const int cacheKiB = 32 * 1024;

    // Whether request() fetches the URL at all (an absolute URL).
    static bool canFetch(const QString &url);
    // The picture at the box's size when it is at hand; else a null pixmap,
    // and the picture is on its way. A URL that is not an absolute URL is
    // never fetched: it gets a null pixmap and no signal.
    QPixmap request(const QString &url, const QSize &box);
    // Withdraws one request() of the URL and box.
    void cancel(const QString &url, const QSize &box);
    // Moves the requests of these URLs, in this order, before all others.
    void prefer(const QStringList &urls);

    // Requests not answered yet (for the tests and the benchmark).
    int pendingCount() const { return m_jobs.size(); }
    int downloadsRunning() const { return m_downloads.size(); }
    int cachedCount() const { return m_pictures.count(); }
    // Forgets the pictures kept in memory (not the files).
    void clearMemory() { m_pictures.clear(); }
    // the URLs that failed, with their back-off (its clock can be set)
    KivBackoff &backoff() { return m_backoff; }
    // The thread that downloads and reads the pictures.
    QThread *workerThread() const { return m_thread; }

signals:
    void pictureReady(const QString &url, const QSize &box, const QPixmap &pixmap);
    // The picture could not be fetched or is no picture.
    void pictureFailed(const QString &url, const QSize &box);
    // Asks the loader's thread to read one file.
    void decodeRequested(const QString &key, const QString &path, const QSize &box);
    // Asks the loader's thread to download one URL into the file at path.
    void downloadRequested(const QString &url, const QString &path);

private slots:
    void onDecoded(const QString &key, const QImage &image);
    void onDownloadDone(const QString &url, bool ok);

private:
    enum class Stage { Read, Download, Downloading, Reading, Refused };
    struct Job
    {
        QString url;
        QSize box;
        QString key;
        Stage stage = Stage::Read;
        int waiting = 0;
        bool downloaded = false;
    };

    static QString keyOf(const QString &url, const QSize &box);
    void schedule();
    void startDownload(const QString &url);
    void finish(Job *job, const QPixmap &pixmap);
    // Answers the requests refused for their back-off.
    void refuseWaiting();

    FileCache *m_files;
    // not a child: it ends after the loader, on its own
    QThread *m_thread;
    PictureDecoder *m_decoder;
    PictureFetcher *m_fetcher;
    // Pictures at their box's size, by key; cost in KiB.
    QCache<QString, QPixmap> m_pictures;
    // Requests in the order they are served.
    QList<Job *> m_queue;
    QHash<QString, Job *> m_jobs;
    // Downloads running (on the loader's thread), by URL.
    QSet<QString> m_downloads;
    int m_reading = 0;
    // a schedule() waits for the next turn of the event loop
    bool m_schedulePosted = false;
    KivBackoff m_backoff;
};
