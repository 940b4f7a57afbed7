/*
 * Keeps idle sockets in one list per origin, all in m_idle under the string origin() builds.
 * give() parks a socket that is still connected and hands ownership to the pool, take() lends out
 * the most recently parked one that is still open and silent, and forget() discards a parked
 * socket as soon as it closes or receives data.
 */
#include "KivConnectionPool.h"

#include <QAbstractSocket>
#include <QUrl>

KivConnectionPool::KivConnectionPool(QObject *parent)
    : QObject(parent)
{
}

QString KivConnectionPool::origin(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme + QLatin1String("://") + url.host().toLower() + QLatin1Char(':')
           + QString::number(url.port(scheme == QLatin1String("https") ? 443 : 80));
}

QAbstractSocket *KivConnectionPool::take(const QUrl &url)
{
    QList<QAbstractSocket *> &idle = m_idle[origin(url)];
    while (!idle.isEmpty()) {
        QAbstractSocket *socket = idle.takeLast();
        // Removes the pool's disconnected and readyRead watchers, so the borrowing request is not
        // forgotten halfway through.
        socket->disconnect(this);
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0)
            return socket;
        socket->abort();
        socket->deleteLater();
    }
    return nullptr;
}

void KivConnectionPool::give(const QUrl &url, QAbstractSocket *socket)
{
    QList<QAbstractSocket *> &idle = m_idle[origin(url)];
    // A socket that is no longer open, or one beyond kMaxIdlePerOrigin for its origin, is
    // destroyed instead of kept.
    if (socket->state() != QAbstractSocket::ConnectedState || idle.size() >= kMaxIdlePerOrigin) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Cuts every connection of the socket, the finished request's included, before the pool takes
    // it over.
    socket->disconnect();
    socket->setParent(this);
    idle.append(socket);
    // closed by the server, or talking out of turn: no longer usable
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { forget(socket); });
    connect(socket, &QAbstractSocket::readyRead, this, [this, socket] { forget(socket); });
}

void KivConnectionPool::forget(QAbstractSocket *socket)
{
    for (QList<QAbstractSocket *> &idle : m_idle) {
        if (idle.removeOne(socket)) {
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            return;
        }
    }
}

int KivConnectionPool::idleCount() const
{
    int n = 0;
    for (const QList<QAbstractSocket *> &idle : m_idle)
        n += idle.size();
    return n;
}
