#include "EngineResourceServer.h"

#include "EngineAcceptedSockets.h"
#include "EngineCertificate.h"
#include "EngineForward.h"
#include "EngineRequestCheck.h"
#include "EngineSecretInterceptor.h"
#include "EngineUpstreamPool.h"
#include "EngineWorkers.h"
#include "KivChunkedBody.h"

#include <QRandomGenerator>
#include <QThread>

#include <httplib.h>

#include <strings.h>
#include <vector>
#include <sys/socket.h>


namespace {

bool sameName(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

QByteArray toBytes(const std::string &s)
{
    return QByteArray(s.data(), int(s.size()));
}

// The report of an answer that goes out whole, held by the thread that
// answers until the library has written it: the engine gets its reply before
// anyone else is woken for it.
struct HeldReport
{
    bool held = false;
    EngineResourceRequest request;
    EngineResourceResponse response;
};
thread_local HeldReport t_report;

} // namespace

// The server's threads: one for each connection being served, made when all
// are busy (up to a bound) and kept for later connections. Idle connections
// end after a few seconds, so they never hold every thread for long.
class EngineServerThreads : public httplib::TaskQueue
{
public:
    static constexpr size_t kMaxThreads = 256;

    EngineServerThreads() : m_workers(kMaxThreads, "kiv-io") {}
    void enqueue(std::function<void()> fn) override { m_workers.post(std::move(fn)); }
    void shutdown() override { m_workers.shutdown(); }

private:
    EngineWorkers m_workers;
};

namespace {

// the most threads exchanging with the upstream at once
constexpr size_t kMaxUpstreamWorkers = 256;

// whether the request is for a page or a frame's page (not a resource of one)
bool isDocument(const EngineResourceRequest &request)
{
    const QByteArray dest = request.header("Sec-Fetch-Dest");
    return dest == "document" || dest == "iframe" || dest == "frame";
}

// Chromium's error number and name for a failed upstream exchange.
std::pair<int, QString> netError(httplib::Error error)
{
    switch (error) {
    case httplib::Error::Connection:
        return {-102, QStringLiteral("net::ERR_CONNECTION_REFUSED")};
    case httplib::Error::ConnectionTimeout:
        return {-118, QStringLiteral("net::ERR_CONNECTION_TIMED_OUT")};
    case httplib::Error::Read:
    case httplib::Error::Write:
        return {-100, QStringLiteral("net::ERR_CONNECTION_CLOSED")};
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLLoadingCerts:
        return {-107, QStringLiteral("net::ERR_SSL_PROTOCOL_ERROR")};
    case httplib::Error::SSLServerVerification:
        return {-202, QStringLiteral("net::ERR_CERT_AUTHORITY_INVALID")};
    default:
        return {-2, QStringLiteral("net::ERR_FAILED")};
    }
}

} // namespace

static std::shared_ptr<EngineUpstreamPool> poolFor(const QUrl &upstream)
{
    QString base = upstream.scheme() + QStringLiteral("://") + upstream.host();
    if (upstream.port() > 0)
        base += QLatin1Char(':') + QString::number(upstream.port());
    return std::make_shared<EngineUpstreamPool>(base.toStdString());
}

EngineResourceServer::EngineResourceServer(const QString &host, const QUrl &upstream, QObject *parent)
    : QObject(parent), m_host(host), m_upstream(upstream), m_interceptor(new EngineSecretInterceptor(host, this))
{
    qRegisterMetaType<EngineResourceRequest>();
    qRegisterMetaType<EngineResourceResponse>();
}

EngineResourceServer::~EngineResourceServer()
{
    stop();
}

bool EngineResourceServer::start()
{
    if (m_server)
        return true;
    m_cert = std::make_unique<EngineCertificate>(m_host);
    if (!m_cert->isValid())
        return false;
    auto server = std::make_unique<httplib::SSLServer>(m_cert->certificate(), m_cert->privateKey());
    if (!server->is_valid())
        return false;
    {
        // forwarding stopped with the last run
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = false;
    }
    QByteArray secret(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(secret.begin(), secret.end());
    m_secret = secret.toHex().toStdString();
    m_interceptor->setSecret(QByteArray::fromStdString(m_secret));

    server->new_task_queue = [] { return new EngineServerThreads; };
    server->set_keep_alive_max_count(100000);
    // Replies go out as head and body in separate writes: without this, each
    // small reply on a kept-alive connection waits for the peer's delayed
    // acknowledgement (some 40 ms).
    server->set_tcp_nodelay(true);
    // a connection that sends nothing (no handshake, no next request) for
    // this long is closed; the engine opens a new one when it needs it
    server->set_keep_alive_timeout(5);
    server->set_read_timeout(5, 0);
    server->set_write_timeout(60, 0);
    server->set_payload_max_length(size_t(EngineRequestCheck::kMaxBody));
    int listener = -1;
    server->set_socket_options([&listener](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listener = sock;
    });
    server->set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        t_report = HeldReport();
        return acceptHead(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                    : httplib::Server::HandlerResponse::Handled;
    });

    // called once an answer has been written (or its writing failed)
    server->set_logger([this](const httplib::Request &, const httplib::Response &) {
        if (!t_report.held)
            return;
        HeldReport report = std::move(t_report);
        t_report = HeldReport();
        emit responseSeen(report.request, report.response);
    });

    auto plain = [this](const httplib::Request &req, httplib::Response &res) {
        serve(req, res, req.body);
    };
    auto withBody = [this](const httplib::Request &req, httplib::Response &res,
                           const httplib::ContentReader &reader) {
        if (req.has_header(EngineRequestCheck::kChunkedMarker)) {
            readChunked(req, res, reader);
            return;
        }
        std::string body;
        bool tooLarge = false;
        const bool complete = reader([&body, &tooLarge](const char *data, size_t len) {
            if (body.size() + len > EngineRequestCheck::kMaxBody) {
                tooLarge = true;
                return false;
            }
            body.append(data, len);
            return true;
        });
        if (!complete || tooLarge) {
            // a body cut short, a broken chunk or one too large: nothing of it
            // goes anywhere
            res.status = tooLarge ? 413 : 400;
            res.set_header("Connection", "close");
            return;
        }
        serve(req, res, std::move(body));
    };
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pool = poolFor(m_upstream);
        m_upstreamWorkers = std::make_shared<EngineWorkers>(kMaxUpstreamWorkers, "kiv-upstream");
    }
    server->Get(".*", plain);
    server->Options(".*", plain);
    server->Post(".*", withBody);
    server->Put(".*", withBody);
    server->Patch(".*", withBody);
    server->Delete(".*", withBody);

