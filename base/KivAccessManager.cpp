#include "KivAccessManager.h"

#include "KivReplyLimit.h"

#include <QDebug>
#include <QNetworkReply>
#include <QUrl>

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

const char kTooLarge[] = "kivReplyTooLarge";
// what the read buffer holds beyond a reply's bound
constexpr qint64 kReadSlack = 1024 * 1024;

int portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return -1;
}

} // namespace

KivAccessManager::KivAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
}

int KivAccessManager::setLowDelay(const QUrl &url)
{
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return 0;
    const int own = dirfd(dir);
    int changed = 0;
    while (dirent *entry = readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own)
            continue;
        struct stat info;
        if (fstat(int(fd), &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        int type = 0;
        socklen_t length = sizeof(type);
        if (getsockopt(int(fd), SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
            continue;
        sockaddr_storage peer {};
        length = sizeof(peer);
        if (getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &length) != 0 || portOf(peer) != port)
            continue;
        int on = 0;
        length = sizeof(on);
        if (getsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &on, &length) != 0 || on)
            continue;
        on = 1;
        if (setsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) == 0)
            ++changed;
    }
    closedir(dir);
    return changed;
}

void KivAccessManager::stopTooLarge(QNetworkReply *reply, qint64 limit)
{
    if (reply->property(kTooLarge).toBool() || reply->isFinished())
        return;
    qWarning() << "KivAccessManager: reply of" << reply->url().toString(QUrl::RemoveQuery) << "exceeds" << limit
               << "bytes: aborted";
    reply->setProperty(kTooLarge, true);
    reply->abort();
}

bool KivAccessManager::replyTooLarge(const QNetworkReply *reply)
{
    return reply && reply->property(kTooLarge).toBool();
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
    const bool upload = outgoingData && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    if (upload)
        setLowDelay(url);
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    if (!reply)
        return reply;
    const QVariant asked = request.attribute(ReplyLimitAttribute);
    const qint64 limit = asked.isValid() ? asked.toLongLong() : KivReplyLimit::bytes(KivReplyLimit::ApiReply);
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
    // A connection opened for this request gets the option once it exists.
    if (upload && reply)
        connect(reply, &QNetworkReply::finished, this, [url] { setLowDelay(url); });
    return reply;
}
