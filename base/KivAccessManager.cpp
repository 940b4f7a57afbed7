#include "KivAccessManager.h"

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

QNetworkReply *KivAccessManager::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    const QUrl url = request.url();
    const bool upload = outgoingData && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    if (upload)
        setLowDelay(url);
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    // A connection opened for this request gets the option once it exists.
    if (upload && reply)
        connect(reply, &QNetworkReply::finished, this, [url] { setLowDelay(url); });
    return reply;
}
