#include "KivAccessManager.h"

#include "KivConnectionPool.h"
#include "KivReplyLimit.h"
#include "KivUploadReply.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QUrl>

namespace {

const char kTooLarge[] = "kivReplyTooLarge";
const char kBackoffKey[] = "kivBackoffKey";
// the most bytes of a request body that name the request in the back-off
constexpr qint64 kKeyedBody = 1024 * 1024;
// what the read buffer holds beyond a reply's bound
constexpr qint64 kReadSlack = 1024 * 1024;

} // namespace

KivAccessManager::KivAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
    , m_pool(new KivConnectionPool(this))
{
}

KivBackoff &KivAccessManager::tooLargeBackoff()
{
    static KivBackoff backoff;
    return backoff;
}

QString KivAccessManager::backoffKey(Operation op, const QNetworkRequest &request, QIODevice *outgoingData,
                                     qint64 limit)
{
    // A request with a larger bound (another kind of file) is another one.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (outgoingData && !outgoingData->isSequential())
        hash.addData(outgoingData->peek(qMin(outgoingData->size(), kKeyedBody)));
    return QStringLiteral("%1 %2 %3 %4")
        .arg(int(op))
        .arg(limit)
        .arg(request.url().toString(), QString::fromLatin1(hash.result().toHex()));
}

void KivAccessManager::stopTooLarge(QNetworkReply *reply, qint64 limit)
{
    if (reply->property(kTooLarge).toBool() || reply->isFinished())
        return;
    qWarning() << "KivAccessManager: reply of" << reply->url().toString(QUrl::RemoveQuery) << "exceeds" << limit
               << "bytes: aborted";
    reply->setProperty(kTooLarge, true);
    tooLargeBackoff().failed(reply->property(kBackoffKey).toString());
    reply->abort();
}

bool KivAccessManager::replyTooLarge(const QNetworkReply *reply)
{
    return reply && reply->property(kTooLarge).toBool();
}

void KivAccessManager::bound(QNetworkReply *reply, qint64 limit)
{
    // Checked against the announced length and as the bytes arrive (before
    // the reply can finish): a reply beyond its bound is never kept whole.
    // The read buffer holds back Qt's network thread, which would otherwise
    // read on far beyond the bound before the check runs.
    reply->setReadBufferSize(limit + kReadSlack);
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, limit] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit)
            stopTooLarge(reply, limit);
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, limit] {
        if (reply->bytesAvailable() > limit)
            stopTooLarge(reply, limit);
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, limit](qint64 received, qint64 total) {
        if (received > limit || total > limit)
            stopTooLarge(reply, limit);
    });
    connect(reply, &QNetworkReply::finished, this, [reply] {
        if (reply->error() == QNetworkReply::NoError)
            tooLargeBackoff().succeeded(reply->property(kBackoffKey).toString());
    });
}

QNetworkReply *KivAccessManager::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    const QUrl url = request.url();
    if (!KivReplyLimit::isWebAddress(url)) {
        // Local files, resources and data are never read on a server's word:
        // the request fails as one for an unknown protocol.
        qWarning() << "KivAccessManager: refused a request that is no web address:" << url.scheme();
        QNetworkRequest refused(request);
        refused.setUrl(QUrl(QStringLiteral("kiv-refused:") + url.scheme()));
        return QNetworkAccessManager::createRequest(op, refused, outgoingData);
    }
    const QVariant asked = request.attribute(ReplyLimitAttribute);
    const qint64 limit = asked.isValid() ? asked.toLongLong() : KivReplyLimit::bytes(KivReplyLimit::ApiReply);
    const QString key = backoffKey(op, request, outgoingData, limit);
    if (const qint64 wait = tooLargeBackoff().waitFor(key)) {
        // Its reply grew beyond its bound a short while ago: not asked
        // again before its back-off ends, it fails at once as too large.
        qWarning() << "KivAccessManager: reply of" << url.toString(QUrl::RemoveQuery) << "exceeded its bound: not asked"
                   << "again for" << wait / 1000 << "s";
        QNetworkRequest refused(request);
        refused.setUrl(QUrl(QStringLiteral("kiv-refused:too-large")));
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, refused, outgoingData);
        reply->setProperty(kTooLarge, true);
        return reply;
    }

    QByteArray verb;
    if (op == PostOperation)
        verb = "POST";
    else if (op == PutOperation)
        verb = "PUT";
    else if (op == CustomOperation)
        verb = request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    if (!verb.isEmpty() && KivUploadReply::suits(request, outgoingData, proxy())) {
        auto *reply = new KivUploadReply(m_pool, op, request, verb, outgoingData->readAll(), limit, this);
        reply->setProperty(kBackoffKey, key);
        bound(reply, limit);
        return reply;
    }
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    if (reply) {
        reply->setProperty(kBackoffKey, key);
        bound(reply, limit);
    }
    return reply;
}
