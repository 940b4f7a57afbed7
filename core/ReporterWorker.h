#pragma once

#include <QObject>
#include <QString>

class KivFileUploader;

// Runs on the crash reporter's thread: hands the dump archive to the uploader
// and deletes it once the upload succeeded.
class ReporterWorker : public QObject
{
    Q_OBJECT

public:
    ReporterWorker(const QString &archivePath, KivFileUploader *uploader, QObject *parent = nullptr);

signals:
    void workFinished();

public slots:
    void startWork();
    void uploadFinished(int id, bool ok, const QString &text);
    void uploadCompressedFile();

private:
    int m_uploadId = 0;
    QString m_archivePath;
    KivFileUploader *m_uploader;
};
