#pragma once

// A small HTTP server on 127.0.0.1 standing in for the school's API host:
// it records every request and answers "upstream:<path>", HTML for paths
// ending in ".html" (a page that keeps its text in the title); a path under
// "/api/cut/" announces kCutLength bytes and ends the connection half-way; a
// path holding "/refused" is answered so with the status 503.
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <httplib.h>

struct FixtureRequest
{
    QByteArray method;
    QByteArray target;
    QByteArray cookie;
    QByteArray contentType;
    QByteArray body;
};

class FixtureUpstream
{
public:
    FixtureUpstream()
    {
        auto answer = [this](const httplib::Request &req, httplib::Response &res, const std::string &body) {
            {
                QMutexLocker lock(&m_lock);
                m_requests.append({QByteArray::fromStdString(req.method), QByteArray::fromStdString(req.target),
                                   QByteArray::fromStdString(req.get_header_value("Cookie")),
                                   QByteArray::fromStdString(req.get_header_value("Content-Type")),
                                   QByteArray::fromStdString(body)});
            }
            if (req.path.size() > 5 && req.path.compare(req.path.size() - 5, 5, ".html") == 0)
                res.set_content("<html><head><title>upstream " + req.path + "</title></head><body></body></html>",
                                "text/html");
            else
                res.set_content("upstream:" + req.path, "text/plain");
            if (req.path.find("/refused") != std::string::npos)
                res.status = 503;
        };
        m_server.set_payload_max_length(size_t(64) << 20);
        m_server.Get(".*", [answer](const httplib::Request &req, httplib::Response &res) {
            answer(req, res, {});
            if (req.path.rfind("/api/cut/", 0) == 0) {
                // the whole length announced, half of it sent, the connection closed
                const size_t length = std::stoul(req.get_param_value("bytes"));
                res.body.clear();
                res.set_content_provider(length, "text/csv", [length](size_t, size_t, httplib::DataSink &sink) {
                    const std::string half(length / 2, 'x');
                    sink.write(half.data(), half.size());
                    return false;
                });
            }
        });
        m_server.Post(".*", [answer](const httplib::Request &req, httplib::Response &res,
                                     const httplib::ContentReader &reader) {
            std::string body;
            reader([&body](const char *data, size_t len) {
                body.append(data, len);
                return true;
            });
            answer(req, res, body);
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = QThread::create([this] { m_server.listen_after_bind(); });
        m_thread->start();
    }
    ~FixtureUpstream()
    {
        m_server.stop();
        m_thread->wait();
        delete m_thread;
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QList<FixtureRequest> requests() const
    {
        QMutexLocker lock(&m_lock);
        return m_requests;
    }
    // The last recorded request whose target begins with prefix.
    FixtureRequest find(const QByteArray &prefix) const
    {
        const QList<FixtureRequest> all = requests();
        for (int i = all.size() - 1; i >= 0; --i) {
            if (all.at(i).target.startsWith(prefix))
                return all.at(i);
        }
        return {};
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    QThread *m_thread = nullptr;
    mutable QMutex m_lock;
    QList<FixtureRequest> m_requests;
};
