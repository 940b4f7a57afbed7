#pragma once

#include <QObject>
#include <QPointer>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

// Downloads one URL into one file (a path ending in ".temp"), reports progress
// and ends with exactly one result.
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
    bool writeAvailable();
    void fail(const QString &message);

    QNetworkAccessManager *m_manager;
    QString m_filePath;
    QString m_url;
    QFile *m_file = nullptr;
    QPointer<QNetworkReply> m_reply;
    bool m_done = false;
};
