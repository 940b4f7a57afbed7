/*
 * Sends one request with a known body over its own TCP or TLS socket, new or taken from the pool,
 * and reads the answer itself as a QNetworkReply. The constructor writes the whole request into
 * m_out and calls start(), which leads to send(); onReadyRead() gathers answer bytes in m_in,
 * readHead() parses status and fields, and readBody() moves the body into m_body for readData().
 * m_step runs Connecting, Waiting, Head, Body, Done; only complete() and fail() set Done, each
 * emitting finished at most once, and complete() gives a kept-alive socket back to the pool.
 */
#include "KivUploadReply.h"

#include "KivConnectionPool.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

#include <cstring>

namespace {

// the longest answer head taken
constexpr int kMaxHead = 64 * 1024;
// the most read from the socket at a time
constexpr qint64 kReadPart = 256 * 1024;
// the most read from a plain connection at a turn of its thread
constexpr qint64 kReadTurn = 64 * 1024;

bool isWeb(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The error Qt's HTTP client reports for an answer's status.
QNetworkReply::NetworkError statusError(int status)
{
    // E.g. 404 gives ContentNotFoundError, 502 UnknownServerError, 422 UnknownContentError, and
    // any status below 400 NoError.
    switch (status) {
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default:
        if (status >= 500)
            return QNetworkReply::UnknownServerError;
        return status >= 400 ? QNetworkReply::UnknownContentError : QNetworkReply::NoError;
    }
}

} // namespace

bool KivUploadReply::suits(const QNetworkRequest &request, QIODevice *outgoingData, const QNetworkProxy &proxy)
{
    // Only a random-access body, whose size() is its length, within kMaxBody and sent to an http
    // or https URL, is taken here.
    if (!outgoingData || outgoingData->isSequential() || outgoingData->size() > kMaxBody || !isWeb(request.url()))
        return false;
    const QVariant policy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    // This reply reports a redirect but never follows one, so only an unset or manual policy fits.
    if (policy.isValid() && policy.toInt() != QNetworkRequest::ManualRedirectPolicy)
        return false;
    // a proxy of the manager's, or one set for the whole program
    if (proxy.type() != QNetworkProxy::NoProxy && proxy.type() != QNetworkProxy::DefaultProxy)
        return false;
    // The socket is set to NoProxy in start(), so a request is taken only when no proxy would be
    // used: none named, or the default with no program-wide proxy.
    return proxy.type() == QNetworkProxy::NoProxy || QNetworkProxy::applicationProxy().type() == QNetworkProxy::NoProxy;
}

KivUploadReply::KivUploadReply(KivConnectionPool *pool, QNetworkAccessManager::Operation op,
                               const QNetworkRequest &request, const QByteArray &verb, const QByteArray &body,
                               qint64 limit, QObject *parent)
    : QNetworkReply(parent), m_pool(pool), m_verb(verb), m_limit(limit)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
    // Unbuffered: QIODevice keeps no copy of its own and every read goes to readData() over
    // m_body.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);

    const QUrl url = request.url();
    // An empty path becomes "/" and the encoded query follows it: a URL with no path and query a=1
    // gives "/?a=1".
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    // Stripping all but host and port leaves "//host" or "//host:port"; mid(2) drops the slashes,
    // so the port appears only when the URL names one.
    QByteArray head = verb + ' ' + target + " HTTP/1.1\r\nHost: " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveUserInfo | QUrl::RemovePath
                                                  | QUrl::RemoveQuery | QUrl::RemoveFragment)
                                        .mid(2)
            + "\r\n";
    bool hasCookie = false;
    for (const QByteArray &name : request.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        // These fields are written by this reply itself, the body always with a Content-Length, so
        // the caller's copies are left out.
        if (lower == "host" || lower == "content-length" || lower == "connection" || lower == "transfer-encoding")
            continue;
        hasCookie = hasCookie || lower == "cookie";
        head += name + ": " + request.rawHeader(name) + "\r\n";
    }
    auto *manager = qobject_cast<QNetworkAccessManager *>(parent);
    // The jar's cookies are added only when the caller set no Cookie field and cookie loading is
    // not manual, joined as "a=1; b=2".
    if (!hasCookie && manager && manager->cookieJar()
        && request.attribute(QNetworkRequest::CookieLoadControlAttribute).toInt() != QNetworkRequest::Manual) {
        QByteArray cookies;
        for (const QNetworkCookie &cookie : manager->cookieJar()->cookiesForUrl(url))
            cookies += (cookies.isEmpty() ? "" : "; ") + cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        if (!cookies.isEmpty())
            head += "Cookie: " + cookies + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
    // The whole request stays in m_out so that a retry on a fresh connection can send it again.
    m_out = head + body;
    m_bodySize = body.size();
    start(false);
}