    const int port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return false;
    // a burst of connections waits in the kernel instead of being refused
    // (the HTTP library listens with a backlog of 5)
    if (listener >= 0)
        ::listen(listener, SOMAXCONN);
    m_port = quint16(port);
    m_server = std::move(server);
    httplib::SSLServer *s = m_server.get();
    m_thread = QThread::create([s] { s->listen_after_bind(); });
    m_thread->setObjectName(QStringLiteral("io"));
    m_thread->start();
    // a stop() before the server loop runs would be lost (the loop would then
    // never end): start() returns once it runs
    while (!s->is_running() && !m_thread->isFinished())
        QThread::msleep(1);
    return true;
}

void EngineResourceServer::stop()
{
    if (!m_server)
        return;
    std::shared_ptr<EngineWorkers> workers;
    {
        // Requests still waiting for the upstream give up, so that stopping
        // never waits for a slow upstream.
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
        for (const auto &weak : m_forwards) {
            if (auto state = weak.lock())
                state->abort();
        }
        m_forwards.clear();
        workers = std::move(m_upstreamWorkers);
    }
    m_server->stop();
    // The library's threads end once their connections do: a connection
    // that sent half a request head (or nothing yet) would hold its thread
    // until the read timeout. Shut down until the server loop has ended, so
    // that one accepted while the listener closed goes too.
    do
        EngineAcceptedSockets::shutDownAll(m_port);
    while (!m_thread->wait(20));
    delete m_thread;
    m_thread = nullptr;
    m_server.reset();
    if (workers)
        workers->shutdown();
}

