#pragma once

#include "EngineResourceManager.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <list>
#include <memory>
#include <mutex>

class EngineCertificate;
class QThread;
class EngineUpstreamPool;
struct EngineForward;
namespace httplib {
class SSLServer;
struct Request;
struct Response;
}

// The browser's resource loader for the API host: a TLS server on 127.0.0.1
// that Chromium reaches for <host>:443 through a host-resolver rule, trusting
// only the certificate made here at start. Requests run on the server's own
// threads (the browser's IO side): the resource manager's providers answer
// what they can, everything else is forwarded to the upstream with its own
// path, method, headers and body, and the upstream's reply is streamed back.
class EngineResourceServer : public QObject
{
    Q_OBJECT

public:
    // Builds the page shown in a document whose upstream load failed.
    using ErrorPage = std::function<QByteArray(const QString &url, int code, const QString &text)>;

    EngineResourceServer(const QString &host, const QUrl &upstream, QObject *parent = nullptr);
    ~EngineResourceServer() override;

    bool start();
    void stop();
    bool isRunning() const;

    QString host() const { return m_host; }
    QUrl upstream() const { return m_upstream; }
    quint16 port() const { return m_port; }
    QByteArray spkiHash() const;
    // The Chromium switches that route <host>:443 here and pin the certificate.
    QStringList chromiumSwitches() const;

    void setResourceManager(const EngineResourceManagerPtr &manager);
    EngineResourceManagerPtr resourceManager() const;
    void setErrorPage(const ErrorPage &page);

signals:
    // Emitted on a server thread for every response given to Chromium.
    void responseSeen(const EngineResourceRequest &request, const EngineResourceResponse &response);

private:
    void serve(const httplib::Request &req, httplib::Response &res, const std::string &body);
    void forward(const EngineResourceRequest &request, const httplib::Request &req, httplib::Response &res);

    QString m_host;
    QUrl m_upstream;
    quint16 m_port = 0;
    std::unique_ptr<EngineCertificate> m_cert;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::shared_ptr<EngineUpstreamPool> m_pool;
    QThread *m_thread = nullptr;
    mutable std::mutex m_lock;
    EngineResourceManagerPtr m_manager;
    ErrorPage m_errorPage;
    bool m_stopping = false;
    std::list<std::weak_ptr<EngineForward>> m_forwards;
};