KivUploadReply::~KivUploadReply()
{
    dropSocket();
}

void KivUploadReply::start(bool fresh)
{
    const QUrl url = this->url();
    // start(true) and a missing pool both open a new socket; otherwise the pool may hand one over
    // for this URL.
    m_socket = fresh || !m_pool ? nullptr : m_pool->take(url);
    m_reused = m_socket != nullptr;
    if (m_socket) {
        // A pooled socket becomes this reply's child, so it goes with the reply unless complete()
        // gives it back.
        m_socket->setParent(this);
    } else {
        const bool secure = url.scheme().toLower() == QLatin1String("https");
        QAbstractSocket *socket;
        if (secure) {
            auto *ssl = new QSslSocket(this);
            ssl->setSslConfiguration(request().sslConfiguration());
            ssl->setPeerVerifyName(url.host());
            // On TLS the request goes out after the handshake (encrypted), not at connected.
            connect(ssl, &QSslSocket::encrypted, this, &KivUploadReply::send);
            connect(ssl, qOverload<const QList<QSslError> &>(&QSslSocket::sslErrors), this,
                    [this](const QList<QSslError> &errors) {
                        // Any certificate error ends the reply; none is ignored.
                        fail(SslHandshakeFailedError, errors.isEmpty() ? QStringLiteral("SSL handshake failed")
                                                                       : errors.first().errorString());
                    });
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
            connect(socket, &QAbstractSocket::connected, this, &KivUploadReply::send);
        }
        socket->setProxy(QNetworkProxy::NoProxy);
        m_socket = socket;
    }
    // A big answer comes a part at a time, each a short turn of the thread
    // that reads it (the GUI's), not megabytes at once.
    m_socket->setReadBufferSize(kReadPart);
    connect(m_socket, &QIODevice::readyRead, this, &KivUploadReply::onReadyRead);
    // A socket error and a disconnect both lead to onSocketError(); once the reply is Done the
    // second call does nothing.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &KivUploadReply::onSocketError);
    connect(m_socket, &QAbstractSocket::disconnected, this, &KivUploadReply::onSocketError);
    m_step = Step::Connecting;
    // A pooled socket is already connected, so the request goes out at once.
    if (m_reused) {
        send();
    } else if (auto *ssl = qobject_cast<QSslSocket *>(m_socket)) {
        // Without a port in the URL, 443 and 80 are used.
        ssl->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    } else {
        // Unbuffered: a request goes straight into the socket, without the
        // socket's write buffer and the event loop's wake-ups for it.
        m_socket->connectToHost(url.host(), quint16(url.port(80)), QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
}

void KivUploadReply::send()
{
    // send() acts once per connection: a late connected or encrypted signal after Waiting is
    // ignored.
    if (m_step != Step::Connecting || !m_socket)
        return;
    // Our own connection: the body never waits behind the head. Set once,
    // when the connection is new (a kept-alive one has them).
    if (!m_reused) {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    }
    m_step = Step::Waiting;
    if (m_socket->write(m_out) < 0) {
        // a kept-alive connection the server has just closed
        if (m_reused && !m_retried) {
            m_retried = true;
            dropSocket();
            start(true);
        } else {
            fail(RemoteHostClosedError, QStringLiteral("Connection closed"));
        }
        return;
    }
    // out at once, not on the event loop's next turn (an encrypted
    // connection's buffer; a plain one writes straight out)
    m_socket->flush();
    // Upload progress is told whole once the request is in the socket, not as the server takes it.
    emit uploadProgress(m_bodySize, m_bodySize);
}

void KivUploadReply::onSocketError()
{
    if (m_step == Step::Done || !m_socket)
        return;
    const bool closed = m_socket->error() == QAbstractSocket::RemoteHostClosedError
                        || m_socket->state() == QAbstractSocket::UnconnectedState;
    // a kept-alive connection the server had just closed: once more anew
    if (closed && m_reused && !m_retried && m_in.isEmpty() && m_step == Step::Waiting) {
        m_retried = true;
        dropSocket();
        start(true);
        return;
    }
    // An answer without length or chunks ends with the connection: here the close is its normal
    // end.
    if (closed && m_step == Step::Body && m_untilClose) {
        complete();
        return;
    }
    // Bytes still in the socket are read first; they may complete the answer, which the Done check
    // below catches.
    if (closed && m_socket->bytesAvailable() > 0)
        onReadyRead();
    if (m_step == Step::Done)
        return;
    switch (m_socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        fail(ConnectionRefusedError, QStringLiteral("Connection refused"));
        break;
    case QAbstractSocket::HostNotFoundError:
        fail(HostNotFoundError, QStringLiteral("Host %1 not found").arg(url().host()));
        break;
    case QAbstractSocket::SocketTimeoutError:
        fail(TimeoutError, QStringLiteral("Socket operation timed out"));
        break;
    case QAbstractSocket::SslHandshakeFailedError:
        fail(SslHandshakeFailedError, m_socket->errorString());
        break;
    // Any other cause, a close in the middle of an answer among them, reads as
    // RemoteHostClosedError.
    default:
        fail(RemoteHostClosedError, QStringLiteral("Connection closed"));
        break;
    }
}

void KivUploadReply::onReadyRead()
{
    if (!m_socket || m_step == Step::Done)
        return;
    if (qobject_cast<QSslSocket *>(m_socket)) {
        // what the socket's buffer holds (it says nothing more of it)
        if (m_in.isEmpty())
            m_in = m_socket->readAll();
        else
            m_in += m_socket->readAll();
    } else {
        // Unbuffered: one read a turn, at most a part, into the thread's
        // own buffer (a part's worth of fresh memory for every answer would
        // cost more than the read); what is left wakes the next turn. A
        // connection the server closed reads as nothing and is closed
        // without a signal.
        thread_local QByteArray part(int(kReadTurn), Qt::Uninitialized);
        // One part buffer per thread is shared by every reply read there; only the bytes got are
        // copied out of it.
        const qint64 got = m_socket->read(part.data(), kReadTurn);
        if (got > 0)
            m_in.append(part.constData(), int(got));
        // What came is parsed first, then onSocketError() settles the close as complete, retry or
        // fail.
        if (m_socket->state() == QAbstractSocket::UnconnectedState) {
            if (!m_in.isEmpty() && (m_step == Step::Waiting || m_step == Step::Head)) {
                m_step = Step::Head;
                readHead();
            }
            if (m_step == Step::Body && !m_in.isEmpty())
                readBody();
            onSocketError();
            return;
        }
    }
    if (m_step == Step::Waiting || m_step == Step::Head) {
        m_step = Step::Head;
        // readHead() returns false while the head is incomplete or the reply has ended.
        if (!readHead())
            return;
    }
    if (m_step == Step::Body)
        readBody();
}

bool KivUploadReply::readHead()
{
    for (;;) {
        const int end = m_in.indexOf("\r\n\r\n");
        if (end < 0) {
            // No blank line yet: wait for more bytes, unless 64 KiB have come without one.
            if (m_in.size() > kMaxHead)
                fail(ProtocolFailure, QStringLiteral("Answer head too long"));
            return false;
        }
        // Split at '\n', each line keeps its '\r': the status is trimmed and each field line
        // chopped below.
        const QList<QByteArray> lines = m_in.left(end).split('\n');
        m_in.remove(0, end + 4);
        QByteArray status = lines.first().trimmed();
        // "HTTP/1.1 200 OK"
        if (!status.startsWith("HTTP/1.") || status.size() < 12 || status.at(8) != ' ') {
            fail(ProtocolFailure, QStringLiteral("Not an HTTP answer"));
            return false;
        }
        bool ok = false;
        const int code = status.mid(9, 3).toInt(&ok);
        if (!ok || code < 100 || code > 999) {
            fail(ProtocolFailure, QStringLiteral("Not an HTTP answer"));
            return false;
        }
        // The interim head is already removed from m_in; the loop parses the next head, or waits
        // for it.
        if (code >= 100 && code < 200)
            continue; // an interim answer (100 Continue): the real one follows
        const bool http10 = status.startsWith("HTTP/1.0");
        // HTTP/1.0 defaults to closing and 1.1 to keeping alive; a Connection field below can
        // change either.
        m_keepAlive = !http10;
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, code);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, status.mid(13));
        setAttribute(QNetworkRequest::ConnectionEncryptedAttribute, qobject_cast<QSslSocket *>(m_socket) != nullptr);
        QList<QPair<QByteArray, QByteArray>> fields;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
            const int colon = line.indexOf(':');
            if (colon <= 0) {
                fail(ProtocolFailure, QStringLiteral("Malformed answer head"));
                return false;
            }
            fields.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        QList<QNetworkCookie> cookies;
        for (const auto &field : fields) {
            const QByteArray name = field.first.toLower();
            if (name == "set-cookie")
                cookies += QNetworkCookie::parseCookies(field.second);
            if (name == "content-length") {
                bool valid = false;
                const qint64 length = field.second.toLongLong(&valid);
                // A negative or unreadable length, or a second Content-Length with another value,
                // is refused; the same value twice passes.
                if (!valid || length < 0 || (m_length >= 0 && m_length != length)) {
                    fail(ProtocolFailure, QStringLiteral("Malformed answer length"));
                    return false;
                }
                m_length = length;
            } else if (name == "transfer-encoding") {
                m_chunked = field.second.toLower().contains("chunked");
            } else if (name == "connection") {
                const QByteArray value = field.second.toLower();
                if (value.contains("close"))
                    m_keepAlive = false;
                else if (value.contains("keep-alive"))
                    m_keepAlive = true;
            }
            // repeated fields join as Qt's client joins them
            const QByteArray before = rawHeader(field.first);
            // E.g. "Vary: a" and "Vary: b" become "a, b"; Set-Cookie values are joined with
            // newlines instead.
            setRawHeader(field.first, before.isEmpty() ? field.second
                                                       : before + (name == "set-cookie" ? "\n" : ", ") + field.second);
        }
        auto *manager = qobject_cast<QNetworkAccessManager *>(parent());
        if (!cookies.isEmpty() && manager && manager->cookieJar()
            && request().attribute(QNetworkRequest::CookieSaveControlAttribute).toInt() != QNetworkRequest::Manual)
            manager->cookieJar()->setCookiesFromUrl(cookies, url());
        // The redirect target is only reported, never followed.
        if (code >= 300 && code < 400 && hasRawHeader("Location"))
            setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(rawHeader("Location")));
        // HEAD, 204 and 304 answers have no body, whatever their fields say.
        const bool noBody = m_verb == "HEAD" || code == 204 || code == 304;
        if (m_chunked && !noBody) {
            // Chunked wins over a Content-Length; the parser is given a bound one past m_limit.
            m_length = -1;
            m_chunks = std::make_unique<KivChunkedBody>(quint64(m_limit) + 1);
        }
        // Neither chunked nor of known length: the body runs until the server closes, so the
        // connection cannot be kept.
        m_untilClose = !noBody && !m_chunked && m_length < 0;
        if (m_untilClose)
            m_keepAlive = false;
        if (noBody)
            m_length = 0;
        m_step = Step::Body;
        emit metaDataChanged();
        // An error status is noted but the body is still read; complete() emits errorOccurred for
        // it before finished.
        if (const NetworkError error = statusError(code)) {
            setError(error, QStringLiteral("Error transferring %1 - server replied: %2")
                                .arg(url().toString(), QString::fromUtf8(status.mid(13))));
        }
        if (m_step == Step::Body && m_length == 0)
            complete();
        // True only when a body is still to come; a zero-length answer has already completed.
        return m_step == Step::Body;
    }
}

