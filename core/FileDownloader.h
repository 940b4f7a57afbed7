#pragma once

#include <QObject>
#include <QPointer>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

#include "KivReplyLimit.h"

// Downloads one URL into one file (a path ending in ".temp"), reports progress
// and ends with exactly one result. Only web addresses are fetched (http and
// https, redirects included); a download beyond the bound of its kind (a
// picture unless set) is stopped as its bytes arrive. A body that ends short
// without an error is asked for once more. A failed download leaves no file
// behind.
class FileDownloader : public QObject
{
    Q_OBJECT

public:
    explicit FileDownloader(QObject *parent = nullptr);
    // Downloads over the given network manager, shared with other downloads,
    // instead of one of its own.
    FileDownloader(QNetworkAccessManager *manager, QObject *parent);
    ~FileDownloader() override;

    void setUrl(const QString &url);
    void setFilePath(const QString &path);
    // What is downloaded, which bounds its size.
    void setKind(KivReplyLimit::Kind kind) { m_kind = kind; }
    KivReplyLimit::Kind kind() const { return m_kind; }
    QString filePath() const { return m_filePath; }

    void start();
    // Moves the finished file to the target path without its ".temp".
    bool finishFile();

    // Redirects followed in a row before the download fails.
    static const int maxRedirects = 10;

signals:
    void result(bool ok, QString message);
    void downloadProgress(qlonglong received, qlonglong total);

private slots:
    void onReplyFinished();
    void updateDataReadProgress(qlonglong received, qlonglong total);

private:
    void send();
    bool writeAvailable();
    void fail(const QString &message);
    void tooLarge();

    // what Qt's network thread reads ahead of the file: each part is
    // written on the GUI thread, so it is kept small (a 12 MP photo is
    // written a quarter megabyte at a time)
    static constexpr qint64 kReadBuffer = 256 * 1024;

    QNetworkAccessManager *m_manager;
    QString m_filePath;
    QString m_url;
    QFile *m_file = nullptr;
    QPointer<QNetworkReply> m_reply;
    bool m_done = false;
    bool m_retried = false;
    KivReplyLimit::Kind m_kind = KivReplyLimit::Picture;
};