bool EngineResourceServer::isRunning() const
{
    return m_server != nullptr;
}

QByteArray EngineResourceServer::spkiHash() const
{
    return m_cert ? m_cert->spkiHash() : QByteArray();
}

QByteArray EngineResourceServer::secretHeader() const
{
    return QByteArray(EngineRequestCheck::kSecretHeader);
}

QByteArray EngineResourceServer::secret() const
{
    return QByteArray::fromStdString(m_secret);
}

QWebEngineUrlRequestInterceptor *EngineResourceServer::requestInterceptor() const
{
    return m_interceptor;
}

bool EngineResourceServer::acceptHead(const httplib::Request &req, httplib::Response &res) const
{
    EngineRequestCheck::Headers headers;
    headers.reserve(req.headers.size());
    for (const auto &h : req.headers)
        headers.emplace_back(h.first, h.second);
    const int status = EngineRequestCheck::check(req.method, headers, m_secret);
    auto &own = const_cast<httplib::Request &>(req).headers;
    own.erase(EngineRequestCheck::kChunkedMarker);
    own.erase(EngineRequestCheck::kEncodingMarker);
    if (status == 0) {
        // The HTTP library's own reading of chunks lets a bare LF end a line
        // (and then takes the rest for the next request): the body is handed
        // over raw and decoded here instead.
        if (req.get_header_value("Transfer-Encoding") == "chunked") {
            own.erase("Transfer-Encoding");
            own.emplace(EngineRequestCheck::kChunkedMarker, "1");
        }
        // The library would inflate a compressed body while reading it, and
        // the upstream would then get the inflated bytes under the header of
        // the compressed ones: the coding is set aside until the body is read
        // as sent, and goes upstream with it (restoreEncoding()).
        const auto codings = own.equal_range("Content-Encoding");
        std::vector<std::string> values;
        for (auto it = codings.first; it != codings.second; ++it)
            values.push_back(it->second);
        if (!values.empty()) {
            own.erase("Content-Encoding");
            for (const std::string &value : values)
                own.emplace(EngineRequestCheck::kEncodingMarker, value);
        }
        return true;
    }
    res.status = status;
    // the body, if any, is not read: the connection ends with this answer
    res.set_header("Connection", "close");
    return false;
}

QStringList EngineResourceServer::chromiumSwitches() const
{
    return {QStringLiteral("--host-resolver-rules=\"MAP %1:443 127.0.0.1:%2\"").arg(m_host).arg(m_port),
            QStringLiteral("--ignore-certificate-errors-spki-list=%1").arg(QString::fromLatin1(spkiHash()))};
}

void EngineResourceServer::setResourceManager(const EngineResourceManagerPtr &manager)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_manager = manager;
}

EngineResourceManagerPtr EngineResourceServer::resourceManager() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_manager;
}

void EngineResourceServer::setErrorPage(const ErrorPage &page)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_errorPage = page;
}

void EngineResourceServer::readChunked(const httplib::Request &req, httplib::Response &res,
                                      const httplib::ContentReader &reader)
{
    // Without a length or a coding the library reads until the peer stops
    // sending; the decoder says when the body has ended.
    KivChunkedBody decoder(EngineRequestCheck::kMaxBody);
    reader([&decoder](const char *data, size_t size) { return decoder.feed(data, size); });
    switch (decoder.state()) {
    case KivChunkedBody::State::Done:
        if (decoder.surplus() > 0)
            res.set_header("Connection", "close"); // nothing is pipelined here
        serve(req, res, decoder.takeBody());
        return;
    case KivChunkedBody::State::TooLarge:
        res.status = 413;
        break;
    default:
        // malformed, or the connection ended before the last chunk
        res.status = 400;
        break;
    }
    res.set_header("Connection", "close");
}