bool KivUploadReply::readBody()
{
    QByteArray fresh;
    if (m_chunks) {
        // m_in is handed to the chunk parser whole and cleared; fresh takes what takeBody()
        // returns.
        const bool more = m_chunks->feed(m_in.constData(), size_t(m_in.size()));
        m_in.clear();
        fresh = QByteArray::fromStdString(m_chunks->takeBody());
        if (!more && m_chunks->state() != KivChunkedBody::State::Done) {
            if (m_chunks->state() == KivChunkedBody::State::TooLarge) {
                // beyond any bound: the manager's check stops it
                m_received = m_limit + 1;
                emit downloadProgress(m_received, -1);
            }
            // That check may already have ended the reply; otherwise the answer fails as
            // malformed.
            if (m_step != Step::Done)
                fail(ProtocolFailure, QStringLiteral("Malformed chunked answer"));
            return false;
        }
        // Anything surplus once the chunks end turns keep-alive off.
        if (!more && m_chunks->surplus() > 0)
            m_keepAlive = false;
        // At the end the length becomes the total received, so the check below completes the
        // reply.
        if (!more)
            m_length = m_received + fresh.size();
    } else if (m_length >= 0) {
        // With a length of 1000, 900 received and 150 in m_in, 100 are taken and 50 are left,
        // which turns keep-alive off.
        const qint64 take = qMin<qint64>(m_length - m_received, m_in.size());
        if (take == m_in.size()) {
            fresh.swap(m_in);
        } else {
            fresh = m_in.left(int(take));
            m_in.remove(0, int(take));
        }
        if (!m_in.isEmpty())
            m_keepAlive = false; // bytes after the answer: nothing is pipelined here
    } else {
        fresh.swap(m_in);
    }
    if (!fresh.isEmpty()) {
        // A fully read m_body is reset first, so it holds only what the reader has not taken.
        if (m_bodyRead == m_body.size()) {
            m_body.clear();
            m_bodyRead = 0;
        }
        m_body += fresh;
        m_received += fresh.size();
        emit readyRead();
        // A reader may abort() from readyRead or downloadProgress, which clears m_body; nothing
        // more is done after that.
        if (m_step == Step::Done)
            return false; // stopped by a reader
        emit downloadProgress(m_received, m_length);
        if (m_step == Step::Done)
            return false;
    }
    if (m_length >= 0 && m_received >= m_length) {
        complete();
        return false;
    }
    return true;
}

