#ifndef KIVACCESSMANAGER_H
#define KIVACCESSMANAGER_H

#include <QNetworkAccessManager>

class QUrl;

// The network access manager of every request helper. Qt's HTTP client
// writes a request's head and its body as two separate writes on a socket
// that keeps Nagle's algorithm on, so on a kept-alive connection the body
// waits for the server's (delayed) acknowledgement of the head: some 40 ms
// for each POST. This manager switches Nagle off on the connections to the
// host of every upload it starts, before the request goes out and again
// when it ends, so the connection is ready when it is reused.
class KivAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit KivAccessManager(QObject *parent = nullptr);

    // Sets TCP_NODELAY on this process's TCP connections to the port of
    // url; returns how many connections it changed.
    static int setLowDelay(const QUrl &url);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};

#endif // KIVACCESSMANAGER_H
