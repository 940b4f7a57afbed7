#ifndef KIVFILEUPLOADER_H
#define KIVFILEUPLOADER_H

#include "KivUploadHost.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

class KivAppInfo;
class KivNetwork;

// Uploads a local file to the upload service: a signed server-list lookup
// names the targets, then the bytes go to the first target, falling back to
// the next one on failure. Every id returned by uploadFile() ends in exactly
// one finished().
class KivFileUploader : public QObject
{
    Q_OBJECT
public:
    KivFileUploader(KivAppInfo *info, QObject *parent = nullptr);
    ~KivFileUploader() override;

    int uploadFile(const QString &localPath);
    int uploadRequest(int uploadId);

    // Base64 of "md5hex(key&time)&time", the server list's "sign" field.
    static QString sign(const QString &key, quint64 secondsSinceEpoch);
    // Destination path announced to the server list for a local file.
    static QString dstPath(const KivAppInfo &info, const QString &localPath,
                           const QDateTime &now, int threadId);
    static QList<KivUploadHost> parseServerList(const QByteArray &body);

signals:
    void finished(int uploadId, bool success, QString urlOrError);
    void uploadFileProgress(int uploadId, qlonglong sent, qlonglong total);

private slots:
    void onRequestHostFinished(int status, int requestId, QByteArray body);
    void onUploadFinished(int status, int requestId, QByteArray body);
    void onUploadProgress(int requestId, qlonglong sent, qlonglong total);

private:
    int uploadRequestLocked(int uploadId);
    void release(int uploadId);

    QMutex m_mutex;
    int m_lastUploadId = 0;
    KivAppInfo *m_info;
    KivNetwork *m_hostNetwork;
    QMap<int, int> m_pendingLookups;
    QMap<int, QString> m_localPaths;
    KivNetwork *m_uploadNetwork;
    QMap<int, int> m_pendingTransfers;
    QMap<int, QList<KivUploadHost>> m_targets;
};

#endif // KIVFILEUPLOADER_H
