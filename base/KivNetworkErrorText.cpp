/*
 * Picks the teacher-facing text for a failed request: forReply() sorts Qt's network error into
 * connection trouble, timeout or a server fault, and falls back to forStatus(), which reads the
 * status codes KivNetwork emits, its own negative ones included.
 */
#include "KivNetworkErrorText.h"

#include "KivNetwork.h"

QString KivNetworkErrorText::unreachable()
{
    return QStringLiteral("网络异常，请稍后重试");
}

QString KivNetworkErrorText::timedOut()
{
    return QStringLiteral("网络超时，请稍后重试");
}

QString KivNetworkErrorText::unreadable()
{
    return QStringLiteral("服务器回复异常，请稍后重试");
}

QString KivNetworkErrorText::forStatus(int httpStatus)
{
    // Checked before the <= 0 case, since kStatusTimedOut is negative; kStatusTooLarge and
    // kStatusCutOff get the unreachable text.
    if (httpStatus == KivNetwork::kStatusTimedOut)
        return timedOut();
    if (httpStatus <= 0)
        return unreachable();
    // Statuses from 1 to 399 need no text; 404 gives the server text with 404 in it.
    if (httpStatus < 400)
        return QString();
    return QStringLiteral("服务器异常（%1），请稍后重试").arg(httpStatus);
}

QString KivNetworkErrorText::forReply(QNetworkReply::NetworkError error, int httpStatus)
{
    switch (error) {
    case QNetworkReply::NoError:
        return httpStatus >= 400 ? forStatus(httpStatus) : QString();
    case QNetworkReply::TimeoutError:
    // An abort, as a silence watch makes, reads as a timeout.
    case QNetworkReply::OperationCanceledError:
        return timedOut();
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("网络安全连接失败，请稍后重试");
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return unreachable();
    // E.g. ContentNotFoundError with status 404 goes to forStatus(404); a protocol error with
    // status 0 gets the general server text.
    default:
        // the server answered, but not with what was asked
        return httpStatus >= 400 ? forStatus(httpStatus) : QStringLiteral("服务器异常，请稍后重试");
    }
}
