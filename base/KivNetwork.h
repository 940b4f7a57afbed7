#ifndef KIVNETWORK_H
#define KIVNETWORK_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

class QNetworkAccessManager;
class QNetworkReply;

// Asynchronous HTTP client with a request queue. Every call returns a request
// id at once; a 10 ms pump starts queued requests while no more than the
// in-flight bound are open, and each request ends in exactly one httpRawReply.
class KivNetwork : public QObject
{
    Q_OBJECT
public:
    using Params = QList<QPair<QString, QVariant>>;

    KivNetwork(const QString &userAgent, QObject *parent = nullptr);
    ~KivNetwork() override;

    int get(const QString &url);
    int post(const QString &url, const Params &params);
    int post(const QString &url, const QByteArray &body);
    int put(const QString &url, const QByteArray &body);

    // Sets raw headers on a request that has not been started yet.
    void setRawHeaders(int id, const Params &headers);
    // Bounds the reply of a request that has not been started yet (bytes;
    // an API reply's bound unless set). A reply beyond it is stopped as it
    // arrives and answered with kStatusTooLarge and an empty body.
    void setReplyLimit(int id, qint64 bytes);
    // Bounds how long a request that has not been started yet may go without
    // a byte sent or received (ms). A request silent for longer is stopped
    // and answered with kStatusTimedOut and an empty body.
    void setSilenceLimit(int id, int msec);

    // the status of a reply stopped for growing beyond its bound
    static constexpr int kStatusTooLarge = -413;
    // the status of a reply whose body the connection ended early (a
    // network error, or fewer bytes than the announced length): it comes
    // with an empty body, never as a whole answer
    static constexpr int kStatusCutOff = -206;
    // the status of a request stopped for going silent beyond its bound
    static constexpr int kStatusTimedOut = -408;

    // "k1=v1&k2=v2" in list order, values percent-encoded as UTF-8.
    static QByteArray formEncode(const Params &params);

    // Stops a started reply that goes without a byte sent or received for
    // msec; the reply then finishes as aborted and timedOut() tells why.
    // Every request with a silence limit, of this queue or not, is watched so.
    static void watchSilence(QNetworkReply *reply, int msec);
    // whether watchSilence() stopped the reply
    static bool timedOut(const QNetworkReply *reply);

signals:
    void httpRawReply(int status, int requestId, QByteArray body);
    void httpRawDownProgress(int requestId, qlonglong received, qlonglong total);
    void httpRawUpProgress(int requestId, qlonglong sent, qlonglong total);

private slots:
    void onHttpRawReply();
    void onHttpDownloadProgress(qlonglong received, qlonglong total);
    void onHttpUploadProgress(qlonglong sent, qlonglong total);
    void onDelayRequest();
    void onResetNetwork();

protected:
    enum Method { Get = 1, Post = 2, Put = 3 };
    // Queues a request with the given method; the public calls go through it.
    int enqueue(const QString &url, int method, const QByteArray &body);

private:
    struct Record {
        int id = 0;
        int method = 0;
        QByteArray body;
        QNetworkRequest request;
        QNetworkReply *reply = nullptr;
        int silenceLimitMs = 0;
    };

    void releaseRetiredManagers();
    static bool isCutOff(const QNetworkReply *reply, qint64 received);

    QNetworkAccessManager *m_manager = nullptr;
    QString m_userAgent;
    QMutex m_mutex;
    QList<Record> m_queue;
    QMap<int, Record> m_inFlight;
    int m_lastId = 0;
    int m_limit = 10;
    // Managers replaced after a transport failure, kept until their own
    // replies have finished so that no request loses its answer.
    QList<QNetworkAccessManager *> m_retired;
};

#endif // KIVNETWORK_H
