#ifndef KIVACCESSMANAGER_H
#define KIVACCESSMANAGER_H

#include <QNetworkAccessManager>
#include <QNetworkRequest>

class QUrl;

// The network access manager of every request helper. Qt's HTTP client
// writes a request's head and its body as two separate writes on a socket
// that keeps Nagle's algorithm on, so on a kept-alive connection the body
// waits for the server's (delayed) acknowledgement of the head: some 40 ms
// for each POST. This manager switches Nagle off on the connections to the
// host of every upload it starts, before the request goes out and again
// when it ends, so the connection is ready when it is reused.
//
// Every request of ours goes through such a manager, which speaks only to
// web addresses (any other scheme fails with ProtocolUnknownError before
// anything is read) and bounds every reply: one that grows beyond the
// request's ReplyLimitAttribute (by default an API reply's bound) is aborted
// as its bytes arrive, and replyTooLarge() tells it from other failures.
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

    // Sets TCP_NODELAY on this process's TCP connections to the port of
    // url; returns how many connections it changed.
    static int setLowDelay(const QUrl &url);

protected:
    static void stopTooLarge(QNetworkReply *reply, qint64 limit);
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};

#endif // KIVACCESSMANAGER_H
