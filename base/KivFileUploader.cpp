/*
 * Runs an upload in two network stages under a caller-facing upload id. uploadFile() posts a
 * signed lookup on m_hostNetwork, and its reply fills m_targets through parseServerList().
 * uploadRequestLocked() then sends the file to the first remaining target on m_uploadNetwork.
 * onUploadFinished() drops that target and moves on to the next until one succeeds or none is
 * left. m_pendingLookups and m_pendingTransfers map request ids back to upload ids, and release()
 * forgets an upload's path and targets.
 */
#include "KivFileUploader.h"

#include "KivAppInfo.h"
#include "KivNetwork.h"
#include "KivUtils.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QThread>

KivFileUploader::KivFileUploader(KivAppInfo *info, QObject *parent)
    : QObject(parent)
    , m_info(info)
    , m_hostNetwork(new KivNetwork(info ? info->userAgent : QString()))
    , m_uploadNetwork(new KivNetwork(info ? info->userAgent : QString()))
{
    // Each network's replies go to their own slot, so lookup and transfer request ids are never
    // mixed up.
    connect(m_hostNetwork, &KivNetwork::httpRawReply, this, &KivFileUploader::onRequestHostFinished);
    connect(m_uploadNetwork, &KivNetwork::httpRawReply, this, &KivFileUploader::onUploadFinished);
    connect(m_uploadNetwork, &KivNetwork::httpRawUpProgress, this,
            &KivFileUploader::onUploadProgress);
}

KivFileUploader::~KivFileUploader()
{
    m_hostNetwork->deleteLater();
    m_uploadNetwork->deleteLater();
}

QString KivFileUploader::sign(const QString &key, quint64 secondsSinceEpoch)
{
    const QString t = QString::number(secondsSinceEpoch);
    const QString h = QString::fromLatin1(
        QCryptographicHash::hash((key + QLatin1Char('&') + t).toUtf8(), QCryptographicHash::Md5)
            .toHex());
    // Example: key "k" at 100 seconds hashes "k&100", and the result is the Base64 of that hex
    // digest followed by "&100".
    return QString::fromLatin1((h + QLatin1Char('&') + t).toLocal8Bit().toBase64());
}

QString KivFileUploader::dstPath(const KivAppInfo &info, const QString &localPath,
                                 const QDateTime &now, int threadId)
{
    const QString fileName = QFileInfo(localPath).fileName();
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The suffix is whatever follows the last dot ("a.tar.gz" gives "gz"); a name without a dot
    // gets an empty suffix, so the path ends in a dot.
    const QString suffix = dot >= 0 ? fileName.mid(dot + 1) : QString();
    // Pattern: name/yyyy/MM/dd/deviceId/threadId/hashId(localPath)_hhmmsszzz.suffix, with date and
    // time taken from now.
    return info.name + now.toString(QStringLiteral("/yyyy/MM/dd/")) + info.deviceId
        + QLatin1Char('/') + QString::number(threadId) + QLatin1Char('/') + hashId(localPath)
        + QLatin1Char('_') + now.toString(QStringLiteral("hhmmsszzz")) + QLatin1Char('.') + suffix;
}