void KivUploadReply::complete()
{
    if (m_step == Step::Done)
        return;
    m_step = Step::Done;
    // The socket's signals are cut first; a kept-alive socket still connected goes to the pool,
    // any other is dropped, and m_socket is nulled so the destructor leaves it alone.
    if (m_socket) {
        m_socket->disconnect(this);
        if (m_keepAlive && m_pool && m_socket->state() == QAbstractSocket::ConnectedState)
            m_pool->give(url(), m_socket);
        else
            dropSocket();
        m_socket = nullptr;
    }
    // An HTTP error status set by readHead() is announced here, before finished.
    if (error() != NoError)
        emit errorOccurred(error());
    setFinished(true);
    emit readChannelFinished();
    emit finished();
}

void KivUploadReply::fail(NetworkError code, const QString &text)
{
    if (m_step == Step::Done)
        return;
    m_step = Step::Done;
    dropSocket();
    // Nothing of a failed answer can be read afterwards.
    m_body.clear();
    m_bodyRead = 0;
    setError(code, text);
    emit errorOccurred(code);
    setFinished(true);
    emit finished();
}

void KivUploadReply::dropSocket()
{
    if (!m_socket)
        return;
    // Disconnected first, so the abort's own signals do not reach onSocketError(); deleteLater
    // because this may run inside one of the socket's signals.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void KivUploadReply::abort()
{
    if (m_step == Step::Done)
        return;
    fail(OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 KivUploadReply::bytesAvailable() const
{
    // The unread part of m_body, plus anything the base class holds.
    return m_body.size() - m_bodyRead + QNetworkReply::bytesAvailable();
}

qint64 KivUploadReply::readData(char *data, qint64 maxSize)
{
    // A reader takes a big answer a few kilobytes at a time: the bytes taken
    // are passed over, not moved out (that would copy the rest every time).
    if (m_bodyRead == m_body.size())
        return m_step == Step::Done ? -1 : 0;
    const qint64 n = qMin<qint64>(maxSize, m_body.size() - m_bodyRead);
    std::memcpy(data, m_body.constData() + m_bodyRead, size_t(n));
    m_bodyRead += int(n);
    if (m_bodyRead == m_body.size()) {
        m_body.clear();
        m_bodyRead = 0;
    }
    return n;
}
