/*
 * Maps each kind of reply to its byte bound, renders that in whole megabytes, and checks whether a
 * URL is an http or https address with a host.
 */
#include "KivReplyLimit.h"

#include <QUrl>

namespace {
constexpr qint64 kMegabyte = 1024 * 1024;
}

qint64 KivReplyLimit::bytes(Kind kind)
{
    switch (kind) {
    case ApiReply: return 16 * kMegabyte;
    case Picture:
    case Avatar: return 20 * kMegabyte;
    case Voice: return 50 * kMegabyte;
    case Video:
    case Package: return 500 * kMegabyte;
    }
    // Reached only for a value outside the enum, which gets the API bound.
    return 16 * kMegabyte;
}

QString KivReplyLimit::text(Kind kind)
{
    return QStringLiteral("%1 MB").arg(bytes(kind) / kMegabyte);
}

bool KivReplyLimit::isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