void EngineResourceServer::restoreEncoding(const httplib::Request &req)
{
    auto &own = const_cast<httplib::Request &>(req).headers;
    const auto held = own.equal_range(EngineRequestCheck::kEncodingMarker);
    std::vector<std::string> values;
    for (auto it = held.first; it != held.second; ++it)
        values.push_back(it->second);
    own.erase(EngineRequestCheck::kEncodingMarker);
    for (const std::string &value : values)
        own.emplace("Content-Encoding", value);
}

void EngineResourceServer::serve(const httplib::Request &req, httplib::Response &res, std::string body)
{
    // the body has been read as it was sent: its coding is the request's again
    restoreEncoding(req);
    std::string hostHeader = req.get_header_value("Host");
    if (hostHeader.size() > 4 && hostHeader.compare(hostHeader.size() - 4, 4, ":443") == 0)
        hostHeader.resize(hostHeader.size() - 4);
    if (QString::fromStdString(hostHeader).compare(m_host, Qt::CaseInsensitive) != 0) {
        res.status = 421;
        return;
    }

    EngineResourceRequest request;
    request.method = toBytes(req.method);
    request.url = QStringLiteral("https://") + m_host + QString::fromStdString(req.target);
    for (const auto &h : req.headers) {
        if (EngineRequestCheck::forwardable(h.first, h.second) || sameName(h.first, "Content-Length")
            || sameName(h.first, "Host"))
            request.headers.append({toBytes(h.first), toBytes(h.second)});
    }
    request.body = toBytes(body);
    // Replies go out as the provider or upstream made them: never re-encoded here.
    const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");

    EngineResourceResponse response;
    // a preflight without the secret (the engine sends them so) is only ever
    // forwarded: no provider, no native route answers it
    EngineRequestCheck::Headers heads;
    for (const auto &h : req.headers)
        heads.emplace_back(h.first, h.second);
    const bool proven = EngineRequestCheck::proven(heads, m_secret);
    const EngineResourceManagerPtr manager = proven ? resourceManager() : EngineResourceManagerPtr();
    if (manager && manager->handle(&request, &response)) {
        res.status = response.status;
        for (const auto &h : response.headers)
            res.set_header(h.first.toStdString(), h.second.toStdString());
        if (!response.body.isEmpty())
            res.set_content(response.body.constData(), size_t(response.body.size()), response.mimeType.toStdString());
        else if (!response.mimeType.isEmpty())
            res.set_header("Content-Type", response.mimeType.toStdString());
        reportWhenWritten(request, response);
        return;
    }
    forward(request, req, res, std::move(body));
}

