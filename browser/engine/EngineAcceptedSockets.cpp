#include "EngineAcceptedSockets.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool isAcceptedOn(int fd, std::uint16_t port)
{
    sockaddr_in own = {};
    socklen_t length = sizeof own;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&own), &length) != 0 || own.sin_family != AF_INET
        || ntohs(own.sin_port) != port || own.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
        return false;
    int listening = 0;
    length = sizeof listening;
    return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && !listening;
}

} // namespace

int EngineAcceptedSockets::shutDownAll(std::uint16_t port)
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return 0;
    const int own = ::dirfd(dir);
    int count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own)
            continue;
        // A copy of the descriptor is looked at and shut down: should the
        // library's thread close the connection meanwhile and the number
        // be reused, the copy still is the connection, or it is not one and
        // is left alone.
        const int copy = ::fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            continue;
        if (isAcceptedOn(copy, port) && ::shutdown(copy, SHUT_RDWR) == 0)
            ++count;
        ::close(copy);
    }
    ::closedir(dir);
    return count;
}
