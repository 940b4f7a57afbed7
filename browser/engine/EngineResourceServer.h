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
class EngineSecretInterceptor;
class QThread;
class QWebEngineUrlRequestInterceptor;
class EngineForward;
class EngineUpstreamPool;
class EngineWorkers;
namespace httplib {
enum class Error;
class ContentReader;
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
//
// Only our own engine is served: each start makes a secret that the engine's
// requests carry in a header (requestInterceptor() adds it); a request without
// it is refused, and the secret never goes upstream. Connections that send
// nothing are closed after a few seconds, and a thread serves each busy
// connection, so that idle connections never hold up the engine's.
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
    // The header name and value that prove a request comes from our engine
    // (made anew at each start).
    QByteArray secretHeader() const;
    QByteArray secret() const;
    // Adds the secret to the engine's requests to the API host: install it on
    // the engine's profile. Owned by the server; the same object for every
    // start.
    QWebEngineUrlRequestInterceptor *requestInterceptor() const;

    void setResourceManager(const EngineResourceManagerPtr &manager);
    EngineResourceManagerPtr resourceManager() const;
    void setErrorPage(const ErrorPage &page);

signals:
    // Emitted on a server thread for every response given to Chromium: once
    // written for an answer made whole, at its head for a streamed one.
    void responseSeen(const EngineResourceRequest &request, const EngineResourceResponse &response);

private:
    bool acceptHead(const httplib::Request &req, httplib::Response &res) const;
    // Gives back the Content-Encoding that acceptHead() set aside.
    static void restoreEncoding(const httplib::Request &req);
    void readChunked(const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader);
    void serve(const httplib::Request &req, httplib::Response &res, std::string body);
    void forward(const EngineResourceRequest &request, const httplib::Request &req, httplib::Response &res,
                 std::string body);
    // Emits responseSeen once the answer, made whole by this thread's handler,
    // has been written to the engine.
    void reportWhenWritten(const EngineResourceRequest &request, const EngineResourceResponse &response);
    // Answers a request whose upstream exchange failed before its head.
    void failed(const EngineResourceRequest &request, httplib::Response &res, httplib::Error error);
    // Answers with the error page (for a document) under code and text.
    void failedWith(const EngineResourceRequest &request, httplib::Response &res, int code, const QString &text);

    QString m_host;
    QUrl m_upstream;
    quint16 m_port = 0;
    std::unique_ptr<EngineCertificate> m_cert;
    std::string m_secret;
    EngineSecretInterceptor *m_interceptor = nullptr;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::shared_ptr<EngineUpstreamPool> m_pool;
    std::shared_ptr<EngineWorkers> m_upstreamWorkers;
    QThread *m_thread = nullptr;
    mutable std::mutex m_lock;
    EngineResourceManagerPtr m_manager;
    ErrorPage m_errorPage;
    bool m_stopping = false;
    std::list<std::weak_ptr<EngineForward>> m_forwards;
};