void EngineResourceServer::forward(const EngineResourceRequest &request, const httplib::Request &req,
                                   httplib::Response &res, std::string body)
{
    auto state = std::make_shared<EngineForward>();
    std::shared_ptr<EngineUpstreamPool> pool;
    std::shared_ptr<EngineWorkers> workers;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopping) {
            res.status = 503;
            return;
        }
        m_forwards.remove_if([](const std::weak_ptr<EngineForward> &w) { return w.expired(); });
        m_forwards.push_back(state);
        pool = m_pool;
        workers = m_upstreamWorkers;
    }

    httplib::Request up;
    up.method = req.method;
    up.path = req.target;
    for (const auto &h : req.headers) {
        if (EngineRequestCheck::forwardable(h.first, h.second))
            up.headers.emplace(h.first, h.second);
    }
    const QByteArray encoding = request.header("Accept-Encoding");
    if (!encoding.isEmpty())
        up.headers.emplace("Accept-Encoding", encoding.toStdString());
    up.body = std::move(body);

    // The exchange runs on a standing worker while this thread answers the
    // engine.
    const bool posted = workers->post([state, pool, up = std::move(up)]() mutable {
        state->exchange(*pool, std::move(up));
    });
    if (!posted || !state->waitHead()) {
        if (!posted || state->aborted()) {
            state->release();
            res.status = 503;
            return;
        }
        failed(request, res, state->error());
        return;
    }

    EngineResourceResponse head;
    head.status = state->status();
    head.statusText = toBytes(state->reason());
    res.status = state->status();
    std::string contentType;
    size_t length = 0;
    bool hasLength = false;
    for (const auto &h : state->headers()) {
        head.headers.append({toBytes(h.first), toBytes(h.second)});
        if (sameName(h.first, "Content-Type")) {
            contentType = h.second;
        } else if (sameName(h.first, "Content-Length")) {
            uint64_t value = 0;
            hasLength = EngineRequestCheck::contentLength(h.second, &value);
            length = size_t(value);
        } else if (EngineRequestCheck::forwardable(h.first, h.second)) {
            res.headers.emplace(h.first, h.second);
        }
    }
    head.mimeType = toBytes(contentType.substr(0, contentType.find(';')));

    const int status = state->status();
    if (status >= 400 && head.mimeType != "text/html" && isDocument(request)) {
        // A refusal that is no page (the school's JSON envelope, nothing at
        // all) would show as raw text or a blank: the error page says it.
        const QString text = QString::number(status) + QLatin1Char(' ') + QString::fromStdString(state->reason());
        state->release();
        failedWith(request, res, status, text);
        return;
    }
    const bool noBody = req.method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200)
                        || (hasLength && length == 0);
    if (noBody) {
        state->release();
        if (!contentType.empty())
            res.set_header("Content-Type", contentType);
        reportWhenWritten(request, head);
        return;
    }
    if (hasLength && length <= EngineForward::kWholeReply) {
        // A short reply goes out whole, head and body in one write.
        const bool whole = state->waitWhole();
        std::string content = state->takeBody();
        state->release();
        if (!whole || content.size() != length) {
            failed(request, res, whole ? httplib::Error::Read : state->error());
            return;
        }
        reportWhenWritten(request, head);
        res.set_content(std::move(content), contentType);
        return;
    }
    emit responseSeen(request, head);
    // A long reply (or one of unknown length) is streamed: each write takes
    // every byte that has arrived since the last.
    auto next = [state](httplib::DataSink &sink, bool *finished) {
        std::string piece;
        if (!state->takePiece(&piece, finished))
            return false;
        return sink.write(piece.data(), piece.size());
    };
    auto release = [state](bool) { state->release(); };
    if (hasLength) {
        res.set_content_provider(length, contentType, [next](size_t, size_t, httplib::DataSink &sink) {
            bool finished = false;
            return next(sink, &finished);
        }, release);
    } else {
        res.set_chunked_content_provider(contentType, [next](size_t, httplib::DataSink &sink) {
            bool finished = false;
            const bool ok = next(sink, &finished);
            if (!ok && finished) {
                sink.done();
                return true;
            }
            return ok;
        }, release);
    }
}

void EngineResourceServer::failed(const EngineResourceRequest &request, httplib::Response &res,
                                  httplib::Error error)
{
    const auto err = netError(error);
    failedWith(request, res, err.first, err.second);
}

void EngineResourceServer::failedWith(const EngineResourceRequest &request, httplib::Response &res, int code,
                                      const QString &text)
{
    EngineResourceResponse failed;
    failed.status = 502;
    failed.statusText = "Bad Gateway";
    ErrorPage page;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        page = m_errorPage;
    }
    res.status = 502;
    res.headers.clear();
    if (page && isDocument(request)) {
        failed.mimeType = "text/html";
        failed.body = page(request.url, code, text);
        res.set_content(failed.body.toStdString(), "text/html; charset=utf-8");
    }
    reportWhenWritten(request, failed);
}

void EngineResourceServer::reportWhenWritten(const EngineResourceRequest &request,
                                             const EngineResourceResponse &response)
{
    t_report.held = true;
    t_report.request = request;
    t_report.response = response;
}
