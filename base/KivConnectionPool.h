#ifndef KIVCONNECTIONPOOL_H
#define KIVCONNECTIONPOOL_H

#include <QHash>
#include <QList>
#include <QObject>

class QAbstractSocket;
class QUrl;

// Idle kept-alive connections of one access manager, by origin (scheme,
// host, port), lent to one request at a time. A connection that the server
// closes, or that says anything while idle, is dropped.
class KivConnectionPool : public QObject
{
    Q_OBJECT

public:
    explicit KivConnectionPool(QObject *parent = nullptr);

    // An idle open connection to the URL's origin, or null.
    QAbstractSocket *take(const QUrl &url);
    // Keeps a connection for the next request to its origin.
    void give(const QUrl &url, QAbstractSocket *socket);
    int idleCount() const;

    static constexpr int kMaxIdlePerOrigin = 6;

private:
    static QString origin(const QUrl &url);
    void forget(QAbstractSocket *socket);

    QHash<QString, QList<QAbstractSocket *>> m_idle;
};

#endif // KIVCONNECTIONPOOL_H
