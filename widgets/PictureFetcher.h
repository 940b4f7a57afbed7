#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class FileDownloader;
class QNetworkAccessManager;

// The picture loader's downloads, on the loader's own thread: the reply's
// bytes are read and written to the file there (the network manager lives in
// that thread), so the GUI thread hears only that a download ended. A picture
// is written beside its place in the cache (its path with ".temp") and moved
// there only once whole; a download that fails, or is still running when the
// fetcher goes, leaves no file behind.
class PictureFetcher : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~PictureFetcher() override;

public slots:
    // Downloads the URL into the file at path (made whole under its own name
    // only once the download ended well).
    void fetch(const QString &url, const QString &path);

signals:
    void fetched(const QString &url, bool ok);

private:
    void onResult(FileDownloader *download, const QString &url, bool ok);

    // made on the first download, in this object's thread
    QNetworkAccessManager *m_network = nullptr;
    // Downloads running, by URL.
    QHash<QString, FileDownloader *> m_downloads;
};