int KivFileUploader::uploadFile(const QString &localPath)
{
    QMutexLocker lock(&m_mutex);
    qDebug() << "Upload file:" << localPath;
    // Without app info, and also when the lookup cannot be posted, -1 is returned and no
    // finished() follows.
    if (!m_info)
        return -1;

    const QDateTime now = QDateTime::currentDateTime();
    const quint64 seconds = quint64(now.toSecsSinceEpoch());
    const int threadId = int(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    const KivNetwork::Params params = {
        {QStringLiteral("sign"), sign(m_info->uploadSignKey, seconds)},
        {QStringLiteral("appid"), m_info->uploadAppId},
        {QStringLiteral("dstPath"), dstPath(*m_info, localPath, now, threadId)},
    };
    const int requestId = m_hostNetwork->post(m_info->serverListUrl, params);
    if (requestId <= 0) {
        qDebug() << "Post host failed:" << m_info->serverListUrl;
        return -1;
    }
    const int uploadId = ++m_lastUploadId;
    m_pendingLookups.insert(requestId, uploadId);
    m_localPaths.insert(uploadId, localPath);
    qDebug() << "Post host pending: " << uploadId << requestId << m_info->serverListUrl;
    return uploadId;
}

QList<KivUploadHost> KivFileUploader::parseServerList(const QByteArray &body)
{
    QList<KivUploadHost> targets;
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    // A body that is not a JSON object, or whose stat is false or missing, yields no targets.
    if (object.isEmpty() || !object.value(QStringLiteral("stat")).toVariant().toBool())
        return targets;
    const QJsonArray data = object.value(QStringLiteral("data")).toArray();
    for (const QJsonValue &element : data) {
        const QJsonObject entry = element.toObject();
        // The first element that is not a non-empty object ends the list; later entries are not
        // read.
        if (entry.isEmpty())
            break;
        KivUploadHost target;
        target.asurl = entry.value(QStringLiteral("asurl")).toString();
        const QString method = entry.value(QStringLiteral("method")).toString().toUpper();
        // PUT maps to 3 and GET to 1; any other or missing method maps to 2, which
        // uploadRequestLocked() sends as POST.
        target.method = method == QLatin1String("PUT") ? 3 : method == QLatin1String("GET") ? 1 : 2;
        target.host = entry.value(QStringLiteral("host")).toString();
        const QJsonObject headers = entry.value(QStringLiteral("header")).toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            target.headers.append({it.key(), it.value().toVariant().toString()});
        targets.append(target);
    }
    return targets;
}

void KivFileUploader::onRequestHostFinished(int status, int requestId, QByteArray body)
{
    QMutexLocker lock(&m_mutex);
    if (!m_pendingLookups.contains(requestId))
        return;
    qDebug() << "Post host finished: [code:" << status << "rid:" << requestId << "]";
    const int uploadId = m_pendingLookups.take(requestId);

    QString error;
    if (status != 200) {
        error = QStringLiteral("test");
    } else {
        const QList<KivUploadHost> targets = parseServerList(body);
        // With no usable target, or when the first transfer cannot start, the upload ends here as
        // failed; the error text is set only after a non-200 lookup.
        if (!targets.isEmpty()) {
            m_targets.insert(uploadId, targets);
            if (uploadRequestLocked(uploadId) >= 0)
                return;
        }
    }
    release(uploadId);
    lock.unlock();
    emit finished(uploadId, false, error);
}

int KivFileUploader::uploadRequest(int uploadId)
{
    QMutexLocker lock(&m_mutex);
    return uploadRequestLocked(uploadId);
}

// Expects m_mutex to be held. Returns -1 when the upload is unknown, its file cannot be read or
// the request is refused, -2 when no target is left, and 0 once a transfer has been sent. The file
// is read afresh for each target, and the tried target stays at the front of the list until its
// reply comes.
int KivFileUploader::uploadRequestLocked(int uploadId)
{
    if (!m_targets.contains(uploadId) || !m_localPaths.contains(uploadId))
        return -1;
    QByteArray bytes;
    if (!readFile(m_localPaths.value(uploadId), bytes))
        return -1;
    const QList<KivUploadHost> &targets = m_targets[uploadId];
    if (targets.isEmpty())
        return -2;

    const KivUploadHost &target = targets.first();
    int requestId;
    if (target.method == 1)
        requestId = m_uploadNetwork->get(target.host);
    else if (target.method == 3)
        requestId = m_uploadNetwork->put(target.host, bytes);
    else
        requestId = m_uploadNetwork->post(target.host, bytes);
    if (requestId <= 0)
        return -1;

    qDebug() << "Upload file:" << uploadId << target.host;
    m_pendingTransfers.insert(requestId, uploadId);
    if (!target.headers.isEmpty()) {
        KivNetwork::Params headers;
        for (const auto &header : target.headers)
            headers.append({header.first, header.second});
        m_uploadNetwork->setRawHeaders(requestId, headers);
    }
    return 0;
}

void KivFileUploader::onUploadFinished(int status, int requestId, QByteArray body)
{
    QMutexLocker lock(&m_mutex);
    if (!m_pendingTransfers.contains(requestId))
        return;
    const int uploadId = m_pendingTransfers.take(requestId);

    bool success = false;
    QString url;
    if (m_targets.contains(uploadId) && m_localPaths.contains(uploadId)
        && !m_targets[uploadId].isEmpty()) {
        // Removes the target just tried, so the next attempt goes to the following one.
        const KivUploadHost target = m_targets[uploadId].takeFirst();
        if (status == 200 && !answerSaysFailure(body)) {
            qDebug() << "Upload file success: " << uploadId << target.asurl;
            success = true;
            url = target.asurl;
        } else {
            qDebug() << "Upload failed:" << uploadId << status;
            // A fallback that cannot start ends the upload as failed; the targets after it are not
            // tried.
            if (!m_targets[uploadId].isEmpty() && uploadRequestLocked(uploadId) >= 0)
                return;
        }
    }
    release(uploadId);
    lock.unlock();
    emit finished(uploadId, success, url);
}

void KivFileUploader::onUploadProgress(int requestId, qlonglong sent, qlonglong total)
{
    QMutexLocker lock(&m_mutex);
    if (!m_pendingTransfers.contains(requestId))
        return;
    const int uploadId = m_pendingTransfers.value(requestId);
    lock.unlock();
    emit uploadFileProgress(uploadId, sent, total);
}

void KivFileUploader::release(int uploadId)
{
    m_targets.remove(uploadId);
    m_localPaths.remove(uploadId);
}
