/*
 * Shows one picture at a time in a lazily created ImageViewer owned by the host. open() tries the
 * file cache first; otherwise it sets m_loading and calls attempt(), which downloads into a
 * temporary directory. onDownloaded either shows the picture or calls failedAttempt, which
 * restarts the single-shot retry timer until maxAttempts is reached. stop() clears m_loading, the
 * timer and the running download, and attempt() does nothing without m_loading. Only open() shows
 * or raises the viewer; show() only sets the image.
 */
#include "QuestionPictureViewer.h"

#include "FileCache.h"
#include "FileDownloader.h"
#include "ImageViewer.h"
#include "PictureDecoder.h"

#include <QFile>
#include <QUrl>
#include <QWidget>

namespace {
const char kLoading[] = "图片加载中…";
const char kFailed[] = "图片加载失败";
} // namespace

QuestionPictureViewer::QuestionPictureViewer(QWidget *host)
    : QObject(host)
    , m_host(host)
{
    // Because the timer is single-shot and restarted on each failure, attempts run one at a time,
    // retryMs apart.
    m_retry.setSingleShot(true);
    m_retry.setInterval(retryMs);
    connect(&m_retry, &QTimer::timeout, this, &QuestionPictureViewer::attempt);
}

// The viewer is a child window of the host and goes with it.
QuestionPictureViewer::~QuestionPictureViewer() = default;

ImageViewer *QuestionPictureViewer::ensureViewer()
{
    if (!m_viewer) {
        m_viewer = new ImageViewer(m_host);
        connect(m_viewer, &ImageViewer::insertImageToAnswerPanel, this, &QuestionPictureViewer::insertImageToAnswerPanel);
        connect(m_viewer, &ImageViewer::rotateImageToSave, this, &QuestionPictureViewer::rotateImageToSave);
        // A closed viewer asks for nothing more.
        connect(m_viewer, &QDialog::finished, this, &QuestionPictureViewer::stop);
    }
    return m_viewer;
}

void QuestionPictureViewer::open(const QString &url)
{
    ImageViewer *viewer = ensureViewer();
    // The same picture again while it is being fetched: the running
    // attempts go on, only the window comes forward.
    const bool same = url == m_url && (m_loading || !m_picture.isNull());
    if (!same) {
        stop();
        m_url = url;
        m_attempts = 0;
        m_picture = QPixmap();
        if (!showCached()) {
            m_loading = true;
            viewer->showMessage(QString::fromUtf8(kLoading));
            viewer->showEditButtons();
            attempt();
        }
    }
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

void QuestionPictureViewer::stop()
{
    m_loading = false;
    m_retry.stop();
    if (m_download) {
        disconnect(m_download, nullptr, this, nullptr);
        m_download->deleteLater();
        m_download = nullptr;
    }
}

bool QuestionPictureViewer::showCached()
{
    FileCache *cache = FileCache::instance();
    QPixmap picture;
    // A cached file that endsShort reports as truncated is treated as not cached.
    if (!cache || !cache->contains(m_url) || PictureDecoder::endsShort(cache->filePath(m_url))
        || !picture.load(cache->filePath(m_url)))
        return false;
    show(picture);
    return true;
}

void QuestionPictureViewer::show(const QPixmap &picture)
{
    // Showing a picture ends loading, so a pending retry or download from an earlier attempt is
    // dropped.
    stop();
    m_picture = picture;
    if (!m_viewer)
        return;
    m_viewer->setImage(picture, 0);
    m_viewer->showEditButtons();
}

void QuestionPictureViewer::attempt()
{
    if (!m_loading)
        return;
    // The list's card may have brought it meanwhile.
    if (showCached())
        return;
    ++m_attempts;
    const QUrl url(m_url);
    // A bad URL or an unusable temporary directory counts as a failed attempt, so it is retried
    // and ends in the failure message like a failed download.
    if (!url.isValid() || url.isRelative() || !m_downloads.isValid()) {
        failedAttempt();
        return;
    }
    auto *download = new FileDownloader(this);
    m_download = download;
    download->setUrl(m_url);
    download->setFilePath(m_downloads.filePath(QStringLiteral("picture.temp")));
    connect(download, &FileDownloader::result, this, &QuestionPictureViewer::onDownloaded);
    download->start();
}

void QuestionPictureViewer::onDownloaded(bool ok, QString message)
{
    Q_UNUSED(message)
    auto *download = qobject_cast<FileDownloader *>(sender());
    // A result from a download that stop() dropped, or that a newer download replaced, is ignored.
    if (!download || download != m_download)
        return;
    m_download = nullptr;
    download->deleteLater();
    const QString path = m_downloads.filePath(QStringLiteral("picture"));
    QPixmap picture;
    // half a picture is no picture: it is fetched again
    const bool loaded = ok && download->finishFile() && !PictureDecoder::endsShort(path) && picture.load(path);
    // Both files are removed whatever happened, so the next attempt starts without leftovers.
    QFile::remove(path);
    QFile::remove(download->filePath());
    if (loaded)
        show(picture);
    else
        failedAttempt();
}

void QuestionPictureViewer::failedAttempt()
{
    // m_attempts is counted in attempt(). With maxAttempts 4, the fourth failure stops the retries
    // and shows kFailed.
    if (m_attempts < maxAttempts) {
        m_retry.start();
        return;
    }
    stop();
    if (m_viewer)
        m_viewer->showMessage(QString::fromUtf8(kFailed));
}
