#ifndef KIVACCESSMANAGER_H
#define KIVACCESSMANAGER_H

#include "KivBackoff.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

class KivConnectionPool;

// The network access manager of every request helper.
//
// Small uploads (the question desk's form POSTs, log batches, sign-in) go
// over connections of the manager's own (KivUploadReply): Qt's HTTP client
// writes a request's head and body apart on a socket with Nagle's algorithm
// on, so on a kept-alive connection each POST waited some 40 ms for the
// server's delayed acknowledgement of the head. Everything else goes through
// Qt's client.
//
// It speaks only to web addresses (any other scheme fails with
// ProtocolUnknownError before anything is read) and bounds every reply: one
// that grows beyond the request's ReplyLimitAttribute (by default an API
// reply's bound) is aborted as its bytes arrive, and replyTooLarge() tells it
// from other failures. Such a request (the same method, address, body and
// bound) is not sent again while its back-off runs (1, 5, then 30 minutes,
// for every manager of the process): it fails at once as too large.
class KivAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    // the most bytes taken for a request's reply (qint64)
    static constexpr QNetworkRequest::Attribute ReplyLimitAttribute =
        QNetworkRequest::Attribute(QNetworkRequest::User + 26);

    explicit KivAccessManager(QObject *parent = nullptr);

    // Whether the reply was stopped for growing beyond its bound.
    static bool replyTooLarge(const QNetworkReply *reply);
    // the requests whose reply grew beyond its bound, with their back-off
    static KivBackoff &tooLargeBackoff();
    // the kept-alive connections of the manager's own uploads
    KivConnectionPool *connectionPool() const { return m_pool; }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    static QString backoffKey(Operation op, const QNetworkRequest &request, QIODevice *outgoingData, qint64 limit);
    static void stopTooLarge(QNetworkReply *reply, qint64 limit);
    void bound(QNetworkReply *reply, qint64 limit);

    KivConnectionPool *m_pool;
};

#endif // KIVACCESSMANAGER_H
