#ifndef HTTPFIXTURE_H
#define HTTPFIXTURE_H

// A small HTTP server on 127.0.0.1 for tests: routes are registered before
// start(), it runs on its own thread, and every request that reaches a route
// is recorded.

#include <httplib.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Holds server handlers until the test lets them go, one or all at a time.
class HttpGate
{
public:
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waiting;
        m_cond.wait(lock, [this] { return m_open || m_tickets > 0; });
        if (!m_open)
            --m_tickets;
        --m_waiting;
    }
    void releaseOne()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_tickets;
        m_cond.notify_all();
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cond.notify_all();
    }
    int waiting() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_tickets = 0;
    int m_waiting = 0;
    bool m_open = false;
};

class HttpFixture
{
public:
    struct Request {
        QString method;
        QString path;
        QByteArray body;
        QMap<QString, QString> headers;   // names in lower case
        QMap<QString, QString> params;    // query and form parameters
    };
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

    HttpFixture()
    {
        m_server.new_task_queue = [] { return new httplib::ThreadPool(24); };
        m_server.set_keep_alive_max_count(1);
    }
    ~HttpFixture() { stop(); }

    void get(const std::string &pattern, Handler handler) { m_server.Get(pattern, wrap(handler)); }
    void post(const std::string &pattern, Handler handler) { m_server.Post(pattern, wrap(handler)); }
    void put(const std::string &pattern, Handler handler) { m_server.Put(pattern, wrap(handler)); }
    // Like post(), for form bodies beyond cpp-httplib's 8 KiB form limit.
    void postLarge(const std::string &pattern, Handler handler)
    {
        Handler wrapped = wrap(handler);
        m_server.Post(pattern, [wrapped](const httplib::Request &req, httplib::Response &res,
                                         const httplib::ContentReader &reader) {
            httplib::Request full = req;
            reader([&full](const char *data, size_t n) {
                full.body.append(data, n);
                return true;
            });
            wrapped(full, res);
        });
    }

    // A route answering "?bytes=N" with N bytes of filler, with a length or,
    // with "&chunked=1", in chunks of 64 KiB; fillerSent() counts the bytes
    // that went out, so that a test can see a transfer stopped early. With a
    // gate, "&from=M" holds the bytes from M on until the gate lets them go.
    void filler(const std::string &pattern, HttpGate *gate = nullptr)
    {
        get(pattern, [this, gate](const httplib::Request &req, httplib::Response &res) {
            const size_t total = std::stoull(req.get_param_value("bytes"));
            const size_t from = gate && req.has_param("from") ? std::stoull(req.get_param_value("from")) : total;
            auto held = std::make_shared<bool>(false);
            auto provide = [this, total, from, gate, held](size_t offset, httplib::DataSink &sink) {
                if (offset >= total) {
                    sink.done();
                    return true;
                }
                if (offset >= from && !*held) {
                    *held = true;
                    gate->wait();
                }
                static const std::string block(64 * 1024, 'f');
                size_t n = std::min(block.size(), total - offset);
                if (offset < from)
                    n = std::min(n, from - offset);
                if (!sink.write(block.data(), n))
                    return false;
                m_fillerSent += qint64(n);
                return true;
            };
            if (req.has_param("chunked"))
                res.set_chunked_content_provider("application/octet-stream", provide);
            else
                res.set_content_provider(total, "application/octet-stream",
                                         [provide](size_t offset, size_t, httplib::DataSink &sink) {
                                             return provide(offset, sink);
                                         });
        });
    }
    qint64 fillerSent() const { return m_fillerSent; }

    // A hostile route: a 200 answer with the whole body's length announced
    // whose connection ends after `sent` bytes of `body` (closed, or reset
    // with resetConnections()).
    void cutOff(const std::string &pattern, const QByteArray &body, size_t sent)
    {
        const std::string content = body.toStdString();
        get(pattern, [content, sent](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(content.size(), "application/octet-stream",
                                     [content, sent](size_t offset, size_t, httplib::DataSink &sink) {
                                         if (offset >= sent)
                                             return false; // the connection ends here
                                         const size_t n = std::min(sent - offset, size_t(4096));
                                         return sink.write(content.data() + offset, n);
                                     });
        });
    }

    // Every connection the server ends is reset (RST) rather than closed:
    // the client sees a network error. Called before start().
    void resetConnections()
    {
        m_server.set_socket_options([](socket_t sock) {
            httplib::default_socket_options(sock);
            // inherited by the accepted connections
            const linger reset{1, 0};
            setsockopt(sock, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        });
    }

    // Listens on the given port, or on a free one when it is 0.
    bool start(int port = 0)
    {
        m_port = port ? (m_server.bind_to_port("127.0.0.1", port) ? port : -1)
                      : m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        return true;
    }
    void stop()
    {
        if (m_thread.joinable()) {
            m_server.stop();
            m_thread.join();
        }
    }

    int port() const { return m_port; }
    QString url(const QString &path = QString()) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    QList<Request> requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    int requestCount() const { return requests().size(); }

private:
    Handler wrap(Handler handler)
    {
        return [this, handler](const httplib::Request &req, httplib::Response &res) {
            Request r;
            r.method = QString::fromStdString(req.method);
            r.path = QString::fromStdString(req.path);
            r.body = QByteArray::fromStdString(req.body);
            for (const auto &h : req.headers)
                r.headers.insert(QString::fromStdString(h.first).toLower(),
                                 QString::fromStdString(h.second));
            for (const auto &p : req.params)
                r.params.insert(QString::fromStdString(p.first), QString::fromStdString(p.second));
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.append(r);
            }
            handler(req, res);
        };
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<qint64> m_fillerSent{0};
    mutable std::mutex m_mutex;
    QList<Request> m_requests;
};


#endif // HTTPFIXTURE_H
