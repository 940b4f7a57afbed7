#include "EngineResourceServer.h"

#include "EngineCertificate.h"
#include "EngineRequestCheck.h"
#include "EngineSecretInterceptor.h"

#include <QRandomGenerator>
#include <QThread>

#include <httplib.h>

#include <strings.h>
#include <sys/socket.h>

#include <condition_variable>
#include <deque>
#include <thread>

namespace {

bool sameName(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

QByteArray toBytes(const std::string &s)
{
    return QByteArray(s.data(), int(s.size()));
}

} // namespace

// The server's threads: one for each connection being served, made when all
// are busy (up to a bound) and kept for later connections. Idle connections
// end after a few seconds, so they never hold every thread for long.
class EngineServerThreads : public httplib::TaskQueue
{
public:
    static constexpr size_t kMaxThreads = 256;

    void enqueue(std::function<void()> fn) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_shutdown)
            return;
        m_jobs.push_back(std::move(fn));
        if (m_idle < m_jobs.size() && m_threads.size() < kMaxThreads) {
            m_threads.emplace_back([this] { work(); });
            ++m_idle;
        }
        m_ready.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_shutdown = true;
            m_ready.notify_all();
        }
        for (std::thread &t : m_threads)
            t.join();
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_ready.wait(lock, [this] { return m_shutdown || !m_jobs.empty(); });
            if (m_jobs.empty())
                return; // shutting down, nothing left
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            --m_idle;
            lock.unlock();
            job();
            lock.lock();
            ++m_idle;
        }
    }

    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_shutdown = false;
};

// Idle upstream connections, lent to one forwarded request at a time.
class EngineUpstreamPool
{
public:
    explicit EngineUpstreamPool(const std::string &base) : m_base(base) {}

    std::unique_ptr<httplib::Client> take()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_idle.empty()) {
                auto c = std::move(m_idle.back());
                m_idle.pop_back();
                return c;
            }
        }
        auto c = std::make_unique<httplib::Client>(m_base);
        c->set_keep_alive(true);
        c->set_tcp_nodelay(true);
        c->set_decompress(false);
        c->set_compress(false);
        c->set_follow_location(false);
        c->set_connection_timeout(10, 0);
        c->set_read_timeout(300, 0);
        c->set_write_timeout(60, 0);
        c->enable_server_certificate_verification(true);
        return c;
    }

    void give(std::unique_ptr<httplib::Client> client)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_idle.size() < 16)
            m_idle.push_back(std::move(client));
    }

private:
    std::string m_base;
    std::mutex m_lock;
    std::vector<std::unique_ptr<httplib::Client>> m_idle;
};

// One forwarded request: the upstream side runs on its own thread and hands
// the reply's head and body pieces to the server thread that answers Chromium.
struct EngineForward
{
    std::mutex lock;
    std::condition_variable changed;
    bool headReady = false;
    bool done = false;
    bool consumerGone = false;
    bool aborted = false; // the server is stopping
    int status = 0;
    std::string reason;
    httplib::Headers headers;
    std::deque<std::string> pieces;
    size_t buffered = 0;
    httplib::Error error = httplib::Error::Success;
};

namespace {

constexpr size_t kMaxBuffered = 4 * 1024 * 1024;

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
        return acceptHead(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                    : httplib::Server::HandlerResponse::Handled;
    });

    auto plain = [this](const httplib::Request &req, httplib::Response &res) {
        serve(req, res, req.body);
    };
    auto withBody = [this](const httplib::Request &req, httplib::Response &res,
                           const httplib::ContentReader &reader) {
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
    m_pool = poolFor(m_upstream);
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
    {
        // Requests still waiting for the upstream give up, so that stopping
        // never waits for a slow upstream.
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
        for (const auto &weak : m_forwards) {
            if (auto state = weak.lock()) {
                std::lock_guard<std::mutex> guard(state->lock);
                state->aborted = true;
                state->changed.notify_all();
            }
        }
    }
    m_server->stop();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_server.reset();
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
    if (status == 0)
        return true;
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

void EngineResourceServer::serve(const httplib::Request &req, httplib::Response &res, std::string body)
{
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
        emit responseSeen(request, response);
        return;
    }
    forward(request, req, res, std::move(body));
}

