#ifndef KIVUPLOADREPLY_H
#define KIVUPLOADREPLY_H

#include "KivChunkedBody.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

class KivConnectionPool;
class QAbstractSocket;

// The reply of a small upload (a form POST of the question desk, a log
// batch) sent over a connection of our own instead of Qt's HTTP thread: the
// request's head and body leave in one write on a connection with Nagle's
// algorithm off (the option set on our own socket, on the thread that owns
// it), and the answer is read on that same thread. Qt's client writes head
// and body apart, and on a kept-alive connection the body then waits for
// the server's delayed acknowledgement of the head.
//
// Behaves towards its reader as Qt's HTTP replies do: status and reason
// attributes, the redirect target (not followed), headers and cookies, HTTP
// errors as reply errors with the body still readable, abort(). Connections
// are kept alive between requests (KivConnectionPool); one found closed by
// the server before any answer is replaced once.
class KivUploadReply : public QNetworkReply
{
    Q_OBJECT

public:
    KivUploadReply(KivConnectionPool *pool, QNetworkAccessManager::Operation op, const QNetworkRequest &request,
                   const QByteArray &verb, const QByteArray &body, qint64 limit, QObject *parent);
    ~KivUploadReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

    // Whether a request may go this way: an upload of a known small body to
    // a web address, without a proxy, redirects left to the caller.
    static bool suits(const QNetworkRequest &request, QIODevice *outgoingData, const QNetworkProxy &proxy);
    // the largest body sent this way
    static constexpr qint64 kMaxBody = 1024 * 1024;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void start(bool fresh);
    void send();
    void onReadyRead();
    void onSocketError();
    bool readHead();
    bool readBody();
    void complete();
    void fail(NetworkError code, const QString &text);
    void dropSocket();

    enum class Step { Connecting, Waiting, Head, Body, Done };

    QPointer<KivConnectionPool> m_pool;
    QByteArray m_verb;
    QByteArray m_out;  // the whole request: head and body
    qint64 m_bodySize = 0;
    qint64 m_limit;
    QAbstractSocket *m_socket = nullptr;
    bool m_reused = false;
    bool m_retried = false;
    Step m_step = Step::Connecting;
    QByteArray m_in;       // bytes read and not yet taken apart
    QByteArray m_body;     // the answer's body, for the reader
    int m_bodyRead = 0;    // of it, the bytes the reader has taken
    qint64 m_received = 0; // body bytes received so far
    qint64 m_length = -1;  // announced length, -1 when none
    bool m_chunked = false;
    bool m_untilClose = false;
    bool m_keepAlive = true;
    std::unique_ptr<KivChunkedBody> m_chunks;
};

#endif // KIVUPLOADREPLY_H