void EngineResourceServer::forward(const EngineResourceRequest &request, const httplib::Request &req,
                                   httplib::Response &res, std::string body)
{
    auto state = std::make_shared<EngineForward>();
    std::shared_ptr<EngineUpstreamPool> pool = m_pool;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopping) {
            res.status = 503;
            return;
        }
        m_forwards.remove_if([](const std::weak_ptr<EngineForward> &w) { return w.expired(); });
        m_forwards.push_back(state);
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

    std::thread([state, pool, up]() mutable {
        up.response_handler = [state](const httplib::Response &head) {
            std::lock_guard<std::mutex> lock(state->lock);
            state->status = head.status;
            state->reason = head.reason;
            state->headers = head.headers;
            state->headReady = true;
            state->changed.notify_all();
            return true;
        };
        up.content_receiver = [state](const char *data, size_t len, uint64_t, uint64_t) {
            std::unique_lock<std::mutex> lock(state->lock);
            state->changed.wait(lock, [&] {
                return state->buffered < kMaxBuffered || state->consumerGone || state->aborted;
            });
            if (state->aborted)
                return false;
            if (state->consumerGone)
                return false;
            state->pieces.emplace_back(data, len);
            state->buffered += len;
            state->changed.notify_all();
            return true;
        };
        auto client = pool->take();
        httplib::Response reply;
        httplib::Error error = httplib::Error::Success;
        client->send(up, reply, error);
        if (error == httplib::Error::Success || error == httplib::Error::Canceled)
            pool->give(std::move(client));
        std::lock_guard<std::mutex> lock(state->lock);
        state->error = error;
        state->done = true;
        state->changed.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock(state->lock);
    state->changed.wait(lock, [&] { return state->headReady || state->done || state->aborted; });
    if (state->aborted && !state->headReady) {
        state->consumerGone = true;
        state->changed.notify_all();
        res.status = 503;
        return;
    }
    if (!state->headReady) {
        const auto err = netError(state->error);
        lock.unlock();
        EngineResourceResponse failed;
        failed.status = 502;
        failed.statusText = "Bad Gateway";
        const QByteArray dest = request.header("Sec-Fetch-Dest");
        ErrorPage page;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            page = m_errorPage;
        }
        res.status = 502;
        if (page && (dest == "document" || dest == "iframe" || dest == "frame")) {
            failed.mimeType = "text/html";
            failed.body = page(request.url, err.first, err.second);
            res.set_content(failed.body.toStdString(), "text/html; charset=utf-8");
        }
        emit responseSeen(request, failed);
        return;
    }

    EngineResourceResponse head;
    head.status = state->status;
    head.statusText = toBytes(state->reason);
    res.status = state->status;
    std::string contentType;
    size_t length = 0;
    bool hasLength = false;
    for (const auto &h : state->headers) {
        head.headers.append({toBytes(h.first), toBytes(h.second)});
        if (sameName(h.first, "Content-Type")) {
            contentType = h.second;
        } else if (sameName(h.first, "Content-Length")) {
            hasLength = true;
            length = size_t(std::strtoull(h.second.c_str(), nullptr, 10));
        } else if (EngineRequestCheck::forwardable(h.first, h.second)) {
            res.headers.emplace(h.first, h.second);
        }
    }
    head.mimeType = toBytes(contentType.substr(0, contentType.find(';')));
    emit responseSeen(request, head);

    const bool noBody = req.method == "HEAD" || state->status == 204 || state->status == 304
                        || (state->status >= 100 && state->status < 200) || (hasLength && length == 0);
    auto release = [state](bool) {
        std::lock_guard<std::mutex> guard(state->lock);
        state->consumerGone = true;
        state->changed.notify_all();
    };
    if (noBody) {
        lock.unlock();
        release(true);
        if (!contentType.empty())
            res.set_header("Content-Type", contentType);
        return;
    }
    lock.unlock();
    // Hands the next piece to Chromium; false when the upstream ended early.
    auto next = [state](httplib::DataSink &sink, bool *finished) {
        std::unique_lock<std::mutex> guard(state->lock);
        state->changed.wait(guard, [&] { return !state->pieces.empty() || state->done || state->aborted; });
        if (state->aborted)
            return false;
        if (state->pieces.empty()) {
            *finished = true;
            return state->error == httplib::Error::Success;
        }
        std::string piece = std::move(state->pieces.front());
        state->pieces.pop_front();
        state->buffered -= piece.size();
        state->changed.notify_all();
        guard.unlock();
        return sink.write(piece.data(), piece.size());
    };
    if (hasLength) {
        res.set_content_provider(length, contentType, [next](size_t, size_t, httplib::DataSink &sink) {
            bool finished = false;
            return next(sink, &finished) && !finished;
        }, release);
    } else {
        res.set_chunked_content_provider(contentType, [next](size_t, httplib::DataSink &sink) {
            bool finished = false;
            const bool ok = next(sink, &finished);
            if (ok && finished)
                sink.done();
            return ok;
        }, release);
    }
}
